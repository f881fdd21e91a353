// How every line ends, in the files, on standard output and in reports.
#ifndef MUSTERS_RUNTIME_LINE_END_H_
#define MUSTERS_RUNTIME_LINE_END_H_

#include <string_view>

namespace musters {

// CR LF, whatever the system's own convention: other programs read the files.
inline constexpr std::string_view LINE_END = "\r\n";

}  // namespace musters

#endif  // MUSTERS_RUNTIME_LINE_END_H_
