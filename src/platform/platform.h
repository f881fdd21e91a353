// The operating system as the converter sees it: files, the standard streams
// and the process. Nothing above this header includes a system header; tests
// replace the whole interface with an in-memory or fault-injecting one.
#ifndef MUSTERS_PLATFORM_PLATFORM_H_
#define MUSTERS_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace musters::platform {

// An open file of the system; -1 when none.
struct FileHandle {
  std::intptr_t value = -1;
};

enum class Access : std::uint8_t { ReadWrite, WriteOnly, ReadOnly };

// What a refusal of the system means to the caller. Each system sorts its
// own error codes into these in one table of its implementation, so the
// layers above never see an errno or a GetLastError() code. What each ends
// in is a row of runtime/failure_rules.h, in this order, Other last.
enum class Refusal : std::uint8_t {
  None,
  AccessDenied,    // permission refused
  LockViolation,   // sharing or lock violation, file busy
  WriteProtected,  // read-only medium
  PathNotFound,    // the directory part of the name does not exist
  FileNotFound,    // the directory exists, the file does not
  NoFreeHandle,    // no system file handle is free
  DirectoryFull,   // the directory can take no further entry
  DiskFull,        // no room for the bytes written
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
enum class Operation : std::uint8_t { Open, Create, Read, Write, Truncate, Close, Hold };

// The one table from this system's own error codes (errno on POSIX,
// GetLastError() on Windows) to refusals.
Refusal sort_system_error(int code, Operation operation);

// What a name turned out to be, learnt from the open handle itself (so no
// other process can swap it in between).
enum class FileKind : std::uint8_t {
  Unknown,  // the system did not say
  Regular,
  Directory,
  Special,  // a FIFO, a device, a socket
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
// FIFO that nobody reads refuses a writer, a directory any writer).
struct Opened {
  Opened() = default;
  Opened(FileHandle opened_handle, Refusal opened_refusal, FileKind opened_kind = FileKind::Unknown,
         FileIdentity opened_identity = {})
      : handle(opened_handle),
        refusal(opened_refusal),
        kind(opened_kind),
        identity(opened_identity) {}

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

// What a terminal can do, asked in terms every system can answer.
struct TerminalAbilities {
  // It clears the screen and keeps a scrolling region on ANSI escape
  // sequences; without them it only shows lines.
  bool escape_sequences = false;
  // It shows any character sent as UTF-8; without it, only printable ASCII.
  bool utf8_glyphs = false;
};

// How the system's own programs are used, where systems differ: the command
// line, the usage's words and the advice for want of memory follow it.
struct SystemConventions {
  // More arguments that ask a program for its usage ("/?" and "-?" on
  // Windows); none where the system has none.
  std::span<const std::string_view> help_arguments;
  // Where the README and the manual are found: the usage's last line.
  std::string_view papers =
      "More in the README that comes with musters, and in its manual: man musters";
  // What a user does here to give a program more memory, the advice after
  // "there is not enough memory".
  std::string_view memory_advice = "close other programs or raise the limit on memory (ulimit -v)";
};

// Every operation either does what it says or reports a refusal; none of
// them ends the process or throws. A refusal means the same in every
// operation (see Refusal), and which refusals an operation can give is
// listed with it.
class Env {
 public:
  Env() = default;
  // One system, one set of open files: a copy would close them twice.
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;
  Env(Env&&) = delete;
  Env& operator=(Env&&) = delete;
  virtual ~Env() = default;

  // Files. Names are bytes, passed as they are; no operation here changes a
  // name's letter case or character set.

