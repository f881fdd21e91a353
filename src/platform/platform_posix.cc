// POSIX implementation of the platform layer.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <string>

#include "platform/platform.h"

namespace musters::platform {
namespace {

struct ErrorRow {
  int code;
  Refusal refusal;
};

// How the system's error codes are sorted. Codes that depend on the
// operation (no space, a missing name) are settled in sort_system_error.
constexpr std::array kErrorTable{
    ErrorRow{EACCES, Refusal::AccessDenied},
    ErrorRow{EPERM, Refusal::AccessDenied},
    ErrorRow{EISDIR, Refusal::AccessDenied},
    ErrorRow{EROFS, Refusal::WriteProtected},
    ErrorRow{ETXTBSY, Refusal::LockViolation},
    ErrorRow{EBUSY, Refusal::LockViolation},
    ErrorRow{EAGAIN, Refusal::LockViolation},
    ErrorRow{ENOTDIR, Refusal::PathNotFound},
    ErrorRow{ELOOP, Refusal::PathNotFound},
    ErrorRow{EMFILE, Refusal::NoFreeHandle},
    ErrorRow{ENFILE, Refusal::NoFreeHandle},
    ErrorRow{EFBIG, Refusal::DiskFull},
    ErrorRow{EIO, Refusal::DeviceIo},
    ErrorRow{ENXIO, Refusal::DeviceUnavailable},
    ErrorRow{ENODEV, Refusal::DeviceUnavailable},
    ErrorRow{ENAMETOOLONG, Refusal::BadName},
    ErrorRow{EILSEQ, Refusal::BadName},
};

Refusal last_error(Operation operation) { return sort_system_error(errno, operation); }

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

// open() says ENOENT for a missing file and for a missing directory alike.
Refusal sort_missing(const std::string& name) {
  const auto slash = name.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return Refusal::PathNotFound;
  }
  return Refusal::FileNotFound;
}

class PosixEnv final : public Env {
 public:
  PosixEnv() {
    // A closed pipe or a file-size limit must come back as a refused write.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
  }

  std::string resolve_name(std::string_view name) override {
    if (!name.empty() && name.front() == '/') return std::string(name);
    std::string full;
    std::array<char, PATH_MAX> directory{};
    if (::getcwd(directory.data(), directory.size()) != nullptr) full = directory.data();
    if (full.empty() || full.back() != '/') full += '/';
    full += name;
    return full;
  }

  Opened open_existing(const std::string& name, Access access) override {
    for (;;) {
      const int fd = ::open(name.c_str(), open_flags(access) | O_CLOEXEC | O_NOCTTY);
      if (fd >= 0) return Opened{FileHandle{fd}, Refusal::None};
      if (errno == EINTR) continue;
      if (errno == ENOENT) return Opened{FileHandle{}, sort_missing(name)};
      return Opened{FileHandle{}, last_error(Operation::Open)};
    }
  }

  Refusal create_empty(const std::string& name) override {
    for (;;) {
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
      if (fd >= 0) return ::close(fd) == 0 ? Refusal::None : last_error(Operation::Close);
      if (errno == EINTR) continue;
      // Someone else made it in between: it exists now, which is all we want.
      if (errno == EEXIST) return Refusal::None;
      return last_error(Operation::Create);
    }
  }

  Transferred read_at(FileHandle file, std::int64_t position, char* destination,
                      std::size_t length) override {
    for (;;) {
      const ssize_t got = ::pread(descriptor(file), destination, length, static_cast<off_t>(position));
      if (got >= 0) return Transferred{static_cast<std::size_t>(got), Refusal::None};
      if (errno == EINTR) continue;
      return Transferred{0, last_error(Operation::Read)};
    }
  }

  Transferred write(FileHandle file, const char* bytes, std::size_t length) override {
    for (;;) {
      const ssize_t put = ::write(descriptor(file), bytes, length);
      if (put >= 0) return Transferred{static_cast<std::size_t>(put), Refusal::None};
      if (errno == EINTR) continue;
      return Transferred{0, last_error(Operation::Write)};
    }
  }

  Refusal truncate(FileHandle file) override {
    for (;;) {
      if (::ftruncate(descriptor(file), 0) == 0) return Refusal::None;
      if (errno == EINTR) continue;
      return last_error(Operation::Truncate);
    }
  }

  Refusal close(FileHandle file) override {
    // After EINTR the descriptor is gone on Linux; retrying could close another.
    if (::close(descriptor(file)) == 0 || errno == EINTR) return Refusal::None;
    return last_error(Operation::Close);
  }

  Transferred write_standard_output(const char* bytes, std::size_t length) override {
    std::size_t done = 0;
    while (done < length) {
      const ssize_t put = ::write(STDOUT_FILENO, bytes + done, length - done);
      if (put > 0) {
        done += static_cast<std::size_t>(put);
        continue;
      }
      if (put < 0 && errno == EINTR) continue;
      return Transferred{done, put < 0 ? last_error(Operation::Write) : Refusal::Other};
    }
    return Transferred{done, Refusal::None};
  }

  bool standard_output_is_terminal() override { return ::isatty(STDOUT_FILENO) == 1; }
  bool standard_input_is_terminal() override { return ::isatty(STDIN_FILENO) == 1; }
};

}  // namespace

Refusal sort_system_error(int code, Operation operation) {
  if (code == ENOSPC || code == EDQUOT) {
    return operation == Operation::Create ? Refusal::DirectoryFull : Refusal::DiskFull;
  }
  if (code == ENOENT) {
    return operation == Operation::Open ? Refusal::FileNotFound : Refusal::PathNotFound;
  }
  if (operation == Operation::Read && (code == EINVAL || code == ESPIPE || code == EOVERFLOW)) {
    return Refusal::BadPosition;
  }
  for (const ErrorRow& row : kErrorTable) {
    if (row.code == code) return row.refusal;
  }
  return Refusal::Other;
}

Env& system_env() {
  static PosixEnv env;
  return env;
}

}  // namespace musters::platform
