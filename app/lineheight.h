#pragma once

// Height of one text line for a font of logical height `h` (negative: character height in
// pixels): |h * 3 / 2| for a negative height, |h * 2| otherwise, truncating toward zero.
constexpr int LineHeightForFont(int h) {
    int v = h < 0 ? h * 3 / 2 : h * 2;
    return v < 0 ? -v : v;
}

static_assert(LineHeightForFont(-12) == 18 && LineHeightForFont(-13) == 19);
static_assert(LineHeightForFont(-16) == 24 && LineHeightForFont(10) == 20);
