/*
 * Prepares search text for the restore search: it trims blanks from both ends, counts
 * user-perceived characters, and case-folds text so that matching ignores letter case. Blanks are
 * tabs and Unicode space separators. ASCII runs are folded by appendFoldedAscii and other code
 * points by ICU's default case folding. Malformed UTF-8 bytes are copied unchanged.
 */
#include "restore/model/SearchText.h"

#include "restore/tree/AsciiFold.h"

#include <cstdint>
#include <memory>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace keldra {
namespace {

// U8_NEXT and U8_PREV give a negative value for a malformed sequence, so such bytes are never
// blank and trimming stops at them.
bool isSearchBlank(UChar32 c) {
    return c == '\t' || (c >= 0 && u_charType(c) == U_SPACE_SEPARATOR);
}

const std::uint8_t* bytes(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

} // namespace

std::string trimSearchText(std::string_view text) {
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(bytes(text), next, length, c);
        if (!isSearchBlank(c)) {
            break;
        }
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c = 0;
        // U8_PREV never steps back before start, so the trailing trim cannot cross the leading
        // one; for example, "\t ab " gives start 2, end 4 and "ab".
        U8_PREV(bytes(text), start, previous, c);
        if (!isSearchBlank(c)) {
            break;
        }
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

bool hasAtLeastCharacters(std::string_view text, std::size_t count) {
    if (count == 0) {
        return true;
    }
    if (text.size() < count) {
        return false; // every character takes at least one byte
    }
    // Counts grapheme clusters, not bytes or code points; for example, "e" followed by a combining
    // acute is three bytes but one character, so a count of 2 gives false.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status), utext_close);
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(
        ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status), ubrk_close);
    // If ICU cannot open the text or the iterator, the byte count is used instead.
    if (U_FAILURE(status)) {
        return text.size() >= count;
    }
    ubrk_setUText(breaks.get(), utext.get(), &status);
    if (U_FAILURE(status)) {
        return text.size() >= count;
    }
    std::size_t seen = 0;
    ubrk_first(breaks.get());
    // Each boundary after the first ends one character, and the loop stops as soon as `count` is
    // reached.
    while (ubrk_next(breaks.get()) != UBRK_DONE) {
        if (++seen >= count) {
            return true;
        }
    }
    return false;
}

void appendFoldedForSearch(std::string& out, std::string_view text) {
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t pos = 0;
    while (pos < length) {
        // An ASCII byte starts a run that appendFoldedAscii consumes whole, digits included, up to
        // the next non-ASCII byte.
        if (static_cast<unsigned char>(text[static_cast<std::size_t>(pos)]) < 0x80) {
            auto at = static_cast<std::size_t>(pos);
            appendFoldedAscii(out, text, at, false);
            pos = static_cast<std::int32_t>(at);
            continue;
        }
        const std::int32_t start = pos;
        UChar32 c = 0;
        U8_NEXT(bytes(text), pos, length, c);
        if (c < 0) {
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(pos - start)));
            continue;
        }
        // This is simple one-to-one folding of a single code point, so the output is one code
        // point of up to four bytes.
        const UChar32 folded = u_foldCase(c, U_FOLD_CASE_DEFAULT);
        char buffer[U8_MAX_LENGTH];
        std::int32_t written = 0;
        UBool error = false;
        U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), written, U8_MAX_LENGTH, folded, error);
        (void)error; // a folded code point always fits
        out.append(buffer, static_cast<std::size_t>(written));
    }
}

std::string foldedForSearch(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendFoldedForSearch(out, text);
    return out;
}

} // namespace keldra
