// The link target written into the site map for a node.

#include "site/disk.h"
#include "site/node.h"
#include "site/scanstate.h"

namespace {

bool IsLocal(const std::string& path) {
    return path != "#" && path.rfind("http:", 0) != 0 && path.rfind("https:", 0) != 0 &&
           path.rfind("ftp:", 0) != 0;
}

} // namespace

std::string tre::GetMapHref(int bAbsolute) const {
    // The model holds paths in lower case; a target that exists is linked as spelled on disk,
    // so that the link works on a file system that tells case apart. Spelling keeps lengths.
    std::string path = m_strPath;
    if (IsLocal(path) && disk::Exists(path))
        path = disk::OnDiskPath(path);
    if (bAbsolute)
        return path;
    const std::string& root = TheScanState().m_strRoot;
    if (m_strPath.find(root) == std::string::npos)
        return path;
    return path.substr(root.size());
}
