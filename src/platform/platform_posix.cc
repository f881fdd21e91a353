// POSIX implementation of the platform layer.
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/auxv.h>
#endif

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/error_sorting.h"
#include "platform/platform.h"

namespace musters::platform {
namespace {

// How the system's error codes are sorted, for every file service.
constexpr auto ERROR_TABLE = std::to_array<ErrorRow<int>>({
    // No space: for a new name the directory, for bytes the disk.
    {ENOSPC, Refusal::DirectoryFull, {Operation::Create}},
    {ENOSPC, Refusal::DiskFull},
    {EDQUOT, Refusal::DirectoryFull, {Operation::Create}},
    {EDQUOT, Refusal::DiskFull},
    {EFBIG, Refusal::DiskFull},
    // A missing name is the file when opening, the directory when creating.
    {ENOENT, Refusal::FileNotFound, {Operation::Open}},
    {ENOENT, Refusal::PathNotFound},
    {ENOTDIR, Refusal::PathNotFound},
    {ELOOP, Refusal::PathNotFound},
    {EACCES, Refusal::AccessDenied},
    {EPERM, Refusal::AccessDenied},
    {EISDIR, Refusal::AccessDenied},
    {EROFS, Refusal::WriteProtected},
    {ETXTBSY, Refusal::LockViolation},
    {EBUSY, Refusal::LockViolation},
    {EAGAIN, Refusal::LockViolation},
    {EMFILE, Refusal::NoFreeHandle},
    {ENFILE, Refusal::NoFreeHandle},
    {EIO, Refusal::DeviceIo},
    {ENXIO, Refusal::DeviceUnavailable},
    {ENODEV, Refusal::DeviceUnavailable},
#ifdef ENOMEDIUM
    // A drive without its disk, a reader without its card.
    {ENOMEDIUM, Refusal::DeviceNotReady},
    {EMEDIUMTYPE, Refusal::MediaError},
#endif
    // A read is also a positioning.
    {EINVAL, Refusal::BadPosition, {Operation::Read}},
    {ESPIPE, Refusal::BadPosition, {Operation::Read}},
    {EOVERFLOW, Refusal::BadPosition, {Operation::Read}},
    // File systems with a narrower name syntax (FAT and the like) refuse a
    // name they cannot store with EINVAL.
    {EINVAL, Refusal::BadName, {Operation::Open, Operation::Create}},
    {ENAMETOOLONG, Refusal::BadName},
    {EILSEQ, Refusal::BadName},
});

int open_flags(Access access) {
  switch (access) {
    case Access::ReadWrite:
      return O_RDWR;
    case Access::WriteOnly:
      return O_WRONLY;
    case Access::ReadOnly:
      return O_RDONLY;
  }
  return O_RDONLY;
}

int descriptor(FileHandle file) { return static_cast<int>(file.value); }

// Makes the call again while a signal interrupts it: FUSE and NFS give EINTR
// for any call, whatever SA_RESTART asks.
template <typename Call>
auto retried(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// An overlay copies a file of its lower layer whole into its upper layer
// when the file is opened for writing.
constexpr unsigned long OVERLAY_FILE_SYSTEM = 0x794C7630;

// Whether an open for writing would copy the file before anything is
// written; a file system that cannot be asked is taken as one that does not.
bool writing_copies(const std::string& name) {
  struct statfs info {};
  if (retried([&] { return ::statfs(name.c_str(), &info); }) != 0) return false;
  return static_cast<unsigned long>(info.f_type) == OVERLAY_FILE_SYSTEM;
}

// open() says ENOENT for a missing file and for a missing directory alike.
Refusal sort_missing(const std::string& name) {
  const auto slash = name.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  struct stat info {};
  if (retried([&] { return ::stat(directory.c_str(), &info); }) != 0 || !S_ISDIR(info.st_mode)) {
    return Refusal::PathNotFound;
  }
  return Refusal::FileNotFound;
}

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISDIR(mode)) return FileKind::Directory;
  return FileKind::Special;
}

FileKind kind_of_name(const std::string& name) {
  struct stat info {};
  return retried([&] { return ::stat(name.c_str(), &info); }) == 0 ? kind_of(info.st_mode)
                                                                   : FileKind::Unknown;
}

// The kind and identity of what was opened, from the descriptor itself. A
// refusal leaves its code in `error`.
Opened described(int fd, int& error) {
  struct stat info {};
  if (retried([&] { return ::fstat(fd, &info); }) != 0) {
    error = errno;
    ::close(fd);
    return Opened{FileHandle{}, sort_system_error(error, Operation::Open)};
  }
  const FileIdentity identity{static_cast<std::uint64_t>(info.st_dev),
                              static_cast<std::uint64_t>(info.st_ino)};
  const Opened opened{FileHandle{fd}, Refusal::None, kind_of(info.st_mode), identity};
  if (opened.kind != FileKind::Regular) return opened;
  // A file's reads and writes wait for the disk as they always do. The
  // status flags hold nothing else of ours, so no F_GETFL is needed.
  if (retried([&] { return ::fcntl(fd, F_SETFL, 0); }) == -1) {
    error = errno;
    ::close(fd);
    return Opened{FileHandle{}, sort_system_error(error, Operation::Open)};
  }
  return opened;
}

// The GNU strerror_r gives its text, the XSI one fills the buffer.
[[maybe_unused]] const char* error_text(int result, const char* buffer) {
  return result == 0 ? buffer : "";
}
[[maybe_unused]] const char* error_text(const char* result, const char*) { return result; }

// Writes the bytes until all are taken or the system refuses; `error` is
// then its code (0 when it took nothing without one). Safe in a signal
// handler.
std::size_t put_all(int fd, const char* bytes, std::size_t length, int& error) {
  std::size_t done = 0;
  error = 0;
  while (done < length) {
    const ssize_t put = ::write(fd, bytes + done, length - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) error = errno;
    break;
  }
  return done;
}

// A standard stream's write: all of the bytes, or the refusal that stopped
// them (Other when the system took none without saying why).
Transferred write_whole(int fd, const char* bytes, std::size_t length) {
  int error = 0;
  const std::size_t done = put_all(fd, bytes, length, error);
  if (done == length) return Transferred{done, Refusal::None};
  return Transferred{done, error != 0 ? sort_system_error(error, Operation::Write) : Refusal::Other};
}

// The locale as its name says, for a name the system has no data for.
bool locale_name_says_utf8() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    std::string name;
    for (const char* c = value; *c != '\0'; ++c) {
      if (*c != '-') name += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    return name.find("utf8") != std::string::npos;
  }
  return false;
}

