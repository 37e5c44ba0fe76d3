#pragma once

// Resolution and classification of references. A node's reference text becomes its full
// path, folder and name (tre::ResolvePath) and gets its kind (tre::Classify); both are run
// by the node's constructor. What other parts need to know of the rules is here.

#include <string>
#include <string_view>

// True for the paths resolution leaves external: those that begin with "http:", "https:" or
// "ftp:". Everything else is in-document ("#") or a path on the disk.
bool IsExternalPath(const std::string& path);

// What resolution takes from the scan besides the reference and its page's folder.
struct ResolveRules {
    std::string_view root; // the root folder, in lower case, with its trailing "/"
    bool lookForFile = true;
    std::string_view startName;
};

// A reference resolved as a node resolves it, before its kind is known.
struct ResolvedReference {
    bool anchor = false;  // an in-page reference: path, folder and name are all "#"
    std::string link;     // the reference kept: fragment and leading "../" and "./" taken off
    std::string raw;      // the path before its folder part is normalized
    size_t nameStart = 0; // where the name begins in raw
    std::string dir;      // the folder, normalized, with its trailing "/"

    std::string_view Name() const { return std::string_view(raw).substr(nameStart); }
};

// Resolves `link` (in lower case, forward slashes) against `folder`; touches no node and no
// disk, so any thread may. `out` may be reused: its buffers are.
void ResolveReference(std::string_view link, std::string_view folder, const ResolveRules& rules,
                      ResolvedReference& out);
