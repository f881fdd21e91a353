// The channels' failure rules, each as a situation: what the system answers
// an operation of a channel, call after call, and the failure the operation
// ends with. Played through the channel operations on the in-memory system,
// so a refusal wired to the wrong operation's number, an access lowered
// where it must not be (or not lowered where it must), or a refusal read
// at the wrong try shows here.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "runtime/channels.h"
#include "support/fake_env.h"
#include "support/refusal_rig.h"

namespace musters {
namespace {

using platform::Operation;
using platform::Refusal;
using testing::ANY;
using testing::Doing;
using testing::doing_name;
using testing::OPENS;
using testing::play;
using testing::refusal_name;
using testing::TRANSFERS;

struct Situation {
  const char* rule;
  std::vector<Doing> in;
  std::vector<Refusal> answers;
  std::optional<FailureNumber> failure;  // none: the operation succeeds
};

constexpr Refusal ACCESS = Refusal::AccessDenied;
constexpr Refusal LOCK = Refusal::LockViolation;
constexpr Refusal PROTECTED = Refusal::WriteProtected;

// clang-format off
const Situation SITUATIONS[] = {
    // A Record open asks again with less access: read and write, write only,
    // read only. The refusal of the last try decides.
    {"a Record open refused for access at every level", {Doing::OpenRecord, Doing::ReopenRecord},
     {ACCESS, ACCESS, ACCESS}, error::PATH_FILE_ACCESS_ERROR},
    {"a Record open refused for access, then every lower access refused too, with a lock "
     "violation", {Doing::OpenRecord, Doing::ReopenRecord}, {ACCESS, LOCK, LOCK},
     error::PERMISSION_DENIED},
    {"a Record open locked at read and write and at write only, then refused read only for access",
     {Doing::OpenRecord}, {LOCK, LOCK, ACCESS}, error::PATH_FILE_ACCESS_ERROR},
    {"a Record open on a write-protected medium at every level", {Doing::OpenRecord},
     {PROTECTED, PROTECTED, PROTECTED}, error::PERMISSION_DENIED},
    // Writing only can never serve a read: granted it, a roster is refused
    // as the access that lowered it was.
    {"a Record open refused read and write, granted write only",
     {Doing::OpenRecord, Doing::ReopenRecord}, {ACCESS}, error::PATH_FILE_ACCESS_ERROR},
    {"a Record open locked at read and write, granted write only", {Doing::OpenRecord}, {LOCK},
     error::PERMISSION_DENIED},
    {"a Record open refused read and write and write only, granted read only",
     {Doing::OpenRecord, Doing::ReopenRecord}, {ACCESS, ACCESS}, std::nullopt},
    // A write-protected medium refuses writing only as surely: read only next.
    {"a Record open on a write-protected medium, granted read only", {Doing::OpenRecord},
     {PROTECTED}, std::nullopt},
    // An open for writing may need room to copy the file first (an overlay's
    // upper layer); one for reading never does.
    {"a Record open without room to write, granted read only", {Doing::OpenRecord},
     {Refusal::DiskFull, Refusal::DiskFull}, std::nullopt},
    // Anything but refused access counts at once: a second try would succeed.
    {"a Record open without a free handle", {Doing::OpenRecord}, {Refusal::NoFreeHandle},
     error::PATH_FILE_ACCESS_ERROR},
    {"a Record open refused otherwise", {Doing::OpenRecord}, {Refusal::Other},
     error::PATH_FILE_ACCESS_ERROR},
    // An Output open asks for write only, once.
    {"an Output open refused for access", {Doing::OpenOutput, Doing::ReopenOutput}, {ACCESS},
     error::PATH_FILE_ACCESS_ERROR},
    {"an Output open refused with a lock violation", {Doing::OpenOutput}, {LOCK},
     error::PERMISSION_DENIED},
    {"an Output open on a write-protected medium", {Doing::OpenOutput}, {PROTECTED},
     error::PERMISSION_DENIED},
    {"an Output open without a free handle", {Doing::OpenOutput}, {Refusal::NoFreeHandle},
     error::TOO_MANY_FILES},
    {"an Output open refused otherwise", {Doing::OpenOutput}, {Refusal::Other},
     error::TOO_MANY_FILES},
    // What the name says, in either mode.
    {"the directory part of the name does not exist", OPENS, {Refusal::PathNotFound},
     error::PATH_NOT_FOUND},
    {"a name the system cannot take", OPENS, {Refusal::BadName}, error::BAD_FILE_NAME},
    // A missing file is created, then opened as an existing one.
    {"a missing file, the directory can take no further entry",
     {Doing::CreateRecord, Doing::CreateOutput}, {Refusal::DirectoryFull}, error::TOO_MANY_FILES},
    {"a missing file whose creation is refused for access",
     {Doing::CreateRecord, Doing::CreateOutput}, {ACCESS}, error::PATH_FILE_ACCESS_ERROR},
    {"a missing file on a write-protected medium", {Doing::CreateRecord, Doing::CreateOutput},
     {PROTECTED}, error::PERMISSION_DENIED},
    {"a missing roster whose creation is refused otherwise", {Doing::CreateRecord},
     {Refusal::NoFreeHandle}, error::PATH_FILE_ACCESS_ERROR},
    {"a missing output whose creation is refused otherwise", {Doing::CreateOutput},
     {Refusal::NoFreeHandle}, error::TOO_MANY_FILES},
    {"a file created, then not found when opened again",
     {Doing::ReopenRecord, Doing::ReopenOutput}, {Refusal::FileNotFound}, error::FILE_NOT_FOUND},
    // An output file is held from its open.
    {"an output file another run holds", {Doing::HoldOutput}, {LOCK}, error::PERMISSION_DENIED},
    {"an output file that cannot be held otherwise", {Doing::HoldOutput}, {Refusal::Other},
     error::TOO_MANY_FILES},
    // A record read is positioned, and stores nothing.
    {"a read that cannot be positioned", {Doing::Read}, {Refusal::BadPosition},
     error::BAD_RECORD_NUMBER},
    {"a read refused with a lock violation", {Doing::Read}, {LOCK}, error::PERMISSION_DENIED},
    {"a read refused for access", {Doing::Read}, {ACCESS}, error::PATH_FILE_ACCESS_ERROR},
    {"a read refused for want of room", {Doing::Read}, {Refusal::DiskFull},
     error::PATH_FILE_ACCESS_ERROR},
    {"a read refused otherwise", {Doing::Read}, {Refusal::Other}, error::PATH_FILE_ACCESS_ERROR},
    {"a file gone from under its channel", {Doing::Read, Doing::Write, Doing::CloseOutput},
     {Refusal::FileNotFound}, error::PATH_FILE_ACCESS_ERROR},
    // Emptying, writing a block and closing.
    {"no room for the bytes", {Doing::Write, Doing::CloseRecord, Doing::CloseOutput},
     {Refusal::DiskFull}, error::DISK_FULL},
    {"a transfer or close refused with a lock violation", TRANSFERS, {LOCK},
     error::PERMISSION_DENIED},
    {"a transfer or close on a write-protected medium", TRANSFERS, {PROTECTED},
     error::PERMISSION_DENIED},
    {"a transfer or close refused for access", TRANSFERS, {ACCESS}, error::PATH_FILE_ACCESS_ERROR},
    {"a transfer or close refused otherwise", TRANSFERS, {Refusal::Other},
     error::PATH_FILE_ACCESS_ERROR},
    {"a transfer that cannot be positioned", TRANSFERS, {Refusal::BadPosition},
     error::PATH_FILE_ACCESS_ERROR},
    // The storage device, in any operation.
    {"the storage device not ready", ANY, {Refusal::DeviceNotReady}, error::DISK_NOT_READY},
    {"a medium the device cannot read", ANY, {Refusal::MediaError}, error::DISK_MEDIA_ERROR},
    {"a write fault of the device", ANY, {Refusal::DeviceFault}, error::DEVICE_FAULT},
    {"a storage unit that does not exist", ANY, {Refusal::DeviceUnavailable},
     error::DEVICE_UNAVAILABLE},
    {"any other failure of the device", ANY, {Refusal::DeviceIo}, error::DEVICE_IO_ERROR},
};
// clang-format on

std::string answers_text(const std::vector<Refusal>& answers) {
  std::string text;
  for (const Refusal answer : answers)
    text += std::string(text.empty() ? "" : ", ") + refusal_name(answer);
  return text;
}

TEST(RefusalTable, EachSituationEndsInTheFailureItsRuleGives) {
  for (const Situation& s : SITUATIONS) {
    for (const Doing doing : s.in) {
      EXPECT_EQ(play(doing, s.answers), s.failure)
          << s.rule << ": " << doing_name(doing) << " answered " << answers_text(s.answers);
    }
  }
}

}  // namespace
}  // namespace musters