  // The full name of `name`: a relative name with the current directory's
  // name in front, so that the same file opened twice by the same name gives
  // the same text. Never fails: when the current directory has no name (it
  // was removed), the name comes back as it is, and the system still
  // resolves it against that directory.
  virtual std::string resolve_name(std::string_view name) = 0;
  // Whether two resolved names name the same file by the system's rules for
  // names (letter case counts on some systems, not on others).
  virtual bool same_name(const std::string& first, const std::string& second) {
    return first == second;
  }
  // Opens an existing file with `access`, without shortening it and without
  // any sharing restriction or lock. Links are followed. Never waits, and
  // never opens what is not a file: a FIFO, a device or a socket is
  // SpecialFile with its kind, learnt from the name before any open (opening
  // one would wake or start whatever waits at its other end); should the
  // name change in between, `kind` of the open file says so. A directory
  // opens for reading only. A missing file is FileNotFound, a missing or
  // non-directory directory part PathNotFound; access refused by
  // permissions is AccessDenied, by a read-only medium WriteProtected, by a
  // lock or a busy file LockViolation; no free handle is NoFreeHandle. A
  // directory that refuses the access asked is AccessDenied of kind
  // Directory.
  // ReadWrite is asked only for a file that is read: where asking it would
  // change the file system first (an overlay copies a file of its read-only
  // lower layer up into its upper layer at an open for writing), it is
  // WriteProtected without being asked.
  virtual Opened open_existing(const std::string& name, Access access) = 0;
  // The identity of the file that `name` leads to just now, links followed,
  // learnt without opening it for reading or writing: none when it leads to
  // no file or the system cannot say. The default is a system whose names
  // are never renamed from outside while a run works.
  virtual std::optional<FileIdentity> identity_of(const std::string& /*name*/) {
    return std::nullopt;
  }
  // Creates an empty ordinary file and closes it again; a file that exists
  // by then is left as it is, and that is no refusal. A dangling link gets
  // its target created, as a shell's redirection would. A directory that
  // can take no further entry is DirectoryFull.
  virtual Refusal create_empty(const std::string& name) = 0;
  // Positions and reads in one request: up to `length` bytes from
  // `position`, fewer only where the file ends (0 at or past its end, which
  // is no refusal). A position the file cannot have is BadPosition.
  virtual Transferred read_at(FileHandle file, std::int64_t position, char* destination,
                              std::size_t length) = 0;
  // One request of the system at the file's current end of writing; it may
  // store fewer bytes than asked (count), which is no refusal. No room at
  // all is DiskFull.
  virtual Transferred write(FileHandle file, const char* bytes, std::size_t length) = 0;
  // Sets the file's length to 0. Asked only before the first write of a
  // handle, so the writes that follow make the file from its start.
  virtual Refusal truncate(FileHandle file) = 0;
  // Gives the handle back, also when it reports a refusal: the handle is
  // never valid afterwards, and no operation may be asked of it again.
  virtual Refusal close(FileHandle file) = 0;
  // Holds the file for this handle alone until the handle is closed, so that
  // two runs never write one file at once: while it is held, holding it
  // through any other handle, of this process or another, is refused at once
  // with LockViolation (never waited for). The system lets go when the handle
  // is closed and whenever the process ends, however it ends. Reading and
  // writing through other handles stay as they were on POSIX (a pager still
  // reads the file); on Windows another process cannot read a held file. A
  // file system that cannot hold files at all (the system says the operation
  // is not supported, or has no lock to give, as NFS without its lock
  // service) is no refusal: the file is then not held. The default is a
  // system without holds.
  virtual Refusal hold_file(FileHandle /*file*/) { return Refusal::None; }
  // The system's own words for the last refusal that a file service above
  // reported (POSIX: strerror; Windows: FormatMessageW, in the user's
  // language), as UTF-8 without a line end, for the user to read after the
  // report. Empty when the system has no words for it. Valid until the next
  // call of this Env.
  virtual std::string_view refusal_reason() { return {}; }

  // Standard streams. A refused or cut-short write of standard output is
  // reported, never fatal to the process; what could be written is.
  virtual Transferred write_standard_output(const char* bytes, std::size_t length) = 0;
  // The same for standard error: all of the bytes, or the refusal that
  // stopped them.
  virtual Transferred write_standard_error(const char* bytes, std::size_t length) = 0;
  virtual bool standard_output_is_terminal() = 0;
  virtual bool standard_input_is_terminal() = 0;

  // The system's conventions; the default is those of POSIX.
  virtual SystemConventions conventions() { return {}; }

  // The bytes of stack that the calling thread may still take below the
  // caller's frame before the system refuses it more; the largest size where
  // the system sets no limit or cannot say.
  virtual std::size_t stack_room() { return std::numeric_limits<std::size_t>::max(); }

  // Terminal services. The defaults describe a system without a terminal, so
  // a test system needs to override only what it plays.

  // Whether the console of standard output was made for this process alone
  // and goes when it ends: a program started from Windows' Explorer gets
  // such a window, which closes with it. False on a console or terminal
  // that others share (a shell's), and without one.
  virtual bool console_is_own() { return false; }
  // What the terminal that standard output is can do.
  virtual TerminalAbilities terminal_abilities() { return {}; }
  // The size of the terminal that standard output is: its visible window.
  virtual TerminalSizeQuery terminal_size() { return {}; }
  // Waits for one key press on the terminal of standard input: echo off,
  // every key already waiting discarded, the key read and not used; the
  // terminal's settings are as before afterwards.
  virtual void wait_for_key_press() {}

  // The terminal kept whole when the process is ended or stopped from outside
  // while a program drives it. The caller hands over beforehand the bytes
  // that give the terminal back as its own normal end does (`give_back`) and
  // those that take it again after a stop (`take_again`); both are copied.
  // From this call until release_terminal():
  // - a request to end the process (any that ends it by default and can be
  //   met: the break and quit keys, a hang-up, a termination, a timer, a
  //   user's signal) writes `give_back` to standard output, puts back the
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
  // terminal is not held. A system that does not announce a change has its
  // terminal asked, at most every few hundredths of a second, so a change
  // may show a call or more later.
  virtual bool terminal_size_changed() { return false; }
};

// A short idle loop before the key wait, 200,000 empty steps: a count, not
// a timed wait, so it lasts as long as the machine takes. A key pressed just
// as the prompt appeared is then among those discarded.
inline void pause_before_key_wait() {
  volatile int idle = 0;
  for (int step = 0; step < 200 * 1000; ++step) idle = step;
  static_cast<void>(idle);
}

// The real system. Its first use also makes the process survive a closed
// standard output and a file-size limit as ordinary refusals, and makes a
// process that the system would not end on a request to end it (process 1
// of a container ignores those it has no handler for) end on each with the
// status 128 + its number, as a shell reports one that ended another.
Env& system_env();

}  // namespace musters::platform

#endif  // MUSTERS_PLATFORM_PLATFORM_H_
