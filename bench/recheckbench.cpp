// The check of a site run again in the same process with its pages kept (what --watch does
// after a change), against the first check that reads every page.
//
//     tavisk-recheck-bench START_FILE ROOT_DIR [RUNS]

#include "check/pagecache.h"
#include "check/sitecheck.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tavisk-recheck-bench START_FILE ROOT_DIR [RUNS]\n");
        return 2;
    }
    std::string root = argv[2];
    if (root.back() != '/')
        root += '/';
    int runs = argc > 3 ? std::atoi(argv[3]) : 20;
    CheckPageCache cache;
    CheckOptions options;
    options.listExternal = false;
    options.pages = &cache;
    auto began = std::chrono::steady_clock::now();
    SiteCheck first = CheckSite(argv[1], root, options);
    double full = Milliseconds(std::chrono::steady_clock::now() - began);
    cache.TakeCounts();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        SiteCheck again = CheckSite(argv[1], root, options);
        times.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    CheckPageCache::Counts counts = cache.TakeCounts();
    std::printf("pages %zu, first check %.1f ms, again with the pages kept: median %.1f ms "
                "(%d runs), %zu read, %zu kept; cache %.1f MiB\n",
                first.pages.size(), full, times[times.size() / 2], runs, counts.reads, counts.hits,
                double(cache.HeldBytes()) / (1 << 20));
    return 0;
}
