// What each errno means: the codes each system call of the file services
// can give, sorted as the POSIX layer sorts them for that call. A code
// sorted for the wrong call (no space taken for a full directory in a
// write, a missing name for a missing directory in the open after a
// creation) shows here; what each refusal then ends in is the failure
// rules' (tests/unit/runtime/failure_rules_test.cc).
#include <gtest/gtest.h>

#include <cerrno>
#include <span>

#include "platform/platform.h"
#include "support/code_sorting.h"

namespace musters {
namespace {

using platform::Refusal;
using CodeCase = testing::CodeCase<int>;

using namespace testing::calls;

// clang-format off
const CodeCase CASES[] = {
    // open(2), and open(2) with O_CREAT for a missing file.
    {EACCES, "EACCES", {OPEN, CREATE}, Refusal::AccessDenied},
    {EPERM, "EPERM", {OPEN}, Refusal::AccessDenied},
    {EISDIR, "EISDIR", {OPEN, CREATE}, Refusal::AccessDenied},
    {EROFS, "EROFS", {OPEN, CREATE}, Refusal::WriteProtected},
    {ETXTBSY, "ETXTBSY", {OPEN}, Refusal::LockViolation},
    {EBUSY, "EBUSY", {OPEN}, Refusal::LockViolation},
    {EWOULDBLOCK, "EWOULDBLOCK", {OPEN}, Refusal::LockViolation},
    // The open after the creation finds it gone; a creation that finds a
    // name missing (a dangling link into a missing directory) misses the
    // directory.
    {ENOENT, "ENOENT", {OPEN}, Refusal::FileNotFound},
    {ENOENT, "ENOENT", {CREATE}, Refusal::PathNotFound},
    {ENOTDIR, "ENOTDIR", {OPEN, CREATE}, Refusal::PathNotFound},
    {ELOOP, "ELOOP", {OPEN}, Refusal::PathNotFound},
    {EMFILE, "EMFILE", {OPEN, CREATE}, Refusal::NoFreeHandle},
    {ENFILE, "ENFILE", {OPEN, CREATE}, Refusal::NoFreeHandle},
    // No room for a new name is a full directory.
    {ENOSPC, "ENOSPC", {CREATE}, Refusal::DirectoryFull},
    {EDQUOT, "EDQUOT", {CREATE}, Refusal::DirectoryFull},
    {ENAMETOOLONG, "ENAMETOOLONG", {OPEN, CREATE}, Refusal::BadName},
    {EINVAL, "EINVAL", {OPEN, CREATE}, Refusal::BadName},
    {EILSEQ, "EILSEQ", {OPEN, CREATE}, Refusal::BadName},
    {ENXIO, "ENXIO", {OPEN}, Refusal::DeviceUnavailable},
    {ENODEV, "ENODEV", {OPEN}, Refusal::DeviceUnavailable},
#ifdef ENOMEDIUM
    {ENOMEDIUM, "ENOMEDIUM", {OPEN, READ}, Refusal::DeviceNotReady},
    {EMEDIUMTYPE, "EMEDIUMTYPE", {OPEN}, Refusal::MediaError},
#endif
    {ENOMEM, "ENOMEM", {OPEN, CREATE}, Refusal::Other},
    // flock(2): held by another run; unable to hold it otherwise.
    {EWOULDBLOCK, "EWOULDBLOCK", {HOLD}, Refusal::LockViolation},
    {ENOLCK, "ENOLCK", {HOLD}, Refusal::Other},
    {EINVAL, "EINVAL", {HOLD}, Refusal::Other},
    {EBADF, "EBADF", {HOLD}, Refusal::Other},
    // pread(2): a read is also a positioning.
    {EINVAL, "EINVAL", {READ}, Refusal::BadPosition},
    {EOVERFLOW, "EOVERFLOW", {READ}, Refusal::BadPosition},
    {ESPIPE, "ESPIPE", {READ}, Refusal::BadPosition},
    {EAGAIN, "EAGAIN", {READ}, Refusal::LockViolation},
    {EIO, "EIO", {READ}, Refusal::DeviceIo},
    {EISDIR, "EISDIR", {READ}, Refusal::AccessDenied},
    {EBADF, "EBADF", {READ}, Refusal::Other},
    // ftruncate(2), write(2) and close(2) of an output: no room for bytes
    // is a full disk.
    {ENOSPC, "ENOSPC", {WRITE, CLOSE}, Refusal::DiskFull},
    {EDQUOT, "EDQUOT", {WRITE, CLOSE}, Refusal::DiskFull},
    {EFBIG, "EFBIG", {WRITE}, Refusal::DiskFull},
    {EIO, "EIO", {TRUNCATE, WRITE, CLOSE}, Refusal::DeviceIo},
    {EAGAIN, "EAGAIN", {WRITE}, Refusal::LockViolation},
    {EROFS, "EROFS", {TRUNCATE}, Refusal::WriteProtected},
    {ETXTBSY, "ETXTBSY", {TRUNCATE}, Refusal::LockViolation},
    {EPERM, "EPERM", {TRUNCATE, WRITE}, Refusal::AccessDenied},
    {EINVAL, "EINVAL", {TRUNCATE, WRITE, CLOSE}, Refusal::Other},
    {EBADF, "EBADF", {TRUNCATE, WRITE, CLOSE}, Refusal::Other},
    {EPIPE, "EPIPE", {WRITE}, Refusal::Other},
};
// clang-format on

TEST(SystemErrorSorting, EachCodeMeansTheRefusalOfTheCallThatGaveIt) {
  testing::expect_each_code(std::span<const CodeCase>(CASES));
}

}  // namespace
}  // namespace musters
