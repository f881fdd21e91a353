// Runs a program on this console and resizes the console while it runs, as
// a user who drags the window's edge does: wine's console keeps the size its
// terminal had at the start, so a test that resizes the terminal resizes the
// console with it here. When the file SIZE appears, holding "COLUMNS ROWS",
// the window and the buffer become that size. Ends with the program's status.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::wstring wide(const char* text) {
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text, -1, result.data(), size);
  result.resize(static_cast<std::size_t>(size) - 1);
  return result;
}

// The size in FILE, once it is there.
bool read_size(const std::wstring& file, SHORT& columns, SHORT& rows) {
  std::ifstream in{std::filesystem::path(file)};
  int c = 0;
  int r = 0;
  if (!(in >> c >> r) || c <= 0 || r <= 0) return false;
  columns = static_cast<SHORT>(c);
  rows = static_cast<SHORT>(r);
  return true;
}

// The window cannot be larger than the buffer, nor the buffer smaller than
// the window: shrink the window first, then set the buffer, then the window.
void resize(SHORT columns, SHORT rows) {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ::GetConsoleScreenBufferInfo(out, &info);
  const SMALL_RECT smaller{
      0, 0, static_cast<SHORT>((columns < info.dwSize.X ? columns : info.dwSize.X) - 1),
      static_cast<SHORT>((rows < info.dwSize.Y ? rows : info.dwSize.Y) - 1)};
  ::SetConsoleWindowInfo(out, TRUE, &smaller);
  ::SetConsoleScreenBufferSize(out, COORD{columns, rows});
  const SMALL_RECT whole{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
  ::SetConsoleWindowInfo(out, TRUE, &whole);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: resize_console SIZE PROGRAM\n", stderr);
    return 2;
  }
  const std::wstring size_file = wide(argv[1]);
  std::wstring command = L"\"" + wide(argv[2]) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process) == 0) {
    std::fprintf(stderr, "cannot start %s: %lu\n", argv[2], ::GetLastError());
    return 127;
  }
  bool resized = false;
  while (::WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
    SHORT columns = 0;
    SHORT rows = 0;
    if (!resized && read_size(size_file, columns, rows)) {
      resize(columns, rows);
      resized = true;
    }
  }
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
