#pragma once

// Resolution and classification of references. A node's reference text becomes its full
// path, folder and name (tre::ResolvePath) and gets its kind (tre::Classify); both are run
// by the node's constructor. What other parts need to know of the rules is here.

#include <string>

// True for the paths resolution leaves external: those that begin with "http:", "https:" or
// "ftp:". Everything else is in-document ("#") or a path on the disk.
bool IsExternalPath(const std::string& path);
