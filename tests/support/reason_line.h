// The line on standard error that says what failed, as the binary under
// test writes it: "musters: FILE: DOING: WHY". The system's own words differ
// between the systems; the runs of musters.exe under wine compile this with
// MUSTERS_WINDOWS_EXE and get wine's.
#ifndef MUSTERS_TESTS_SUPPORT_REASON_LINE_H_
#define MUSTERS_TESTS_SUPPORT_REASON_LINE_H_

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace musters::testing {

#ifdef MUSTERS_WINDOWS_EXE
inline constexpr bool WINDOWS_BINARY = true;
#else
inline constexpr bool WINDOWS_BINARY = false;
#endif

// The system's words for an error: strerror of the POSIX code, or the text
// wine gives for the Windows error that the same situation raises there.
inline std::string system_words(int posix_code, std::string_view windows_text) {
  return WINDOWS_BINARY ? std::string(windows_text) : std::string(std::strerror(posix_code));
}

inline std::string reason_line(std::string_view file, std::string_view doing, std::string_view why) {
  return "musters: " + std::string(file) + ": " + std::string(doing) + ": " + std::string(why) + "\n";
}

// The line after it where the next step is clear: "musters: hint: ...".
inline std::string hint_line(std::string_view hint) {
  return "musters: hint: " + std::string(hint) + "\n";
}

// The hint after a folder met where a file should be.
inline std::string folder_in_the_way(std::string_view file) {
  const bool roster = file == "soldier.dat";
  return hint_line(std::string(file) + " here is a folder, and musters " +
                   (roster ? "reads the roster from" : "writes") +
                   " a file of that name: rename or move the folder, then run musters again");
}

// The full name of a folder as the binary under test names it: wine shows
// the Unix root as drive Z:, with backslashes.
inline std::string folder_as_shown(const std::string& path) {
  std::string full = std::filesystem::canonical(path).string();
  if (!WINDOWS_BINARY) return full;
  for (char& c : full) {
    if (c == '/') c = '\\';
  }
  return "Z:" + full;
}

// The words of the channels' own, where they turn a file down themselves.
inline constexpr std::string_view SAME_FILE_AS = "it is the same file as ";
inline constexpr std::string_view NOT_A_FILE = "it is not an ordinary file";
inline constexpr std::string_view A_DIRECTORY = "it is a directory";
inline constexpr std::string_view HELD_ELSEWHERE =
    "another run of musters, or another program, is writing it; run musters again when that "
    "has ended";
inline constexpr std::string_view THE_DISK_IS_FULL = "the disk is full";

}  // namespace musters::testing

#endif  // MUSTERS_TESTS_SUPPORT_REASON_LINE_H_
