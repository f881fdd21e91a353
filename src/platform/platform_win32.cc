// Win32 implementation of the platform layer. Names travel above this file
// as UTF-8 bytes and are converted to UTF-16 here, so that a folder named in
// any language works; every file call is the wide-character one.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <array>
#include <climits>
#include <cstring>
#include <string>

#include "platform/error_sorting.h"
#include "platform/platform.h"
#include "platform/win32_names.h"

namespace musters::platform {
namespace {

// How the system's error codes are sorted, for every file service.
constexpr auto ERROR_TABLE = std::to_array<ErrorRow<DWORD>>({
    // No space: for a new name the directory, for bytes the disk.
    {ERROR_DISK_FULL, Refusal::DirectoryFull, {Operation::Create}},
    {ERROR_DISK_FULL, Refusal::DiskFull},
    {ERROR_HANDLE_DISK_FULL, Refusal::DirectoryFull, {Operation::Create}},
    {ERROR_HANDLE_DISK_FULL, Refusal::DiskFull},
    {ERROR_CANNOT_MAKE, Refusal::DirectoryFull, {Operation::Create}},
    // Creating makes the file: a missing one means a missing directory (a
    // link that points into one, say).
    {ERROR_FILE_NOT_FOUND, Refusal::PathNotFound, {Operation::Create}},
    {ERROR_FILE_NOT_FOUND, Refusal::FileNotFound},
    {ERROR_PATH_NOT_FOUND, Refusal::PathNotFound},
    {ERROR_DIRECTORY, Refusal::PathNotFound},
    // Also what opening a directory as a file gives.
    {ERROR_ACCESS_DENIED, Refusal::AccessDenied},
    {ERROR_SHARING_VIOLATION, Refusal::LockViolation},
    {ERROR_LOCK_VIOLATION, Refusal::LockViolation},
    {ERROR_WRITE_PROTECT, Refusal::WriteProtected},
    {ERROR_NOT_READY, Refusal::DeviceNotReady},
    {ERROR_NO_MEDIA_IN_DRIVE, Refusal::DeviceNotReady},
    {ERROR_CRC, Refusal::MediaError},
    {ERROR_SECTOR_NOT_FOUND, Refusal::MediaError},
    {ERROR_UNRECOGNIZED_MEDIA, Refusal::MediaError},
    {ERROR_WRITE_FAULT, Refusal::DeviceFault},
    {ERROR_READ_FAULT, Refusal::DeviceIo},
    {ERROR_GEN_FAILURE, Refusal::DeviceIo},
    {ERROR_IO_DEVICE, Refusal::DeviceIo},
    {ERROR_INVALID_DRIVE, Refusal::DeviceUnavailable},
    {ERROR_BAD_UNIT, Refusal::DeviceUnavailable},
    {ERROR_DEV_NOT_EXIST, Refusal::DeviceUnavailable},
    {ERROR_TOO_MANY_OPEN_FILES, Refusal::NoFreeHandle},
    {ERROR_INVALID_NAME, Refusal::BadName},
    {ERROR_BAD_PATHNAME, Refusal::BadName},
    {ERROR_FILENAME_EXCED_RANGE, Refusal::BadName},
    {ERROR_NO_UNICODE_TRANSLATION, Refusal::BadName},
    // A read is also a positioning.
    {ERROR_NEGATIVE_SEEK, Refusal::BadPosition},
    {ERROR_INVALID_PARAMETER, Refusal::BadPosition, {Operation::Read}},
});

// The refusal of the system's last error, for the standard streams, whose
// codes refusal_reason() does not give.
Refusal last_error(Operation operation) {
  return sort_system_error(static_cast<int>(::GetLastError()), operation);
}

// A HANDLE is a pointer the system hands out; a FileHandle keeps it as a number.
// NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast, performance-no-int-to-ptr)
HANDLE handle_of(FileHandle file) { return reinterpret_cast<HANDLE>(file.value); }

FileHandle file_of(HANDLE handle) { return FileHandle{reinterpret_cast<std::intptr_t>(handle)}; }
// NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast, performance-no-int-to-ptr)

// Text in the wide characters of the system, 16 bits like char16_t:
// platform/win32_names.h makes them.
static_assert(sizeof(wchar_t) == sizeof(char16_t) && WIN32_MAX_PATH == MAX_PATH);
std::wstring wide_of(std::u16string_view utf16) { return {utf16.begin(), utf16.end()}; }
std::u16string utf16_of(std::wstring_view wide) { return {wide.begin(), wide.end()}; }

// UTF-8 to UTF-16; false for bytes that are not UTF-8.
bool to_wide(std::string_view bytes, std::wstring& wide) {
  std::u16string utf16;
  if (!to_utf16(bytes, utf16)) return false;
  wide = wide_of(utf16);
  return true;
}

std::string from_wide(std::wstring_view wide) { return from_utf16(utf16_of(wide)); }

// The full name of `wide` as the system resolves it; empty when it cannot.
std::wstring full_name(const std::wstring& wide) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD needed =
        ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (needed == 0) return {};
    if (needed < full.size()) {
      full.resize(needed);
      return full;
    }
    full.assign(needed, L'\0');
  }
}

