#include "site/fileidentity.h"

#include <ctime>
#include <sys/stat.h>

namespace {

// Several ticks of the coarsest file clock (10 ms at 100 Hz), and more than a clock that lags.
constexpr int64_t kSettleNs = 50'000'000;
constexpr int64_t kCoarseSettleNs = 3'000'000'000;

int64_t Nanoseconds(const timespec& t) {
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

bool IdentifyFile(const std::string& path, FileIdentity& id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    id.device = uint64_t(st.st_dev);
    id.inode = uint64_t(st.st_ino);
    id.size = int64_t(st.st_size);
    id.mtimeNs = Nanoseconds(st.st_mtim);
    id.ctimeNs = Nanoseconds(st.st_ctim);
    return true;
}

bool IdentitySettled(const FileIdentity& id) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Times in whole seconds come from a file system that keeps no finer ones (ext3, FAT
    // keeps two seconds): there two writes seconds apart may leave the same times.
    bool coarse = id.mtimeNs % 1'000'000'000 == 0 && id.ctimeNs % 1'000'000'000 == 0;
    int64_t limit = Nanoseconds(now) - (coarse ? kCoarseSettleNs : kSettleNs);
    return id.mtimeNs < limit && id.ctimeNs < limit;
}
