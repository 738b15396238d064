// How the Windows profile API reads a settings file's text, for the program and the simulated
// desktop alike: which line holds a key, and what its value is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace os {

// The value of key in section of text, as GetPrivateProfileString finds it, or nullopt when the
// section or the key is not there. Sections and keys match without regard to the case of A to Z
// and the blanks around them; a value loses its outer blanks and tabs, then one pair of matching
// outer quotes; the first of two equal sections, and in it the first of two equal keys, counts.
// Lines end with CR LF, LF or CR; a value ends at a NUL. Bytes from 0x80 up are taken as they
// are, so the text may be in a code page or in UTF-8.
std::optional<std::string> FindProfileValue(std::string_view text, std::string_view section, std::string_view key);

// The text of a file that starts with a byte-order mark (UTF-8, UTF-16 little- or big-endian), as
// UTF-16 without the mark; nullopt for a file without one. Bytes that are no UTF-8, and a
// surrogate without its partner, become the replacement character.
std::optional<std::u16string> Utf16OfMarkedText(std::string_view file);

}  // namespace os