// A name as the file calls take it: a long one made full by the system,
// then in the form they take at any length (file_call_name).
bool system_name(std::string_view name, std::wstring& wide) {
  if (!to_wide(name, wide)) return false;
  wide = wide_of(file_call_name(utf16_of(wide), utf16_of(full_name(wide))));
  return true;
}

DWORD desired_access(Access access) {
  switch (access) {
    case Access::ReadWrite:
      return GENERIC_READ | GENERIC_WRITE;
    case Access::WriteOnly:
      return GENERIC_WRITE;
    case Access::ReadOnly:
      return GENERIC_READ;
  }
  return GENERIC_READ;
}

// Whether a full name is in the system's namespace of devices (\\.\NUL,
// \\.\COM1, \\.\pipe\...), where opening may reach whatever waits at a
// pipe's other end: the one way to a device or pipe that the name shows.
bool names_a_device(const std::wstring& wide) { return full_name(wide).starts_with(L"\\\\.\\"); }

// "No sharing restriction": others may read, write, rename and delete.
constexpr DWORD SHARE_EVERYTHING = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool is_console(HANDLE handle, DWORD& mode) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

HANDLE standard_handle(DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

// Keys that only change what the next key means.
bool is_modifier(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

// Discards every key already typed. A console whose keys come from a
// terminal (wine's) may hand over a key typed earlier a while later, once
// the terminal has left line mode: keys are discarded for half a second,
// and then until the input has been quiet for a short while.
void discard_waiting_input(HANDLE in) {
  constexpr ULONGLONG DISCARD_MS = 500;
  constexpr DWORD QUIET_MS = 150;
  const ULONGLONG start = ::GetTickCount64();
  for (int round = 0; round < 50; ++round) {
    ::FlushConsoleInputBuffer(in);
    const bool quiet = ::WaitForSingleObject(in, QUIET_MS) != WAIT_OBJECT_0;
    if (quiet && ::GetTickCount64() - start >= DISCARD_MS) return;
  }
}

// The kind and identity of what was opened, from the handle itself: links
// and junctions lead to the same volume serial number and file index.
Opened described(HANDLE handle) {
  const DWORD type = ::GetFileType(handle);
  if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
    return Opened{file_of(handle), Refusal::None, FileKind::Special};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (type != FILE_TYPE_DISK || ::GetFileInformationByHandle(handle, &info) == 0) {
    return Opened{file_of(handle), Refusal::None, FileKind::Unknown};
  }
  const FileKind kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::Directory
                                                                                : FileKind::Regular;
  const FileIdentity identity{info.dwVolumeSerialNumber,
                              (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  return Opened{file_of(handle), Refusal::None, kind, identity};
}

class Win32Env;

// The console's break events reach the process on a thread of their own,
// through a handler that takes no argument: it finds the system and the
// held console here.
Win32Env* the_system = nullptr;    // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
Win32Env* held_console = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

}  // namespace

// The console's handler, which the system calls on a thread of its own (the
// tests call it too, as wine sends no Ctrl+Break).
BOOL WINAPI on_console_event(DWORD event);

namespace {

class Win32Env final : public Env {
 public:
  // Ctrl+C and Ctrl+Break end the process from the first moment, as every
  // Windows program ends on them (on_console_event); a process started to
  // ignore Ctrl+C is not told of it.
  Win32Env() {
    the_system = this;
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
  }
  Win32Env(const Win32Env&) = delete;
  Win32Env& operator=(const Win32Env&) = delete;

  // The process ends by returning from main, after a normal run and after a
  // failure alike: the console gets the modes it had back here.
  ~Win32Env() override {
    ::SetConsoleCtrlHandler(on_console_event, FALSE);
    the_system = nullptr;
    if (output_mode_changed_)
      ::SetConsoleMode(standard_handle(STD_OUTPUT_HANDLE), saved_output_mode_);
  }

  std::string resolve_name(std::string_view name) override {
    std::wstring wide;
    if (!to_wide(name, wide)) return std::string(name);
    const std::wstring full = full_name(wide);
    // A name the system cannot resolve is tried as it is: the open then
    // says what is wrong with it.
    return full.empty() ? std::string(name) : from_wide(full);
  }

  bool same_name(const std::string& first, const std::string& second) override {
    std::wstring a;
    std::wstring b;
    if (!to_wide(first, a) || !to_wide(second, b)) return first == second;
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
  }

  Opened open_existing(const std::string& name, Access access) override {
    std::wstring wide;
    if (!system_name(name, wide)) return Opened{FileHandle{}, refused(ERROR_NO_UNICODE_TRANSLATION)};
    // The kind first, as far as the name tells it; the handle says the rest.
    if (names_a_device(wide)) {
      refused_code_ = 0;
      return Opened{FileHandle{}, Refusal::SpecialFile, FileKind::Special};
    }
    const HANDLE handle = ::CreateFileW(wide.c_str(), desired_access(access), SHARE_EVERYTHING,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      Opened refusal{FileHandle{}, refused(Operation::Open)};
      // A folder opened as a file is only "access denied": the name says more.
      if (refused_code_ == ERROR_ACCESS_DENIED) {
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          refusal.kind = FileKind::Directory;
        }
      }
      return refusal;
    }
    return described(handle);
  }

  // Asked of a handle with no access at all, which reads and writes nothing
  // and shares everything.
  std::optional<FileIdentity> identity_of(const std::string& name) override {
    std::wstring wide;
    if (!system_name(name, wide) || names_a_device(wide)) return std::nullopt;
    const HANDLE handle = ::CreateFileW(wide.c_str(), 0, SHARE_EVERYTHING, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    const Opened described_handle = described(handle);
    ::CloseHandle(handle);
    if (described_handle.kind == FileKind::Unknown || described_handle.kind == FileKind::Special) {
      return std::nullopt;
    }
    return described_handle.identity;
  }

  Refusal create_empty(const std::string& name) override {
    std::wstring wide;
    if (!system_name(name, wide)) return refused(ERROR_NO_UNICODE_TRANSLATION);
    // Opening "always" creates a missing file (through a dangling link too)
    // and leaves an existing one as it is.
    const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_WRITE, SHARE_EVERYTHING, nullptr,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return refused(Operation::Create);
    return ::CloseHandle(handle) != 0 ? Refusal::None : refused(Operation::Close);
  }

  Transferred read_at(FileHandle file, std::int64_t position, char* destination,
                      std::size_t length) override {
    if (position < 0) return Transferred{0, refused(ERROR_NEGATIVE_SEEK, Operation::Read)};
    // The offset travels with the request, as pread does it.
    // The system's headers declare the offset inside a union.
    OVERLAPPED at{};
    // NOLINTBEGIN(cppcoreguidelines-pro-type-union-access)
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(position) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(position) >> 32);
    // NOLINTEND(cppcoreguidelines-pro-type-union-access)
    DWORD got = 0;
    const DWORD asked = length > MAXDWORD ? MAXDWORD : static_cast<DWORD>(length);
    if (::ReadFile(handle_of(file), destination, asked, &got, &at) != 0) {
      return Transferred{got, Refusal::None};
    }
    // At or past the end a positioned read says so instead of reading 0.
    if (::GetLastError() == ERROR_HANDLE_EOF) return Transferred{0, Refusal::None};
    return Transferred{0, refused(Operation::Read)};
  }

  Transferred write(FileHandle file, const char* bytes, std::size_t length) override {
    DWORD put = 0;
    const DWORD asked = length > MAXDWORD ? MAXDWORD : static_cast<DWORD>(length);
    if (::WriteFile(handle_of(file), bytes, asked, &put, nullptr) != 0)
      return Transferred{put, Refusal::None};
    return Transferred{put, refused(Operation::Write)};
  }

  Refusal truncate(FileHandle file) override {
    const HANDLE handle = handle_of(file);
    LARGE_INTEGER start{};
    if (::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) == 0 || ::SetEndOfFile(handle) == 0) {
      return refused(Operation::Truncate);
    }
    return Refusal::None;
  }

  Refusal close(FileHandle file) override {
    return ::CloseHandle(handle_of(file)) != 0 ? Refusal::None : refused(Operation::Close);
  }

  // A lock of every byte the file can have, which no other handle can take;
  // the system lets go when the handle is closed or the process ends.
  Refusal hold_file(FileHandle file) override {
    OVERLAPPED from_start{};
    if (::LockFileEx(handle_of(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                     MAXDWORD, MAXDWORD, &from_start) != 0) {
      return Refusal::None;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return Refusal::None;
    return refused(error, Operation::Hold);
  }

  // The system's message, as UTF-8, without its line end: in English, as the
  // rest of the line is, or in the user's language on a Windows that has no
  // English messages.
  std::string_view refusal_reason() override {
    if (refused_code_ == 0) return {};
    std::array<wchar_t, 512> wide{};
    DWORD length = 0;
    for (const DWORD language : {DWORD{MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)}, DWORD{0}}) {
      length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                refused_code_, language, wide.data(), static_cast<DWORD>(wide.size()),
                                nullptr);
      if (length > 0) break;
    }
    while (length > 0 &&
           (wide[length - 1] == L'\r' || wide[length - 1] == L'\n' || wide[length - 1] == L' ')) {
      --length;
    }
    if (length == 0) return {};
    const int bytes =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(length), reason_.data(),
                              static_cast<int>(reason_.size()), nullptr, nullptr);
    return {reason_.data(), bytes > 0 ? static_cast<std::size_t>(bytes) : 0};
  }

  Transferred write_standard_output(const char* bytes, std::size_t length) override {
    return write_stream(STD_OUTPUT_HANDLE, output_partial_, bytes, length);
  }

  Transferred write_standard_error(const char* bytes, std::size_t length) override {
    return write_stream(STD_ERROR_HANDLE, error_partial_, bytes, length);
  }

  bool standard_output_is_terminal() override {
    DWORD mode = 0;
    return is_console(standard_handle(STD_OUTPUT_HANDLE), mode);
  }

  bool standard_input_is_terminal() override {
    DWORD mode = 0;
    return is_console(standard_handle(STD_INPUT_HANDLE), mode);
  }

  // "/?" is what a Windows user types first, "-?" what many programs
  // take too; there is no man, and the papers lie beside the program in its
  // folder. A process has no limit on memory of its own to raise.
  SystemConventions conventions() override {
    static constexpr std::array<std::string_view, 2> HELP{"/?", "-?"};
    return SystemConventions{HELP,
                             "More in README.txt and in the manual, manual.html, beside musters.exe",
                             "close other programs"};
  }

  // Explorer makes a console for the program it starts, and the program is
  // then the only process attached to it; cmd, PowerShell or a script share
  // theirs.
  bool console_is_own() override {
    std::array<DWORD, 2> processes{};
    return ::GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size())) == 1;
  }

  TerminalAbilities terminal_abilities() override {
    const HANDLE out = standard_handle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!is_console(out, mode)) return {};
    // Text reaches the console as UTF-16 (write_console), whatever its code
    // page; escape sequences only where it accepts the VT mode. An old
    // console host refuses it and gets plain lines.
    bool escapes = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    if (!escapes && ::SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
      if (!output_mode_changed_) saved_output_mode_ = mode;
      output_mode_changed_ = true;
      escapes = true;
    }
    return TerminalAbilities{escapes, true};
  }

  TerminalSizeQuery terminal_size() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(standard_handle(STD_OUTPUT_HANDLE), &info) == 0) return {};
    // The window, not the buffer: the buffer may hold thousands of rows.
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    return TerminalSizeQuery{true, TerminalSize{columns, rows}};
  }

  void hold_terminal(std::string_view give_back, std::string_view /*take_again*/) override {
    // A console cannot be stopped and taken again; only its end is met.
    std::wstring wide;
    if (!to_wide(give_back, wide)) return;
    give_back_ = std::move(wide);
    if (held_console == nullptr) {
      // The size the display was set up for; later holds follow a change
      // that terminal_size_changed() has already reported.
      held_size_ = terminal_size().size;
      size_asked_at_ = ::GetTickCount64();
    }
    held_console = this;
  }

  // A console tells of a resize only through its input queue, and then not
  // of every one (a window made taller over a tall buffer changes no buffer
  // size), so its size is asked. Asking costs a round trip to the console,
  // as much as writing a whole block of the listing: at a line end it is
  // asked once SIZE_ASK_INTERVAL_MS have passed since the last time
  // (doc/benchmarks.md, "The console's size asked at most every 50 ms").
  bool terminal_size_changed() override {
    if (held_console == nullptr) return false;
    const ULONGLONG now = ::GetTickCount64();
    if (now - size_asked_at_ < SIZE_ASK_INTERVAL_MS) return false;
    size_asked_at_ = now;
    const TerminalSizeQuery query = terminal_size();
    if (!query.answered) return false;
    if (query.size.columns == held_size_.columns && query.size.rows == held_size_.rows) return false;
    held_size_ = query.size;
    return true;
  }

  void release_terminal() override { held_console = nullptr; }

  // Ctrl+C, Ctrl+Break, or the console window closed: the screen, when the
  // display is held, and the console's modes are given back.
  void give_back_console() {
    const HANDLE out = standard_handle(STD_OUTPUT_HANDLE);
    if (held_console != nullptr) {
      DWORD put = 0;
      ::WriteConsoleW(out, give_back_.data(), static_cast<DWORD>(give_back_.size()), &put, nullptr);
    }
    if (output_mode_changed_) ::SetConsoleMode(out, saved_output_mode_);
    if (input_mode_changed_) ::SetConsoleMode(standard_handle(STD_INPUT_HANDLE), saved_input_mode_);
  }

  void wait_for_key_press() override {
    const HANDLE in = standard_handle(STD_INPUT_HANDLE);
    DWORD saved = 0;
    if (!is_console(in, saved)) return;
    // Ctrl+C is a key like any other here: no echo, no line editing, no
    // signal that could end the process with the modes changed.
    const DWORD quiet =
        saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
    if (::SetConsoleMode(in, quiet) == 0) return;
    // Ctrl+Break still ends the process, which then gives the modes back.
    saved_input_mode_ = saved;
    input_mode_changed_ = true;
    pause_before_key_wait();
    discard_waiting_input(in);
    for (;;) {
      INPUT_RECORD event{};
      DWORD got = 0;
      if (::ReadConsoleInputW(in, &event, 1, &got) == 0 || got == 0) break;
      if (event.EventType != KEY_EVENT) continue;
      // EventType has said which member of the union holds the event.
      // NOLINTNEXTLINE(cppcoreguidelines-pro-type-union-access)
      const KEY_EVENT_RECORD& key = event.Event.KeyEvent;
      if (key.bKeyDown != 0 && !is_modifier(key.wVirtualKeyCode)) break;
    }
    ::SetConsoleMode(in, saved);
    input_mode_changed_ = false;
  }

 private:
  // The refusal of a file service, its code kept for refusal_reason().
  Refusal refused(DWORD code, Operation operation = Operation::Open) {
    refused_code_ = code;
    return sort_system_error(static_cast<int>(code), operation);
  }
  Refusal refused(Operation operation) { return refused(::GetLastError(), operation); }

  // A process started without a standard stream has no handle for it at all.
  static Transferred write_stream(DWORD which, std::string& partial, const char* bytes,
                                  std::size_t length) {
    const HANDLE out = standard_handle(which);
    if (out == nullptr) return Transferred{0, Refusal::Other};
    DWORD mode = 0;
    if (is_console(out, mode)) return write_console(out, partial, bytes, length);
    std::size_t done = 0;
    while (done < length) {
      const std::size_t left = length - done;
      const DWORD asked = left > MAXDWORD ? MAXDWORD : static_cast<DWORD>(left);
      DWORD put = 0;
      if (::WriteFile(out, bytes + done, asked, &put, nullptr) == 0) {
        return Transferred{done, last_error(Operation::Write)};
      }
      if (put == 0) return Transferred{done, Refusal::Other};
      done += put;
    }
    return Transferred{done, Refusal::None};
  }

  // Console text arrives as UTF-8 (glyphs and escape sequences); the console
  // takes it as wide characters, so its code page is never touched. A
  // character cut by the end of one request is completed by the next.
  static Transferred write_console(HANDLE out, std::string& partial, const char* bytes,
                                   std::size_t length) {
    std::string text = std::move(partial);
    partial.clear();
    text.append(bytes, length);
    const std::size_t whole = whole_characters(text);
    partial = text.substr(whole);
    text.resize(whole);
    std::wstring wide;
    if (!to_wide(text, wide)) {
      // Not UTF-8 after all: each byte for itself.
      wide.assign(text.begin(), text.end());
    }
    // Not every Windows console knows index (ESC D), which the display ends
    // its rows with after a carriage return; there a line feed is the same
    // move, scrolling region included. Names never bring an ESC of their
    // own: they arrive as glyphs.
    // (ESC as \033: a hex escape would take the D for one of its digits.)
    constexpr std::wstring_view INDEX = L"\033D";
    for (std::size_t at = wide.find(INDEX); at != std::wstring::npos; at = wide.find(INDEX, at)) {
      wide.replace(at, INDEX.size(), L"\n");
    }
    std::size_t done = 0;
    while (done < wide.size()) {
      const std::size_t left = wide.size() - done;
      DWORD put = 0;
      const DWORD asked = left > 16384 ? 16384 : static_cast<DWORD>(left);
      if (::WriteConsoleW(out, wide.data() + done, asked, &put, nullptr) == 0 || put == 0) {
        return Transferred{0, last_error(Operation::Write)};
      }
      done += put;
    }
    return Transferred{length, Refusal::None};
  }

  // The length of `text` up to a UTF-8 sequence that it ends in the middle of.
  static std::size_t whole_characters(const std::string& text) {
    std::size_t start = text.size();
    for (std::size_t back = 0; back < 3 && start > 0; ++back) {
      const auto byte = static_cast<unsigned char>(text[start - 1]);
      if ((byte & 0xC0) != 0x80) break;
      --start;
    }
    if (start == 0) return text.size();
    const auto lead = static_cast<unsigned char>(text[start - 1]);
    const std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    const std::size_t present = text.size() - (start - 1);
    return needed > present && lead >= 0xC0 ? start - 1 : text.size();
  }

  static constexpr ULONGLONG SIZE_ASK_INTERVAL_MS = 50;

  bool output_mode_changed_ = false;
  DWORD saved_output_mode_ = 0;
  bool input_mode_changed_ = false;
  DWORD saved_input_mode_ = 0;
  std::wstring give_back_;
  // The console's size as last reported, and when it was last asked.
  TerminalSize held_size_;
  ULONGLONG size_asked_at_ = 0;
  // The start of a character that the next request completes, per stream.
  std::string output_partial_;
  std::string error_partial_;
  DWORD refused_code_ = 0;
  std::array<char, 1024> reason_{};
};

}  // namespace

// The console's state is given back, and a break ends the process at once
// with STATUS_CONTROL_C_EXIT, the status of every Windows program broken
// off, so that whoever started it learns that the run did not finish (wine's
// own handler ends it with 0). Nothing is written, closed or reported: the
// files stay as they stand, as after a break on any system. A closed window
// ends the process as the system ends it.
BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  if (the_system != nullptr) the_system->give_back_console();
  if (event == CTRL_CLOSE_EVENT) return FALSE;
  ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

Refusal sort_system_error(int code, Operation operation) {
  return sort_by_table<DWORD>(ERROR_TABLE, static_cast<DWORD>(code), operation);
}

Env& system_env() {
  static Win32Env env;
  return env;
}

}  // namespace musters::platform
