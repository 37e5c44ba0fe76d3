#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The length (1 to 4) of the UTF-8 sequence at `at`; 0 when the bytes there are no UTF-8 (a
// stray byte, an overlong form, a surrogate, a code point past U+10FFFF); -1 when they are
// valid as far as they go but `s` ends inside the sequence.
int Utf8SequenceAt(std::string_view s, size_t at);

// Appends `codePoint` in UTF-8; a surrogate or a value past U+10FFFF, which no text can hold,
// becomes U+FFFD.
void AppendUtf8(std::string& out, uint32_t codePoint);
