// Every kind of refusal, met by every operation of a channel, ends in the
// failure number of the channels' failure table. Each cell is reached through
// the channel operations on the in-memory system, so a refusal wired to the
// wrong operation's number shows here.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "runtime/channels.h"
#include "support/fake_env.h"
#include "support/print_rig.h"

namespace musters {
namespace {

using platform::Operation;
using platform::Refusal;
using testing::failure_of;
using testing::FakeEnv;
using testing::TEST_SITE;

struct Row {
  Refusal refusal;
  // open Record, open Output, create Record, create Output, read, write, close
  std::array<FailureNumber, 7> expected;
};

// A creation answers like the open of its mode, except that a full
// directory is "Too many files" in both; a read stores nothing, so it is
// never "Disk full"; only a read is positioned.
constexpr std::array ROWS{
    Row{Refusal::AccessDenied, {75, 75, 75, 75, 75, 75, 75}},
    Row{Refusal::LockViolation, {70, 70, 70, 70, 70, 70, 70}},
    Row{Refusal::WriteProtected, {70, 70, 70, 70, 70, 70, 70}},
    Row{Refusal::PathNotFound, {76, 76, 76, 76, 75, 75, 75}},
    Row{Refusal::FileNotFound, {53, 53, 75, 67, 75, 75, 75}},
    Row{Refusal::NoFreeHandle, {75, 67, 75, 67, 75, 75, 75}},
    Row{Refusal::DirectoryFull, {75, 67, 67, 67, 75, 75, 75}},
    Row{Refusal::DiskFull, {75, 67, 75, 67, 75, 61, 61}},
    Row{Refusal::DeviceNotReady, {71, 71, 71, 71, 71, 71, 71}},
    Row{Refusal::MediaError, {72, 72, 72, 72, 72, 72, 72}},
    Row{Refusal::DeviceFault, {25, 25, 25, 25, 25, 25, 25}},
    Row{Refusal::DeviceUnavailable, {68, 68, 68, 68, 68, 68, 68}},
    Row{Refusal::DeviceIo, {57, 57, 57, 57, 57, 57, 57}},
    Row{Refusal::BadName, {64, 64, 64, 64, 75, 75, 75}},
    Row{Refusal::BadPosition, {75, 67, 75, 67, 63, 75, 75}},
    // Only ordinary files take a channel.
    Row{Refusal::SpecialFile, {54, 54, 54, 54, 75, 75, 75}},
    Row{Refusal::Other, {75, 67, 75, 67, 75, 75, 75}},
};

// One operation of a channel on a fresh system, with `refusal` injected
// into the system call it makes; the failure it ends with.
using Attempt = std::function<std::optional<FailureNumber>(Refusal)>;

std::optional<FailureNumber> open_refused(ChannelMode mode, Operation refused, Refusal refusal) {
  FakeEnv env;
  ChannelTable table(env);
  // A file that exists is opened; a missing one is created first.
  if (refused == Operation::Open && refusal != Refusal::FileNotFound) env.put_file("file", "x");
  env.fail_every(refused, "file", refusal);
  return failure_of([&] { table.open_channel("file", 1, mode, TEST_SITE); });
}

std::optional<FailureNumber> read_refused(Refusal refusal) {
  FakeEnv env;
  ChannelTable table(env);
  env.put_file("file", std::string(100, 'r'));
  table.open_channel("file", 1, ChannelMode::Record, TEST_SITE);
  env.fail_every(Operation::Read, "file", refusal);
  std::array<char, 68> area{};
  return failure_of([&] { table.read_record(1, area.data(), 68, TEST_SITE); });
}

// The emptying at the first transfer, the write of a block, or the close.
std::optional<FailureNumber> output_refused(Operation refused, Refusal refusal) {
  FakeEnv env;
  ChannelTable table(env);
  env.put_file("file", "old");
  table.open_channel("file", 2, ChannelMode::Output, TEST_SITE);
  table.write_bytes(2, "new", TEST_SITE);
  env.fail_every(refused, "file", refusal);
  return failure_of([&] { table.close_channels({2}, TEST_SITE); });
}

std::string refusal_name(Refusal refusal) { return std::to_string(static_cast<int>(refusal)); }

TEST(RefusalTable, EveryRefusalInEveryOperation) {
  const std::array<std::pair<const char*, std::vector<Attempt>>, 7> columns{{
      {"open Record",
       {[](Refusal r) { return open_refused(ChannelMode::Record, Operation::Open, r); }}},
      {"open Output",
       {[](Refusal r) { return open_refused(ChannelMode::Output, Operation::Open, r); }}},
      {"create Record",
       {[](Refusal r) { return open_refused(ChannelMode::Record, Operation::Create, r); }}},
      {"create Output",
       {[](Refusal r) { return open_refused(ChannelMode::Output, Operation::Create, r); }}},
      {"read", {read_refused}},
      {"write",
       {[](Refusal r) { return output_refused(Operation::Truncate, r); },
        [](Refusal r) { return output_refused(Operation::Write, r); }}},
      {"close", {[](Refusal r) { return output_refused(Operation::Close, r); }}},
  }};
  for (const Row& row : ROWS) {
    for (std::size_t column = 0; column < columns.size(); ++column) {
      for (const Attempt& attempt : columns[column].second) {
        EXPECT_EQ(attempt(row.refusal), row.expected[column])
            << columns[column].first << ", refusal " << refusal_name(row.refusal);
      }
    }
  }
}

TEST(RefusalTable, CoversEveryRefusal) {
  // The rows above are in the order of the enumeration, None excluded.
  for (std::size_t k = 0; k < ROWS.size(); ++k) {
    EXPECT_EQ(static_cast<std::size_t>(ROWS[k].refusal), k + 1);
  }
  EXPECT_EQ(ROWS.back().refusal, Refusal::Other);
}

}  // namespace
}  // namespace musters