bool set_terminal(const termios& settings) {
  for (;;) {
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &settings) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// The requests that end the process by default and that it can meet: all
// but SIGKILL and SIGSTOP, and SIGPIPE and SIGXFSZ, which this layer ignores
// to learn of them as refused writes. The real-time signals are added when
// the program runs, as only then are they numbered.
constexpr std::array ENDING_SIGNALS{
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE, SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};

bool ends_by_default(int number) {
  if (number >= SIGRTMIN && number <= SIGRTMAX) return true;
  return std::find(ENDING_SIGNALS.begin(), ENDING_SIGNALS.end(), number) != ENDING_SIGNALS.end();
}

// The requests the terminal is held against: those that end the process,
// the suspend key and a change of size.
bool held_signal(int number) {
  return ends_by_default(number) || number == SIGTSTP || number == SIGWINCH;
}

// What the signal handlers work with, the one mutable state of this layer:
// a handler can reach nothing else. It is changed only while the held
// signals are blocked, so a handler never sees it half changed.
struct TerminalHold {
  bool held = false;
  std::string give_back;
  std::string take_again;
  // By signal number.
  std::array<bool, NSIG> installed{};
  std::array<struct sigaction, NSIG> previous{};
  // The settings before and during a wait for a key, while it changes them.
  bool settings_changed = false;
  termios before{};
  termios during{};
  volatile sig_atomic_t size_changed = 0;
};

TerminalHold hold;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

sigset_t held_signal_set() {
  sigset_t set;
  ::sigemptyset(&set);
  for (int number = 1; number < NSIG; ++number) {
    if (held_signal(number)) ::sigaddset(&set, number);
  }
  return set;
}

class HeldSignalsBlocked {
 public:
  HeldSignalsBlocked() {
    const sigset_t held = held_signal_set();
    ::sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~HeldSignalsBlocked() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  HeldSignalsBlocked(const HeldSignalsBlocked&) = delete;
  HeldSignalsBlocked& operator=(const HeldSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

void give_terminal_back() {
  int ignored = 0;
  put_all(STDOUT_FILENO, hold.give_back.data(), hold.give_back.size(), ignored);
  if (hold.settings_changed) set_terminal(hold.before);
}

void set_handler(int number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = held_signal_set();
  action.sa_flags = SA_RESTART;
  ::sigaction(number, &action, nullptr);
}

// Lets the signal act as if no handler had been installed: inside the
// handler it is blocked, so it is let through before it is raised again.
void act_by_default(int number) {
  set_handler(number, SIG_DFL);
  sigset_t only;
  ::sigemptyset(&only);
  ::sigaddset(&only, number);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(number);
  ::sigprocmask(SIG_BLOCK, &only, nullptr);
}

void end_by_signal(int number) {
  give_terminal_back();
  act_by_default(number);
  // Only reached if the default action did not end the process.
  ::_exit(128 + number);
}

void stop_by_signal(int number) {
  const int saved_errno = errno;
  give_terminal_back();
  act_by_default(number);
  // Continued.
  set_handler(number, stop_by_signal);
  if (hold.settings_changed) set_terminal(hold.during);
  int ignored = 0;
  put_all(STDOUT_FILENO, hold.take_again.data(), hold.take_again.size(), ignored);
  errno = saved_errno;
}

void note_size_change(int) { hold.size_changed = 1; }

void (*handler_of(int number))(int) {
  if (number == SIGTSTP) return stop_by_signal;
  if (number == SIGWINCH) return note_size_change;
  return end_by_signal;
}

// Started to ignore it (nohup, a background job of a shell without job
// control): that was someone's decision.
bool ignored_from_start(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

void install_handlers() {
  for (int number = 1; number < NSIG; ++number) {
    const auto i = static_cast<std::size_t>(number);
    hold.installed[i] = false;
    if (!held_signal(number) || ::sigaction(number, nullptr, &hold.previous[i]) != 0) continue;
    if (ignored_from_start(hold.previous[i])) continue;
    set_handler(number, handler_of(number));
    hold.installed[i] = true;
  }
}

void restore_handlers() {
  for (int number = 1; number < NSIG; ++number) {
    const auto i = static_cast<std::size_t>(number);
    if (hold.installed[i]) ::sigaction(number, &hold.previous[i], nullptr);
    hold.installed[i] = false;
  }
}

// Process 1 of a PID namespace is ended by no request it has no handler for;
// this one ends as a shell would report it ended.
void end_as_process_one_on_requests() {
  if (::getpid() != 1) return;
  for (int number = 1; number < NSIG; ++number) {
    struct sigaction previous {};
    if (!ends_by_default(number) || ::sigaction(number, nullptr, &previous) != 0) continue;
    if (!ignored_from_start(previous)) set_handler(number, end_by_signal);
  }
}

// What the stack may still grow by below the caller, where the system says
// it: Linux puts the program's own name at the top of the stack, which the
// limit is counted from.
std::size_t room_on_stack() {
  constexpr std::size_t UNKNOWN = std::numeric_limits<std::size_t>::max();
  rlimit limit{};
  if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UNKNOWN;
#ifdef __linux__
  // The system hands the name's address as a number; addresses on the stack
  // are compared as numbers.
  // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast, performance-no-int-to-ptr)
  const std::uintptr_t name_at = ::getauxval(AT_EXECFN);
  if (name_at == 0) return UNKNOWN;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t top =
      (name_at + std::strlen(reinterpret_cast<const char*>(name_at)) + 1 + page - 1) / page * page;
  const char here = 0;
  const std::uintptr_t used = top - reinterpret_cast<std::uintptr_t>(&here);
  // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast, performance-no-int-to-ptr)
  return used < limit.rlim_cur ? static_cast<std::size_t>(limit.rlim_cur - used) : 0;
#else
  return UNKNOWN;
#endif
}

class PosixEnv final : public Env {
 public:
  PosixEnv() {
    // A closed pipe or a file-size limit must come back as a refused write.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    // A standard stream that was closed at start would be the number the
    // next open gets: the listing would then be written into soldier.dat.
    // Taken in order, the lowest free number is always the stream's own. It
    // stays closed for what is written to it: nothing written there counts
    // as shown.
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
      if (retried([&] { return ::fcntl(stream, F_GETFD); }) == -1 && errno == EBADF) {
        closed_at_start_[static_cast<std::size_t>(stream)] = true;
        static_cast<void>(retried([] { return ::open("/dev/null", O_RDWR | O_NOCTTY); }));
      }
    }
    end_as_process_one_on_requests();
  }

  std::string resolve_name(std::string_view name) override {
    if (!name.empty() && name.front() == '/') return std::string(name);
    std::array<char, PATH_MAX> directory{};
    // A directory that was removed, or whose name is too long, has no name
    // to put in front: the system still resolves the bare name against it
    // (and "/" in front would put the files in the root directory).
    if (::getcwd(directory.data(), directory.size()) == nullptr) return std::string(name);
    std::string full = directory.data();
    if (full.back() != '/') full += '/';
    full += name;
    return full;
  }

  Opened open_existing(const std::string& name, Access access) override {
    // The kind first: a FIFO is never opened, so that a program blocked at
    // its other end is not woken, to meet a closed pipe once we close it.
    struct stat info {};
    if (retried([&] { return ::stat(name.c_str(), &info); }) != 0) return refused_open(name);
    if (kind_of(info.st_mode) == FileKind::Special) {
      refused_code_ = 0;
      return Opened{FileHandle{}, Refusal::SpecialFile, FileKind::Special};
    }
    if (access == Access::ReadWrite && writing_copies(name)) {
      refused_code_ = EROFS;
      return Opened{FileHandle{}, Refusal::WriteProtected};
    }
    // O_NONBLOCK: should the name have become a FIFO since, the open does
    // not wait for its other end.
    const int fd = retried(
        [&] { return ::open(name.c_str(), open_flags(access) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); });
    if (fd >= 0) return described(fd, refused_code_);
    return refused_open(name);
  }

  std::optional<FileIdentity> identity_of(const std::string& name) override {
    struct stat info {};
    if (retried([&] { return ::stat(name.c_str(), &info); }) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
  }

  Refusal create_empty(const std::string& name) override {
    // No O_EXCL: it would refuse a dangling link instead of creating its
    // target. Without O_TRUNC an existing file stays as it is.
    const int fd = retried([&] {
      return ::open(name.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    });
    if (fd < 0) return refused(Operation::Create);
    return close(FileHandle{fd});
  }

  Transferred read_at(FileHandle file, std::int64_t position, char* destination,
                      std::size_t length) override {
    const ssize_t got = retried(
        [&] { return ::pread(descriptor(file), destination, length, static_cast<off_t>(position)); });
    if (got >= 0) return Transferred{static_cast<std::size_t>(got), Refusal::None};
    return Transferred{0, refused(Operation::Read)};
  }

  Transferred write(FileHandle file, const char* bytes, std::size_t length) override {
    const ssize_t put = retried([&] { return ::write(descriptor(file), bytes, length); });
    if (put >= 0) return Transferred{static_cast<std::size_t>(put), Refusal::None};
    return Transferred{0, refused(Operation::Write)};
  }

  Refusal truncate(FileHandle file) override {
    if (retried([&] { return ::ftruncate(descriptor(file), 0); }) == 0) return Refusal::None;
    return refused(Operation::Truncate);
  }

  Refusal close(FileHandle file) override {
    // After EINTR the descriptor is gone on Linux; retrying could close another.
    if (::close(descriptor(file)) == 0 || errno == EINTR) return Refusal::None;
    return refused(Operation::Close);
  }

  // flock, not a record lock: programs that read the file (a spreadsheet
  // takes record locks of its own) are neither stopped nor stop us. A file
  // system that cannot lock (EOPNOTSUPP), or has no lock to give (ENOLCK:
  // NFS without its lock service), leaves the file not held: a run there
  // goes on, as it must where no file can be held at all.
  Refusal hold_file(FileHandle file) override {
    if (retried([&] { return ::flock(descriptor(file), LOCK_EX | LOCK_NB); }) == 0) {
      return Refusal::None;
    }
    if (errno == EOPNOTSUPP || errno == ENOTSUP || errno == ENOSYS || errno == ENOLCK) {
      return Refusal::None;
    }
    return refused(Operation::Hold);
  }

  std::string_view refusal_reason() override {
    if (refused_code_ == 0) return {};
    return error_text(::strerror_r(refused_code_, reason_.data(), reason_.size()), reason_.data());
  }

  Transferred write_standard_output(const char* bytes, std::size_t length) override {
    if (closed_at_start_[STDOUT_FILENO]) return Transferred{0, Refusal::Other};
    return write_whole(STDOUT_FILENO, bytes, length);
  }

  Transferred write_standard_error(const char* bytes, std::size_t length) override {
    if (closed_at_start_[STDERR_FILENO]) return Transferred{0, Refusal::Other};
    return write_whole(STDERR_FILENO, bytes, length);
  }

  bool standard_output_is_terminal() override { return is_terminal(STDOUT_FILENO); }
  bool standard_input_is_terminal() override { return is_terminal(STDIN_FILENO); }

  std::size_t stack_room() override { return room_on_stack(); }

  TerminalAbilities terminal_abilities() override {
    // A terminal that names no type, or calls itself dumb, takes no control
    // sequences.
    const char* type = std::getenv("TERM");
    const bool driven = type != nullptr && *type != '\0' && std::strcmp(type, "dumb") != 0;
    return TerminalAbilities{driven, locale_is_utf8()};
  }

  TerminalSizeQuery terminal_size() override {
    winsize window{};
    if (retried([&] { return ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &window); }) != 0) return {};
    return TerminalSizeQuery{true, TerminalSize{window.ws_col, window.ws_row}};
  }

  static bool locale_is_utf8() {
    // Asks the C library, then puts its locale back: nothing else in the
    // program may change with the user's locale.
    const char* current = ::setlocale(LC_CTYPE, nullptr);
    const std::string previous = current == nullptr ? "C" : current;
    bool utf8 = false;
    if (::setlocale(LC_CTYPE, "") != nullptr) {
      const char* codeset = ::nl_langinfo(CODESET);
      utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
    } else {
      utf8 = locale_name_says_utf8();
    }
    ::setlocale(LC_CTYPE, previous.c_str());
    return utf8;
  }

  void wait_for_key_press() override {
    termios saved{};
    if (retried([&] { return ::tcgetattr(STDIN_FILENO, &saved); }) != 0) return;
    termios quiet = saved;
    // The break, quit and suspend keys are keys like any other here: a
    // signal must not leave the terminal without echo.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    quiet.c_iflag &= ~static_cast<tcflag_t>(IXON);
    quiet.c_cc[VMIN] = 1;
    quiet.c_cc[VTIME] = 0;
    note_settings_changed(saved, quiet);
    if (!set_terminal(quiet)) {
      note_settings_restored();
      return;
    }
    pause_before_key_wait();
    retried([] { return ::tcflush(STDIN_FILENO, TCIFLUSH); });
    char key = 0;
    const ssize_t got = retried([&] { return ::read(STDIN_FILENO, &key, 1); });
    if (got == 1) {
      // A key that sends several bytes (an arrow, a letter beyond ASCII) is
      // one press; the rest of it must not reach the next program.
      pollfd input{STDIN_FILENO, POLLIN, 0};
      retried([&] { return ::poll(&input, 1, 30); });
      retried([] { return ::tcflush(STDIN_FILENO, TCIFLUSH); });
    }
    set_terminal(saved);
    note_settings_restored();
  }

  void hold_terminal(std::string_view give_back, std::string_view take_again) override {
    const HeldSignalsBlocked blocked;
    hold.give_back.assign(give_back);
    hold.take_again.assign(take_again);
    if (hold.held) return;
    hold.size_changed = 0;
    install_handlers();
    hold.held = true;
  }

  void release_terminal() override {
    const HeldSignalsBlocked blocked;
    if (!hold.held) return;
    restore_handlers();
    hold.held = false;
  }

  bool terminal_size_changed() override {
    if (!hold.held || hold.size_changed == 0) return false;
    hold.size_changed = 0;
    return true;
  }

 private:
  // The refusal of a file service, its code kept for refusal_reason().
  Refusal refused(Operation operation) {
    refused_code_ = errno;
    return sort_system_error(refused_code_, operation);
  }

  // The refusal of an open, or of the look at its name before it.
  Opened refused_open(const std::string& name) {
    const int code = errno;
    refused_code_ = code;
    if (code == ENOENT) return Opened{FileHandle{}, sort_missing(name)};
    Opened refused{FileHandle{}, sort_system_error(code, Operation::Open)};
    // A FIFO that nobody reads refuses a writer, a socket every opener; a
    // directory refuses a writer.
    if (code == ENXIO || code == EISDIR) refused.kind = kind_of_name(name);
    return refused;
  }

  static bool is_terminal(int fd) {
    for (;;) {
      if (::isatty(fd) == 1) return true;
      if (errno != EINTR) return false;
    }
  }

  // A signal that ends or stops the process during the wait puts the
  // settings back first.
  static void note_settings_changed(const termios& before, const termios& during) {
    const HeldSignalsBlocked blocked;
    hold.before = before;
    hold.during = during;
    hold.settings_changed = true;
  }
  static void note_settings_restored() {
    const HeldSignalsBlocked blocked;
    hold.settings_changed = false;
  }

  std::array<bool, 3> closed_at_start_{};
  int refused_code_ = 0;
  std::array<char, 256> reason_{};
};

}  // namespace

Refusal sort_system_error(int code, Operation operation) {
  return sort_by_table<int>(ERROR_TABLE, code, operation);
}

Env& system_env() {
  static PosixEnv env;
  return env;
}

}  // namespace musters::platform
