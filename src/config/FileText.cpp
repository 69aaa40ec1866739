/*
 * Converts between a file's stored bytes and the UTF-8 text the parser reads, and keeps the stored
 * form so the text can be written back the same way. Decode strips a UTF-8 mark, turns UTF-16 of
 * either byte order into UTF-8 through AppendUtf8, and leaves text with no mark as it is. Encode
 * puts the form's mark back. For UTF-16 it walks the text with NextCodePoint and writes each code
 * point as one unit or as a surrogate pair through AppendUnit.
 */
#include "config/FileText.h"

#include <cstdint>

namespace FileText {

namespace {

const std::string Utf8Mark = "\xEF\xBB\xBF";
const std::string Utf16LittleMark = "\xFF\xFE";
const std::string Utf16BigMark = "\xFE\xFF";

bool StartsWith(const std::string& text, const std::string& prefix)
{
    // A text shorter than prefix compares unequal, so an empty or one-byte file matches no mark.
    return text.compare(0, prefix.size(), prefix) == 0;
}

void AppendUtf8(std::string& out, uint32_t code)
{
    // Picks the shortest UTF-8 length for code; for example, 0xE9 becomes 0xC3 0xA9. Decode never
    // passes more than 0x10FFFF, so four bytes are enough.
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The code point at text[i], advancing i. A byte that starts no valid sequence stands for
// itself (as Latin-1), so no byte of a value is lost on the way to UTF-16.
uint32_t NextCodePoint(const std::string& text, std::size_t& i)
{
    const auto byte = [&](std::size_t at) { return static_cast<uint8_t>(text[at]); };
    const uint8_t lead = byte(i);
    // The lead byte fixes how many continuation bytes follow. The bytes 0xC0, 0xC1 and 0xF5 upward
    // can only start overlong or out-of-range sequences, so they count as single bytes.
    const int extra = lead >= 0xF0 && lead < 0xF5   ? 3
                      : lead >= 0xE0 && lead < 0xF0 ? 2
                      : lead >= 0xC2 && lead < 0xE0 ? 1
                                                    : 0;
    if (extra == 0) {
        ++i;
        return lead;
    }
    uint32_t code = lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        // A sequence cut short, by the end of the text or by a byte that is not a continuation,
        // gives up after the lead byte alone, so the bytes after it are read again on their own.
        if (i + k >= text.size() || (byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return lead;
        }
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    // Overlong forms (such as a three-byte sequence for a value below 0x800), values past 0x10FFFF
    // and surrogate halves are not taken as UTF-8 either.
    if (code < least[extra] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
        ++i;
        return lead;
    }
    i += static_cast<std::size_t>(extra) + 1;
    return code;
}

void AppendUnit(std::string& out, uint16_t unit, bool bigEndian)
{
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    // Big-endian writes the high byte first and little-endian the low byte first, so 0x0041
    // becomes 41 00 in little-endian.
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
}

} // namespace

std::optional<TDecoded> Decode(const std::string& stored)
{
    TDecoded decoded;
    if (StartsWith(stored, Utf8Mark)) {
        decoded.Form = TForm::Utf8WithMark;
        decoded.Text = stored.substr(Utf8Mark.size());
        return decoded;
    }
    const bool little = StartsWith(stored, Utf16LittleMark), big = StartsWith(stored, Utf16BigMark);
    if (!little && !big) {
        decoded.Text = stored;
        return decoded;
    }
    decoded.Form = little ? TForm::Utf16LittleEndian : TForm::Utf16BigEndian;
    // UTF-16 needs an even byte count, mark included, so a stray last byte makes the whole file
    // unreadable.
    if (stored.size() % 2 != 0)
        return std::nullopt;
    const auto unitAt = [&](std::size_t at) {
        const auto first = static_cast<uint8_t>(stored[at]), second = static_cast<uint8_t>(stored[at + 1]);
        return static_cast<uint16_t>(little ? (second << 8 | first) : (first << 8 | second));
    };
    // Starts after the two-byte mark. A high surrogate must be followed by a low one: D83D then
    // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone low surrogate, or a high one at
    // the end, refuses the file.
    for (std::size_t at = 2; at < stored.size(); at += 2) {
        uint32_t code = unitAt(at);
        if (code >= 0xDC00 && code < 0xE000)
            return std::nullopt;
        if (code >= 0xD800 && code < 0xDC00) {
            if (at + 2 >= stored.size())
                return std::nullopt;
            const uint16_t low = unitAt(at + 2);
            if (low < 0xDC00 || low >= 0xE000)
                return std::nullopt;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        }
        AppendUtf8(decoded.Text, code);
    }
    return decoded;
}

std::string Encode(const std::string& text, TForm form)
{
    switch (form) {
    case TForm::Bytes:
        // Text whose first line the parser dropped may now begin with a mark's bytes, and would
        // read back in another form; a blank line first keeps it bytes (the parser skips it).
        return StartsWith(text, Utf8Mark) || StartsWith(text, Utf16LittleMark) || StartsWith(text, Utf16BigMark)
                   ? "\n" + text
                   : text;
    case TForm::Utf8WithMark: return Utf8Mark + text;
    case TForm::Utf16LittleEndian:
    case TForm::Utf16BigEndian: break;
    }
    // Each code point below 0x10000 becomes one unit and each larger one a pair; for example,
    // 0x1F600 gives D83D then DE00.
    const bool bigEndian = form == TForm::Utf16BigEndian;
    std::string out = bigEndian ? Utf16BigMark : Utf16LittleMark;
    for (std::size_t i = 0; i < text.size();) {
        const uint32_t code = NextCodePoint(text, i);
        if (code < 0x10000) {
            AppendUnit(out, static_cast<uint16_t>(code), bigEndian);
        } else {
            AppendUnit(out, static_cast<uint16_t>(0xD800 + ((code - 0x10000) >> 10)), bigEndian);
            AppendUnit(out, static_cast<uint16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)), bigEndian);
        }
    }
    return out;
}

} // namespace FileText
