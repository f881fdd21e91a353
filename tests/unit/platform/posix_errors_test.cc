// What each errno means to the user: the codes each system call of the file
// services can give, sorted as the POSIX layer sorts them, met by the
// channel operation that makes the call, and the failure the user is shown.
// A code sorted for the wrong operation (no space taken for a full
// directory in a write, a missing name for a missing directory in the open
// after a creation) ends in the wrong failure here.
#include <gtest/gtest.h>

#include <cerrno>
#include <span>
#include <vector>

#include "platform/platform.h"
#include "support/refusal_rig.h"

namespace musters {
namespace {

using testing::Doing;
using CodeCase = testing::CodeCase<int>;
using testing::CREATES;
using testing::OPENS;
using testing::OUTPUT_OPENS;
using testing::RECORD_OPENS;

// Opens of a file that is there: at once, or after it was created.
const std::vector<Doing> OPENS_AGAIN = {Doing::OpenRecord, Doing::OpenOutput, Doing::ReopenRecord,
                                        Doing::ReopenOutput};
const std::vector<Doing> WRITES = {Doing::Empty, Doing::Write, Doing::CloseOutput};

// clang-format off
const CodeCase CASES[] = {
    // open(2), and open(2) with O_CREAT for a missing file.
    {EACCES, "EACCES", OPENS, error::PATH_FILE_ACCESS_ERROR},
    {EPERM, "EPERM", {Doing::OpenRecord, Doing::OpenOutput}, error::PATH_FILE_ACCESS_ERROR},
    {EISDIR, "EISDIR", {Doing::OpenOutput, Doing::CreateOutput}, error::PATH_FILE_ACCESS_ERROR},
    {EROFS, "EROFS", {Doing::OpenRecord, Doing::OpenOutput, Doing::CreateOutput},
     error::PERMISSION_DENIED},
    {ETXTBSY, "ETXTBSY", {Doing::OpenRecord, Doing::OpenOutput}, error::PERMISSION_DENIED},
    {EBUSY, "EBUSY", {Doing::OpenRecord, Doing::OpenOutput}, error::PERMISSION_DENIED},
    {EWOULDBLOCK, "EWOULDBLOCK", {Doing::OpenRecord, Doing::OpenOutput}, error::PERMISSION_DENIED},
    // The open after the creation finds it gone; a creation that finds a
    // name missing (a dangling link into a missing directory) misses the
    // directory.
    {ENOENT, "ENOENT", {Doing::ReopenRecord, Doing::ReopenOutput}, error::FILE_NOT_FOUND},
    {ENOENT, "ENOENT", CREATES, error::PATH_NOT_FOUND},
    {ENOTDIR, "ENOTDIR", OPENS_AGAIN, error::PATH_NOT_FOUND},
    {ENOTDIR, "ENOTDIR", CREATES, error::PATH_NOT_FOUND},
    {ELOOP, "ELOOP", OPENS_AGAIN, error::PATH_NOT_FOUND},
    {EMFILE, "EMFILE", RECORD_OPENS, error::PATH_FILE_ACCESS_ERROR},
    {EMFILE, "EMFILE", OUTPUT_OPENS, error::TOO_MANY_FILES},
    {ENFILE, "ENFILE", RECORD_OPENS, error::PATH_FILE_ACCESS_ERROR},
    {ENFILE, "ENFILE", OUTPUT_OPENS, error::TOO_MANY_FILES},
    // No room for a new name is a full directory, in either mode.
    {ENOSPC, "ENOSPC", CREATES, error::TOO_MANY_FILES},
    {EDQUOT, "EDQUOT", CREATES, error::TOO_MANY_FILES},
    {ENAMETOOLONG, "ENAMETOOLONG", OPENS, error::BAD_FILE_NAME},
    {EINVAL, "EINVAL", OPENS, error::BAD_FILE_NAME},
    {EILSEQ, "EILSEQ", {Doing::OpenOutput, Doing::CreateOutput}, error::BAD_FILE_NAME},
    {ENXIO, "ENXIO", {Doing::OpenRecord, Doing::OpenOutput}, error::DEVICE_UNAVAILABLE},
    {ENODEV, "ENODEV", {Doing::OpenRecord, Doing::OpenOutput}, error::DEVICE_UNAVAILABLE},
#ifdef ENOMEDIUM
    {ENOMEDIUM, "ENOMEDIUM", {Doing::OpenRecord, Doing::OpenOutput, Doing::Read},
     error::DISK_NOT_READY},
    {EMEDIUMTYPE, "EMEDIUMTYPE", {Doing::OpenRecord, Doing::OpenOutput}, error::DISK_MEDIA_ERROR},
#endif
    {ENOMEM, "ENOMEM", RECORD_OPENS, error::PATH_FILE_ACCESS_ERROR},
    {ENOMEM, "ENOMEM", OUTPUT_OPENS, error::TOO_MANY_FILES},
    // flock(2): held by another run; unable to hold it otherwise.
    {EWOULDBLOCK, "EWOULDBLOCK", {Doing::HoldOutput}, error::PERMISSION_DENIED},
    {ENOLCK, "ENOLCK", {Doing::HoldOutput}, error::TOO_MANY_FILES},
    {EINVAL, "EINVAL", {Doing::HoldOutput}, error::TOO_MANY_FILES},
    {EBADF, "EBADF", {Doing::HoldOutput}, error::TOO_MANY_FILES},
    // pread(2): a read is also a positioning.
    {EINVAL, "EINVAL", {Doing::Read}, error::BAD_RECORD_NUMBER},
    {EOVERFLOW, "EOVERFLOW", {Doing::Read}, error::BAD_RECORD_NUMBER},
    {ESPIPE, "ESPIPE", {Doing::Read}, error::BAD_RECORD_NUMBER},
    {EAGAIN, "EAGAIN", {Doing::Read}, error::PERMISSION_DENIED},
    {EIO, "EIO", {Doing::Read}, error::DEVICE_IO_ERROR},
    {EISDIR, "EISDIR", {Doing::Read}, error::PATH_FILE_ACCESS_ERROR},
    {EBADF, "EBADF", {Doing::Read}, error::PATH_FILE_ACCESS_ERROR},
    // ftruncate(2), write(2) and close(2) of an output: no room for bytes
    // is a full disk.
    {ENOSPC, "ENOSPC", {Doing::Write, Doing::CloseOutput}, error::DISK_FULL},
    {EDQUOT, "EDQUOT", {Doing::Write, Doing::CloseOutput}, error::DISK_FULL},
    {EFBIG, "EFBIG", {Doing::Write}, error::DISK_FULL},
    {EIO, "EIO", testing::TRANSFERS, error::DEVICE_IO_ERROR},
    {EAGAIN, "EAGAIN", {Doing::Write}, error::PERMISSION_DENIED},
    {EROFS, "EROFS", {Doing::Empty}, error::PERMISSION_DENIED},
    {ETXTBSY, "ETXTBSY", {Doing::Empty}, error::PERMISSION_DENIED},
    {EPERM, "EPERM", {Doing::Empty, Doing::Write}, error::PATH_FILE_ACCESS_ERROR},
    {EINVAL, "EINVAL", WRITES, error::PATH_FILE_ACCESS_ERROR},
    {EBADF, "EBADF", testing::TRANSFERS, error::PATH_FILE_ACCESS_ERROR},
    {EPIPE, "EPIPE", {Doing::Write}, error::PATH_FILE_ACCESS_ERROR},
};
// clang-format on

TEST(SystemErrorSorting, EachCodeEndsInTheFailureOfTheOperationThatMetIt) {
  testing::expect_each_code(std::span<const CodeCase>(CASES));
}

}  // namespace
}  // namespace musters
