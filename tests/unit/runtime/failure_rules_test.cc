// The failure rules (runtime/failure_rules.h), each stated here as a
// situation: what the system answers an operation of a channel, call after
// call, and the failure the operation ends with, or the accesses a roster's
// open asks for; and the location of each place of call. Played through the channel operations on the
// in-memory system, so a rule changed in the table, a refusal wired to the wrong operation's rule, an
// access lowered where it must not be (or not lowered where it must), or a refusal read at the wrong
// try shows here. This is the one place where the tests state the rules; the others take them from
// the table.
#include "runtime/failure_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runtime/channels.h"
#include "support/refusal_name.h"
#include "support/refusal_rig.h"
#include "support/report_line.h"

namespace musters {
namespace {

using platform::Access;
using platform::Refusal;
using testing::ANY;
using testing::Doing;
using testing::doing_name;
using testing::OPENS;
using testing::play;
using testing::Played;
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

const std::vector<Doing> TRANSFERS_AND_READ = {Doing::Read, Doing::Empty, Doing::Write,
                                               Doing::CloseRecord, Doing::CloseOutput};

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
    {"a Record open without room to write, nor to read", {Doing::OpenRecord},
     {Refusal::DiskFull, Refusal::DiskFull, Refusal::DiskFull}, error::PATH_FILE_ACCESS_ERROR},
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
    {"an Output open without room", {Doing::OpenOutput}, {Refusal::DiskFull},
     error::TOO_MANY_FILES},
    // What the name says, in either mode.
    {"the directory part of the name does not exist", OPENS, {Refusal::PathNotFound},
     error::PATH_NOT_FOUND},
    {"a name the system cannot take", OPENS, {Refusal::BadName}, error::BAD_FILE_NAME},
    // Only ordinary files take a channel: a FIFO, a device or a socket.
    {"a file that is not an ordinary file", OPENS, {Refusal::SpecialFile}, error::BAD_FILE_MODE},
    // A missing file is created, then opened as an existing one.
    {"a missing file, the directory can take no further entry",
     {Doing::CreateRecord, Doing::CreateOutput}, {Refusal::DirectoryFull}, error::TOO_MANY_FILES},
    {"a missing file whose creation is refused for access",
     {Doing::CreateRecord, Doing::CreateOutput}, {ACCESS}, error::PATH_FILE_ACCESS_ERROR},
    {"a missing file whose creation is refused with a lock violation",
     {Doing::CreateRecord, Doing::CreateOutput}, {LOCK}, error::PERMISSION_DENIED},
    {"a missing file on a write-protected medium", {Doing::CreateRecord, Doing::CreateOutput},
     {PROTECTED}, error::PERMISSION_DENIED},
    {"a missing roster, no free handle to create it", {Doing::CreateRecord},
     {Refusal::NoFreeHandle}, error::PATH_FILE_ACCESS_ERROR},
    {"a missing output, no free handle to create it", {Doing::CreateOutput},
     {Refusal::NoFreeHandle}, error::TOO_MANY_FILES},
    {"a missing roster whose creation is refused otherwise", {Doing::CreateRecord},
     {Refusal::Other}, error::PATH_FILE_ACCESS_ERROR},
    {"a missing output whose creation is refused otherwise", {Doing::CreateOutput},
     {Refusal::Other}, error::TOO_MANY_FILES},
    {"a file created, then not found when opened again",
     {Doing::ReopenRecord, Doing::ReopenOutput}, {Refusal::FileNotFound}, error::FILE_NOT_FOUND},
    // A refusal that an operation cannot mean there is "refused otherwise".
    {"a roster refused as no open or creation can be",
     {Doing::OpenRecord, Doing::CreateRecord},
     {Refusal::BadPosition}, error::PATH_FILE_ACCESS_ERROR},
    {"an output refused as no open or creation can be",
     {Doing::OpenOutput, Doing::CreateOutput}, {Refusal::BadPosition}, error::TOO_MANY_FILES},
    {"a roster's creation refused as missing, which only an open can be", {Doing::CreateRecord},
     {Refusal::FileNotFound}, error::PATH_FILE_ACCESS_ERROR},
    {"an output's creation refused as missing, which only an open can be", {Doing::CreateOutput},
     {Refusal::FileNotFound}, error::TOO_MANY_FILES},
    {"a roster's creation refused for want of room for bytes", {Doing::CreateRecord},
     {Refusal::DiskFull}, error::PATH_FILE_ACCESS_ERROR},
    {"an output's creation refused for want of room for bytes", {Doing::CreateOutput},
     {Refusal::DiskFull}, error::TOO_MANY_FILES},
    {"a roster's open refused for a full directory, which only a creation can be",
     {Doing::OpenRecord}, {Refusal::DirectoryFull}, error::PATH_FILE_ACCESS_ERROR},
    {"an output's open refused for a full directory, which only a creation can be",
     {Doing::OpenOutput}, {Refusal::DirectoryFull}, error::TOO_MANY_FILES},
    {"a transfer refused as only an open or a creation can be", TRANSFERS_AND_READ,
     {Refusal::PathNotFound}, error::PATH_FILE_ACCESS_ERROR},
    {"a transfer refused for a name", TRANSFERS_AND_READ, {Refusal::BadName},
     error::PATH_FILE_ACCESS_ERROR},
    {"a transfer refused for the kind of file", TRANSFERS_AND_READ, {Refusal::SpecialFile},
     error::PATH_FILE_ACCESS_ERROR},
    {"a transfer refused as only a creation can be", TRANSFERS_AND_READ,
     {Refusal::DirectoryFull}, error::PATH_FILE_ACCESS_ERROR},
    {"a transfer without a free handle", TRANSFERS_AND_READ, {Refusal::NoFreeHandle},
     error::PATH_FILE_ACCESS_ERROR},
    // An output file is held from its open.
    {"an output file another run holds", {Doing::HoldOutput}, {LOCK}, error::PERMISSION_DENIED},
    {"an output file that cannot be held otherwise", {Doing::HoldOutput}, {Refusal::Other},
     error::TOO_MANY_FILES},
    // A record read is positioned, and stores nothing.
    {"a read that cannot be positioned", {Doing::Read}, {Refusal::BadPosition},
     error::BAD_RECORD_NUMBER},
    {"a read refused with a lock violation", {Doing::Read}, {LOCK}, error::PERMISSION_DENIED},
    {"a read refused for access", {Doing::Read}, {ACCESS}, error::PATH_FILE_ACCESS_ERROR},
    {"a read on a write-protected medium", {Doing::Read}, {PROTECTED}, error::PERMISSION_DENIED},
    {"a read refused for want of room", {Doing::Read}, {Refusal::DiskFull},
     error::PATH_FILE_ACCESS_ERROR},
    {"a read refused otherwise", {Doing::Read}, {Refusal::Other}, error::PATH_FILE_ACCESS_ERROR},
    {"a file gone from under its channel", TRANSFERS_AND_READ, {Refusal::FileNotFound},
     error::PATH_FILE_ACCESS_ERROR},
    // Emptying, writing a block and closing.
    {"no room for the bytes", {Doing::Empty, Doing::Write, Doing::CloseRecord, Doing::CloseOutput},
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
  for (const Refusal answer : answers) {
    text += std::string(text.empty() ? "" : ", ") + refusal_name(answer);
  }
  return text;
}

bool opens(Doing doing) {
  const ChannelStep step = testing::step_of(doing);
  return step == ChannelStep::OpenRecord || step == ChannelStep::OpenOutput ||
         step == ChannelStep::CreateRecord || step == ChannelStep::CreateOutput;
}

// What a file holds after an open of it failed: the open never changes an
// existing file, and a missing one is there, empty, once it was created.
std::optional<std::string> file_after_failed_open(Doing doing) {
  switch (doing) {
    case Doing::CreateRecord:
    case Doing::CreateOutput:
      return std::nullopt;
    case Doing::ReopenRecord:
    case Doing::ReopenOutput:
      return std::string();
    default:
      return std::string(100, 'r');
  }
}

TEST(FailureRules, EachSituationEndsInTheFailureItsRuleGives) {
  for (const Situation& s : SITUATIONS) {
    for (const Doing doing : s.in) {
      SCOPED_TRACE(std::string(s.rule) + ": " + doing_name(doing) + " answered " +
                   answers_text(s.answers));
      const Played played = play(doing, s.answers);
      EXPECT_EQ(played.failure, s.failure);
      if (!opens(doing)) continue;
      // A refused open leaves nothing behind: no channel, no handle, the
      // file as it was.
      EXPECT_EQ(played.bound, !s.failure.has_value());
      EXPECT_EQ(played.open_handles, s.failure ? 0u : 1u);
      if (s.failure) {
        EXPECT_EQ(played.file, file_after_failed_open(doing));
      }
    }
  }
}

// Every rule of the table has its situation above: a row or a column added
// to the table without one fails here.
TEST(FailureRules, EveryRuleOfTheTableIsStatedAsASituation) {
  std::set<std::pair<Refusal, ChannelStep>> played;
  for (const Situation& s : SITUATIONS) {
    if (!s.failure) continue;
    for (const Doing doing : s.in) {
      const std::optional<Refusal> refusal = play(doing, s.answers).last_answered;
      ASSERT_TRUE(refusal.has_value()) << s.rule << ": " << doing_name(doing);
      played.insert({*refusal, testing::step_of(doing)});
    }
  }
  for (const FailureRule& rule : FAILURE_RULES) {
    if (rule.refusal == Refusal::None) continue;
    for (std::size_t step = 0; step < CHANNEL_STEPS; ++step) {
      EXPECT_TRUE(played.contains({rule.refusal, static_cast<ChannelStep>(step)}))
          << refusal_name(rule.refusal) << " in step " << step;
    }
  }
}

constexpr Access READ_WRITE = Access::ReadWrite;
constexpr Access WRITE_ONLY = Access::WriteOnly;
constexpr Access READ_ONLY = Access::ReadOnly;

struct AccessCase {
  Doing doing;
  std::vector<Refusal> answers;
  std::vector<Access> asked;
};

TEST(FailureRules, ARecordOpenAsksLessAccessAfterARefusedAccessOnly) {
  const AccessCase cases[] = {
      {Doing::OpenRecord, {ACCESS}, {READ_WRITE, WRITE_ONLY}},
      {Doing::OpenRecord, {ACCESS, ACCESS}, {READ_WRITE, WRITE_ONLY, READ_ONLY}},
      {Doing::OpenRecord, {ACCESS, ACCESS, ACCESS}, {READ_WRITE, WRITE_ONLY, READ_ONLY}},
      {Doing::OpenRecord, {LOCK, LOCK}, {READ_WRITE, WRITE_ONLY, READ_ONLY}},
      {Doing::OpenRecord, {LOCK, LOCK, LOCK}, {READ_WRITE, WRITE_ONLY, READ_ONLY}},
      {Doing::OpenRecord,
       {Refusal::DiskFull, Refusal::DiskFull},
       {READ_WRITE, WRITE_ONLY, READ_ONLY}},
      // Writing only is not worth asking of a medium that refuses writing.
      {Doing::OpenRecord, {PROTECTED}, {READ_WRITE, READ_ONLY}},
      {Doing::OpenRecord, {PROTECTED, PROTECTED}, {READ_WRITE, READ_ONLY}},
      // Lowered once the open after the creation is refused.
      {Doing::ReopenRecord, {ACCESS, ACCESS}, {READ_WRITE, READ_WRITE, WRITE_ONLY, READ_ONLY}},
      // An Output open asks for writing only, once.
      {Doing::OpenOutput, {ACCESS}, {WRITE_ONLY}},
      {Doing::OpenOutput, {LOCK}, {WRITE_ONLY}},
      {Doing::OpenOutput, {PROTECTED}, {WRITE_ONLY}},
      {Doing::OpenOutput, {Refusal::DiskFull}, {WRITE_ONLY}},
  };
  for (const AccessCase& c : cases) {
    EXPECT_EQ(play(c.doing, c.answers).accesses, c.asked)
        << doing_name(c.doing) << " answered " << answers_text(c.answers);
  }
  // Every other refusal counts at once, in either mode; a missing file is
  // created and asked for again with the same access.
  const std::set<Refusal> lowering = {ACCESS, LOCK, PROTECTED, Refusal::DiskFull};
  for (const FailureRule& rule : FAILURE_RULES) {
    if (rule.refusal == Refusal::None || lowering.contains(rule.refusal)) continue;
    const std::size_t tries = rule.refusal == Refusal::FileNotFound ? 2 : 1;
    EXPECT_EQ(play(Doing::OpenRecord, {rule.refusal}).accesses,
              std::vector<Access>(tries, READ_WRITE))
        << refusal_name(rule.refusal);
    EXPECT_EQ(play(Doing::OpenOutput, {rule.refusal}).accesses,
              std::vector<Access>(tries, WRITE_ONLY))
        << refusal_name(rule.refusal);
  }
}

// The locations a user reads in the reports (and in the manual).
TEST(FailureRules, EachPlaceOfCallHasItsOwnLocation) {
  struct Named {
    CallSite site;
    const char* location;
  };
  const Named named[] = {
      {site::OPEN_ROSTER, "1000:0010"},      {site::OPEN_REPORT, "1000:0020"},
      {site::OPEN_EXPORT, "1000:0030"},      {site::END_OF_ROSTER, "1000:0050"},
      {site::READ_RECORD, "1000:0060"},      {site::CLOSE_ROSTER, "1000:0110"},
      {site::CLOSE_REPORT, "1000:0120"},     {site::CLOSE_EXPORT, "1000:0130"},
      {site::END_PROGRAM, "1000:0200"},      {site::report_line(1), "1100:0110"},
      {site::report_line(7), "1100:0170"},   {site::report_line(16), "1100:0200"},
      {site::EXPORT_HEADER, "1200:0010"},    {site::EXPORT_ROW, "1200:0040"},
      {site::FAILURE_CLEAN_UP, "1300:0010"}, {site::OUT_OF_MEMORY, "1300:0020"},
  };
  std::set<std::string> locations;
  for (const Named& n : named) {
    EXPECT_EQ(testing::location_text(n.site), n.location);
    locations.insert(testing::location_text(n.site));
  }
  // Every line of a report block has one of its own, 1100:0100 + 10n.
  for (std::uint16_t line = 1; line <= 16; ++line) {
    locations.insert(testing::location_text(site::report_line(line)));
  }
  EXPECT_EQ(locations.size(), std::size(named) - 3 + 16) << "two places of call share a location";
}

}  // namespace
}  // namespace musters
