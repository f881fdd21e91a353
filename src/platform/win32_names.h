// Names as Windows' wide-character calls take them, made without the
// system (platform_win32.cc makes the calls): UTF-8 to UTF-16 and back, and
// the form in which a long name reaches a file call. Portable, so that the
// native tests reach it.
#ifndef MUSTERS_PLATFORM_WIN32_NAMES_H_
#define MUSTERS_PLATFORM_WIN32_NAMES_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace musters::platform {

// UTF-8 to UTF-16; false for bytes that are not UTF-8. A lone surrogate
// (WTF-8, as from_utf16 gives it) passes, so no name the system gave us is
// lost on the way back to it.
bool to_utf16(std::string_view bytes, std::u16string& wide);
// UTF-16 to UTF-8; a lone surrogate is encoded as any other code point.
std::string from_utf16(std::u16string_view wide);

// Windows' MAX_PATH: the file calls refuse a full name of this many
// characters or more, unless it has the \\?\ form.
inline constexpr std::size_t WIN32_MAX_PATH = 260;

// What a file call is given for `name`, whose full name the system made is
// `full`: `name` itself while `full` is shorter than WIN32_MAX_PATH
// characters; else `full` in the \\?\ form, which the calls take at any
// length and as it stands (so it must be full: no relative part, no forward
// slash). A share (\\server\share) becomes \\?\UNC\server\share; a name in
// the \\?\ or device (\\.\) form already stays as it is.
std::u16string file_call_name(std::u16string_view name, std::u16string_view full);

}  // namespace musters::platform

#endif  // MUSTERS_PLATFORM_WIN32_NAMES_H_
