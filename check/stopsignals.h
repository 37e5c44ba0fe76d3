#pragma once

// While a repair writes, SIGINT, SIGTERM and SIGHUP do not end the process at once: they are
// noted, the repair looks between two writes and rolls back (or, past its rename, finishes),
// and then the signal is raised again with the handlers that were there before, so the
// process ends as the signal asked.

#include <csignal>

class StopSignals {
public:
    StopSignals();
    ~StopSignals(); // raises the signal noted, if any
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal noted so far, or 0.
    int Caught() const;

private:
    struct sigaction m_old[3];
};
