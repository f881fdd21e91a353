// The POSIX sorting of errno values into refusals.
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "platform/platform.h"
#include "support/fake_env.h"

namespace musters {
namespace {

using platform::Operation;
using platform::Refusal;
using platform::sort_system_error;
using testing::refusal_name;

// One errno value met during one operation, and the refusal it must become.
struct SortCase {
  int code;
  // Only for the failure message: errno numbers differ between systems, so the bare number would
  // tell a reader little.
  const char* code_name;
  Operation operation;
  Refusal expected;
};

// The operation is half of the question. EINVAL, for one, is a bad name when opening or creating,
// a bad position when reading, and nothing in particular when writing, so a change that sorts by
// code alone fails here.
TEST(SystemErrorSorting, EachCodeMeansWhatTheOperationMakesOfIt) {
  // Codes that share a meaning stand side by side, such as EACCES and EPERM, or ENOSPC and EDQUOT,
  // so that none is sorted apart from its neighbour by accident. The media codes are not in every
  // system's errno.h, and the guard on ENOMEDIUM covers EMEDIUMTYPE too. The last rows hold codes
  // that must fall through to Other, EPIPE on a write among them.
  const std::vector<SortCase> cases = {
      {EACCES, "EACCES", Operation::Open, Refusal::AccessDenied},
      {EPERM, "EPERM", Operation::Open, Refusal::AccessDenied},
      {EACCES, "EACCES", Operation::Create, Refusal::AccessDenied},
      {EPERM, "EPERM", Operation::Truncate, Refusal::AccessDenied},
      {EISDIR, "EISDIR", Operation::Open, Refusal::AccessDenied},
      {EROFS, "EROFS", Operation::Open, Refusal::WriteProtected},
      {EROFS, "EROFS", Operation::Create, Refusal::WriteProtected},
      {ETXTBSY, "ETXTBSY", Operation::Open, Refusal::LockViolation},
      {EBUSY, "EBUSY", Operation::Open, Refusal::LockViolation},
      {EAGAIN, "EAGAIN", Operation::Read, Refusal::LockViolation},
      {EAGAIN, "EAGAIN", Operation::Write, Refusal::LockViolation},
      // A missing name is the file when opening, the directory when creating.
      {ENOENT, "ENOENT", Operation::Open, Refusal::FileNotFound},
      {ENOENT, "ENOENT", Operation::Create, Refusal::PathNotFound},
      {ENOTDIR, "ENOTDIR", Operation::Open, Refusal::PathNotFound},
      {ENOTDIR, "ENOTDIR", Operation::Create, Refusal::PathNotFound},
      {EMFILE, "EMFILE", Operation::Open, Refusal::NoFreeHandle},
      {ENFILE, "ENFILE", Operation::Open, Refusal::NoFreeHandle},
      {EMFILE, "EMFILE", Operation::Create, Refusal::NoFreeHandle},
      // No space: for a new name the directory, for bytes the disk.
      {ENOSPC, "ENOSPC", Operation::Create, Refusal::DirectoryFull},
      {EDQUOT, "EDQUOT", Operation::Create, Refusal::DirectoryFull},
      {ENOSPC, "ENOSPC", Operation::Write, Refusal::DiskFull},
      {EDQUOT, "EDQUOT", Operation::Write, Refusal::DiskFull},
      {EFBIG, "EFBIG", Operation::Write, Refusal::DiskFull},
      {ENOSPC, "ENOSPC", Operation::Close, Refusal::DiskFull},
      {EDQUOT, "EDQUOT", Operation::Close, Refusal::DiskFull},
      {EIO, "EIO", Operation::Read, Refusal::DeviceIo},
      {EIO, "EIO", Operation::Write, Refusal::DeviceIo},
      {EIO, "EIO", Operation::Close, Refusal::DeviceIo},
      {ENXIO, "ENXIO", Operation::Open, Refusal::DeviceUnavailable},
      {ENODEV, "ENODEV", Operation::Open, Refusal::DeviceUnavailable},
#ifdef ENOMEDIUM
      {ENOMEDIUM, "ENOMEDIUM", Operation::Open, Refusal::DeviceNotReady},
      {ENOMEDIUM, "ENOMEDIUM", Operation::Read, Refusal::DeviceNotReady},
      {EMEDIUMTYPE, "EMEDIUMTYPE", Operation::Open, Refusal::MediaError},
#endif
      {ENAMETOOLONG, "ENAMETOOLONG", Operation::Open, Refusal::BadName},
      {ENAMETOOLONG, "ENAMETOOLONG", Operation::Create, Refusal::BadName},
      {EINVAL, "EINVAL", Operation::Open, Refusal::BadName},
      {EINVAL, "EINVAL", Operation::Create, Refusal::BadName},
      // A read is also a positioning.
      {EINVAL, "EINVAL", Operation::Read, Refusal::BadPosition},
      {EOVERFLOW, "EOVERFLOW", Operation::Read, Refusal::BadPosition},
      {ESPIPE, "ESPIPE", Operation::Read, Refusal::BadPosition},
      {EINVAL, "EINVAL", Operation::Write, Refusal::Other},
      {EBADF, "EBADF", Operation::Write, Refusal::Other},
      {EPIPE, "EPIPE", Operation::Write, Refusal::Other},
      {ENOMEM, "ENOMEM", Operation::Open, Refusal::Other},
  };
  // Expectations, not assertions, so that one wrong row does not hide the rows after it.
  for (const SortCase& c : cases) {
    // Compared by name so that a mismatch prints the two refusals in words. This relies on
    // refusal_name giving each refusal a name of its own: two that shared one would pass for each
    // other. The operation is printed as its number in the enum.
    EXPECT_STREQ(refusal_name(sort_system_error(c.code, c.operation)), refusal_name(c.expected))
        << c.code_name << " in operation " << static_cast<int>(c.operation);
  }
}

}  // namespace
}  // namespace musters
