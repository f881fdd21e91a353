// The operating system as the converter sees it: files, the standard streams
// and the process. Nothing above this header includes a system header; tests
// replace the whole interface with an in-memory or fault-injecting one.
#ifndef MUSTERS_PLATFORM_PLATFORM_H_
#define MUSTERS_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace musters::platform {

// An open file of the system; -1 when none.
struct FileHandle {
  std::intptr_t value = -1;
};

enum class Access : std::uint8_t { ReadWrite, WriteOnly, ReadOnly };

// What a refusal of the system means to the caller. The system's own error
// codes are sorted into these in one table (see the implementation), so the
// layers above never see an errno.
enum class Refusal : std::uint8_t {
  None,
  AccessDenied,       // permission refused
  LockViolation,      // sharing or lock violation, file busy
  WriteProtected,     // read-only medium
  PathNotFound,       // the directory part of the name does not exist
  FileNotFound,       // the directory exists, the file does not
  NoFreeHandle,       // no system file handle is free
  DirectoryFull,      // the directory can take no further entry
  DiskFull,           // no room for the bytes written
  DeviceNotReady,
  MediaError,
  DeviceFault,
  DeviceUnavailable,  // the storage unit does not exist
  DeviceIo,           // any other failure of the device
  BadName,            // not a valid name for this system
  BadPosition,        // the file cannot be positioned there
  SpecialFile,        // a FIFO, device or socket where a file belongs
  Other,
};

// The operation a refusal came from: one error code can mean different things
// (no space when creating a name is a full directory, when writing a full disk).
enum class Operation : std::uint8_t { Open, Create, Read, Write, Truncate, Close };

// The one table from the system's error codes to refusals.
Refusal sort_system_error(int code, Operation operation);

// What a name turned out to be, learnt from the open handle itself (so no
// other process can swap it in between).
enum class FileKind : std::uint8_t {
  Unknown,    // the system did not say
  Regular,
  Directory,
  Special,    // a FIFO, a device, a socket
};

// The file itself, whatever name or link reached it: two handles on the same
// file have equal identities (POSIX: device and inode; Windows: volume serial
// number and file index).
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// On success `handle`, `kind` and `identity` describe the open file. A
// refused open may still name the kind, when the refusal came from it (a
// FIFO that nobody reads refuses a writer).
struct Opened {
  Opened() = default;
  Opened(FileHandle opened_handle, Refusal opened_refusal, FileKind opened_kind = FileKind::Unknown,
         FileIdentity opened_identity = {})
      : handle(opened_handle), refusal(opened_refusal), kind(opened_kind), identity(opened_identity) {}

  FileHandle handle;
  Refusal refusal = Refusal::None;
  FileKind kind = FileKind::Unknown;
  FileIdentity identity;
};

struct Transferred {
  std::size_t count = 0;
  Refusal refusal = Refusal::None;
};

// The size of a terminal in character cells.
struct TerminalSize {
  int columns = 0;
  int rows = 0;
};

// What asking a terminal for its size gave: it may not answer, or answer
// with zeros when nobody ever told it its size.
struct TerminalSizeQuery {
  bool answered = false;
  TerminalSize size;
};

class Env {
 public:
  virtual ~Env() = default;

  // Files. Names are bytes, passed as they are.
  virtual std::string resolve_name(std::string_view name) = 0;
  // Opens an existing file without shortening it and without any sharing
  // restriction; a missing file is FileNotFound, a missing directory part
  // PathNotFound. Links are followed. Never waits: a FIFO or a device opens
  // (or is refused) at once, and the caller decides from `kind` what it
  // accepts. A directory opens for reading only.
  virtual Opened open_existing(const std::string& name, Access access) = 0;
  // Creates an empty ordinary file and closes it again; an existing file is
  // left as it is. A dangling link gets its target created, as a shell's
  // redirection would.
  virtual Refusal create_empty(const std::string& name) = 0;
  // Positions and reads in one request; fewer bytes than asked means the file
  // ended.
  virtual Transferred read_at(FileHandle file, std::int64_t position, char* destination,
                              std::size_t length) = 0;
  // One request of the system; it may store fewer bytes than asked.
  virtual Transferred write(FileHandle file, const char* bytes, std::size_t length) = 0;
  virtual Refusal truncate(FileHandle file) = 0;
  virtual Refusal close(FileHandle file) = 0;

  // Standard streams. A refused or cut-short write of standard output is
  // reported, never fatal to the process.
  virtual Transferred write_standard_output(const char* bytes, std::size_t length) = 0;
  // The same for standard error: all of the bytes, or the refusal that
  // stopped them.
  virtual Transferred write_standard_error(const char* bytes, std::size_t length) = 0;
  virtual bool standard_output_is_terminal() = 0;
  virtual bool standard_input_is_terminal() = 0;

  // Terminal services. The defaults describe a system without a terminal, so
  // a test system needs to override only what it plays.

  // The terminal type the user's environment names (TERM); empty when none.
  virtual std::string terminal_type() { return {}; }
  // The size of the terminal that standard output is.
  virtual TerminalSizeQuery terminal_size() { return {}; }
  // Whether the user's locale encodes characters in UTF-8.
  virtual bool locale_is_utf8() { return false; }
  // Waits for one key press on the terminal of standard input: echo off,
  // every key already waiting discarded, the key read and not used; the
  // terminal's settings are as before afterwards.
  virtual void wait_for_key_press() {}

  // The terminal kept whole when the process is ended or stopped from outside
  // while a program drives it. The caller hands over beforehand the bytes
  // that give the terminal back as its own normal end does (`give_back`) and
  // those that take it again after a stop (`take_again`); both are copied.
  // From this call until release_terminal():
  // - a request to end the process (the break and quit keys, a hang-up, a
  //   termination) writes `give_back` to standard output, puts back the
  //   terminal settings that wait_for_key_press changed, and ends the process
  //   as the request would have ended it without a handler, so that whoever
  //   started it learns what ended it. Nothing else is written, closed or
  //   reported.
  // - a request to stop (the suspend key) writes `give_back` and puts the
  //   settings back before the process stops; when it is continued, the
  //   settings are changed again and `take_again` is written.
  // - a change of the terminal's size is noted for terminal_size_changed().
  // A request that the process was started to ignore stays ignored. Calling
  // it again replaces both texts. The defaults do nothing, for a system
  // without such requests.
  virtual void hold_terminal(std::string_view /*give_back*/, std::string_view /*take_again*/) {}
  // Every request acts again as it did before hold_terminal().
  virtual void release_terminal() {}
  // Whether the terminal's size changed since the last call; false when the
  // terminal is not held.
  virtual bool terminal_size_changed() { return false; }
};

// The real system. Its first use also makes the process survive a closed
// standard output and a file-size limit as ordinary refusals.
Env& system_env();

}  // namespace musters::platform

#endif  // MUSTERS_PLATFORM_PLATFORM_H_
