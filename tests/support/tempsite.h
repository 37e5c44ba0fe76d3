#pragma once

// Fixture sites built in a fresh temporary folder for each test, removed afterwards.

#include <string>
#include <vector>

class tre;

class TempSite {
public:
    // `prefix` may hold capitals: the model lower-cases the root, the disk does not.
    explicit TempSite(const std::string& prefix = "TaviskSite");
    ~TempSite();
    TempSite(const TempSite&) = delete;
    TempSite& operator=(const TempSite&) = delete;

    // The root folder as it is spelled on disk, with a trailing "/".
    const std::string& Root() const { return m_root; }
    std::string LowerRoot() const;
    std::string Path(const std::string& rel) const { return m_root + rel; }

    void Write(const std::string& rel, const std::string& content) const;
    void MakeDir(const std::string& rel) const;
    void MakeFifo(const std::string& rel) const;

private:
    std::string m_root;
};

struct ScanRequest {
    std::string startFile; // as typed
    std::string root;      // as typed, with a trailing "/"
    int lookForFile = 1;
    int maxLink = 10000;
    std::string startName = "index.htm";
    int shortestPaths = 0;
};

// Fills the scan state as the "Root file start" command does and scans; returns ScanSite's
// result and the limit test's answer in `limitGranted`.
int RunScan(const ScanRequest& request, bool* limitGranted = nullptr);
int RunScan(const TempSite& site, const std::string& startRel, int lookForFile = 1,
            int maxLink = 10000);

// Every node of the current tree, in id order (pre-order).
std::vector<const tre*> TreeNodes();

// Every node of the current tree in id order, as "level kind flag path-below-root".
std::vector<std::string> TreeRows();
// The child nodes of `node` as their m_strLink.
std::vector<std::string> ChildLinks(const tre* node);
