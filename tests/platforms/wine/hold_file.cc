// Holds a file open and shares nothing, as another program might, until a
// second file appears (or a minute has passed). Says "held" once it holds it.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring wide(const char* text) {
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text, -1, result.data(), size);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: hold_file FILE RELEASE\n", stderr);
    return 2;
  }
  const HANDLE held = ::CreateFileW(wide(argv[1]).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot hold %s: %lu\n", argv[1], ::GetLastError());
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  const std::wstring release = wide(argv[2]);
  for (int step = 0; step < 3000 && ::GetFileAttributesW(release.c_str()) == INVALID_FILE_ATTRIBUTES;
       ++step) {
    ::Sleep(20);
  }
  ::CloseHandle(held);
  return 0;
}
