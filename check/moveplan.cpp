#include "check/repair.h"

RepairPlan PlanMove(const SiteCheck& /*check*/, const std::string& /*root*/,
                    const std::string& /*from*/, const std::string& /*to*/, std::string& error) {
    error = "moving is not available yet";
    return {};
}
