#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace keldra {

// Appends the run of ASCII in `text` from `pos` to `out` with A-Z folded to a-z, up to the first byte that
// is not ASCII (or, with `stopAtDigit`, the first digit), and moves `pos` past it. The common case of the
// sort keys and the search text, done in one pass: room for the rest of the text is made at once (an ASCII
// byte folds to one byte) and what the run did not use is given back.
inline void appendFoldedAscii(std::string& out, std::string_view text, std::size_t& pos, bool stopAtDigit) {
    const std::size_t at = out.size();
    out.resize(at + (text.size() - pos));
    char* to = out.data() + at;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (static_cast<unsigned char>(c) >= 0x80 || (stopAtDigit && c >= '0' && c <= '9')) {
            break;
        }
        *to++ = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
}

} // namespace keldra
