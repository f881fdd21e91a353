// Runs a program on the console it was started on and writes the program's
// exit status, all 32 bits in hexadecimal, to a file: under wine the shell
// learns only the low byte of a Windows program's status. A break on the
// console ends the program, not this one; with --break MS this sends the
// console Ctrl+Break that many milliseconds after the start, as the key
// would (a terminal has no such key).
//   exit_status STATUS_FILE [--break MS] PROGRAM [ARGUMENT...]
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::wstring wide(const char* text) {
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text, -1, result.data(), size);
  result.pop_back();
  return result;
}

// A handler, not the ignore flag, which the program would inherit.
BOOL WINAPI outlive_breaks(DWORD) { return TRUE; }

}  // namespace

int main(int argc, char** argv) {
  int first = 2;
  DWORD break_after = INFINITE;
  if (argc > 4 && std::string(argv[2]) == "--break") {
    break_after = static_cast<DWORD>(std::stoul(argv[3]));
    first = 4;
  }
  if (argc <= first) {
    std::fputs("usage: exit_status STATUS_FILE [--break MS] PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  ::SetConsoleCtrlHandler(outlive_breaks, TRUE);
  std::wstring command;
  for (int i = first; i < argc; ++i) command += (i > first ? L" \"" : L"\"") + wide(argv[i]) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process) == 0) {
    std::fprintf(stderr, "cannot start %s: %lu\n", argv[first], ::GetLastError());
    return 1;
  }
  if (::WaitForSingleObject(process.hProcess, break_after) == WAIT_TIMEOUT) {
    // To every process of the console: this one outlives it.
    ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0);
    ::WaitForSingleObject(process.hProcess, INFINITE);
  }
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX\n", status);
  std::ofstream out(argv[1], std::ios::binary);
  out << text;
  return out ? 0 : 1;
}
