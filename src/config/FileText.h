// The text of an INI file as the parser sees it, whatever form the file is stored in.
//
// Files are bytes (UTF-8 in practice). A file that begins with a byte order mark is UTF-8
// or UTF-16 text, as editors on other systems save it; it is read as UTF-8 and written back
// in its own form, so its user finds it as they left it.
#pragma once

#include <optional>
#include <string>

namespace FileText {

enum class TForm { Bytes, Utf8WithMark, Utf16LittleEndian, Utf16BigEndian };

struct TDecoded {
    TForm Form = TForm::Bytes;
    std::string Text; // without the byte order mark
};

// Nothing when UTF-16 text is broken (an odd length or an unpaired surrogate).
std::optional<TDecoded> Decode(const std::string& stored);
// The stored form of text: with its byte order mark where the form has one. Bytes that would
// begin like a mark are stored after a line break, so that they read back as bytes.
std::string Encode(const std::string& text, TForm form);

} // namespace FileText
