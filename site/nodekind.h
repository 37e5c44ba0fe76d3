#pragma once

#include <cstdint>

// Kind of a node's target; the code is also the index of the node's icon and site-map colour.
enum NodeKind : int32_t {
    KIND_OTHER = 0,
    KIND_HTML = 1,
    KIND_PICTURE = 2,
    KIND_REPEAT = 3,
    KIND_EXTERNAL = 4,
    KIND_ANCHOR = 5,
    KIND_FOLDER = 6,
};

constexpr int kNodeKindCount = 7;
