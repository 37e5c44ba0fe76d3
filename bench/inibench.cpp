// tavisk-ini-bench FILE: what the root file dialog does with the settings file FILE, timed. The
// dialog opening reads the ten recent entries of both sections; OK shifts them down by one and
// writes a new pair first. Run it under /usr/bin/time -v for the peak memory.

#include "site/profilefile.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

std::string Key(int k) {
    char key[8];
    std::snprintf(key, sizeof key, "id%02d", k);
    return key;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavisk-ini-bench FILE\n");
        return 2;
    }
    const std::string ini = argv[1];
    std::string starts[10], roots[10];
    auto start = std::chrono::steady_clock::now();
    {
        const ProfileFile file(ini);
        for (int k = 0; k < 10; ++k) {
            starts[k] = file.Get("START", Key(k), "");
            roots[k] = file.Get("PATH", Key(k), "");
        }
    }
    double opened = SecondsSince(start);
    start = std::chrono::steady_clock::now();
    ProfileFile file(ini);
    for (int k = 1; k <= 9; ++k) {
        file.Set("START", Key(k), starts[k - 1]);
        file.Set("PATH", Key(k), roots[k - 1]);
    }
    file.Set("START", Key(0), "/bench/index.htm");
    file.Set("PATH", Key(0), "/bench/");
    bool saved = file.Save();
    std::printf("open %.2f s, OK %.2f s%s\n", opened, SecondsSince(start),
                saved ? "" : " (the write failed)");
    return saved ? 0 : 1;
}
