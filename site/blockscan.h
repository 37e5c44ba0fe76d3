#pragma once

// Vector scans that skip the bytes of a page that cannot begin a keyword. Each looks at one
// block of positions at a time: bit i of its mask is set when the bytes at t + i, t + i + 1
// and t + i + 2 are each among the bytes that stand first, second and third in some keyword.
// The page is scanned as written: each byte is compared with its 0x20 bit set, which turns A
// to Z into a to z and leaves every keyword byte as it is, so a bit is set for every position
// where a keyword may begin in either case (and for a few where none can, which the caller
// rules out).

#include <cstddef>
#include <vector>

struct BlockScan {
    const char* name;
    unsigned (*mask)(const char* t); // reads `block + 2` bytes from t
    size_t block;
};

// The widest scan this processor runs; `mask` is null where there is none.
BlockScan FastestBlockScan();

// Every scan this processor runs, widest first.
std::vector<BlockScan> BlockScansOnThisMachine();

// The same test as bit 0 of a mask, one position at a time.
bool MayBeginKeyword(const char* t);
