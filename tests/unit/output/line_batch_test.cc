// Lines composed together and handed over at once must be indistinguishable
// from the same lines printed one statement at a time: the same bytes, the
// same system writes, the same failure at the same site.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "output/print.h"
#include "runtime/failure.h"
#include "support/fake_env.h"
#include "support/print_rig.h"

namespace musters {
namespace {

using platform::Operation;
using platform::Refusal;
using testing::FakeEnv;
using testing::PrintRig;
using testing::TEST_SITE;

// Gives each line a site of its own, so that a failure's site tells which line met it.
constexpr CallSite site_of_line(std::size_t line) {
  return CallSite{0x2000, static_cast<std::uint16_t>(line)};
}

// Lines of the lengths a report block has, with an empty one among them.
std::vector<std::string> sample_lines() {
  // Each line repeats a letter of its own, from a for the first to n for the last, so a lost or
  // swapped line shows in the file. With a CR LF after each, the 14 lines make 326 bytes.
  std::vector<std::string> lines;
  for (const std::size_t length :
       {32u, 18u, 12u, 8u, 23u, 51u, 22u, 0u, 23u, 21u, 22u, 22u, 22u, 22u}) {
    std::string line(length, static_cast<char>('a' + lines.size()));
    lines.push_back(line);
  }
  return lines;
}

// Everything the two ways of printing are compared on. The failure stays empty when the run gets
// through, closing included.
struct Outcome {
  std::optional<Failure> failure;
  std::string file;
  std::vector<std::size_t> writes;  // the length of every system write, in order
};

// `prefill` bytes are already in the channel; then `blocks` copies of the lines
// go out, batched or statement by statement; a fault may be injected.
Outcome run(bool batched, std::size_t prefill, int blocks,
            const std::optional<FakeEnv::Fault>& fault = std::nullopt) {
  PrintRig rig;
  rig.env.put_file("soldier.txt", "old contents");
  rig.open("soldier.txt", 2, ChannelMode::Output);
  rig.channels.write_bytes(2, std::string(prefill, '.'), TEST_SITE);
  // Injected only after the opening and the prefill, so neither of them can meet the fault.
  if (fault) rig.env.inject(*fault);
  const std::vector<std::string> lines = sample_lines();
  Outcome outcome;
  try {
    for (int block = 0; block < blocks; ++block) {
      if (batched) {
        std::string joined;
        std::vector<std::uint16_t> ends;
        std::vector<CallSite> sites;
        for (std::size_t i = 0; i < lines.size(); ++i) {
          joined += lines[i] + "\r\n";
          // Each end is the running length with the CR LF counted: 34, 54, 68 and so on up to 326.
          // The empty line still moves it by 2.
          ends.push_back(static_cast<std::uint16_t>(joined.size()));
          sites.push_back(site_of_line(i));
        }
        rig.printer.print_statements(2, joined, ends, sites);
      } else {
        for (std::size_t i = 0; i < lines.size(); ++i) {
          // The channel is selected anew for every line, which gives each one its own site as the
          // reference for the batch.
          rig.printer.select_channel(2, site_of_line(i));
          rig.printer.print_line(lines[i]);
        }
      }
    }
    // Closing stays inside the try because bytes still held back go out here, and a failure at
    // that point belongs to the outcome too.
    rig.channels.close_all_channels(TEST_SITE);
  } catch (const Failure& failure) {
    outcome.failure = failure;
    // The statement cut short by the failure is dropped before the channels are closed again.
    rig.printer.abandon_statement();
    try {
      // A second failure while closing is swallowed, so the outcome keeps the first one.
      rig.channels.close_all_channels(TEST_SITE);
    } catch (const Failure&) {
    }
  }
  outcome.file = rig.env.file("soldier.txt");
  for (const FakeEnv::Call& call : rig.env.call_log()) {
    // Only writes are compared; other calls in the log, such as truncation, are passed over.
    if (call.operation == Operation::Write) outcome.writes.push_back(call.length);
  }
  return outcome;
}

void expect_same(const Outcome& batched, const Outcome& one_by_one, const std::string& what) {
  EXPECT_EQ(batched.file, one_by_one.file) << what;
  EXPECT_EQ(batched.writes, one_by_one.writes) << what;
  // Stops here if just one side failed; otherwise the lines below would read a failure that does
  // not exist.
  ASSERT_EQ(batched.failure.has_value(), one_by_one.failure.has_value()) << what;
  if (batched.failure) {
    EXPECT_EQ(batched.failure->number, one_by_one.failure->number) << what;
    EXPECT_EQ(batched.failure->site, one_by_one.failure->site) << what;
  }
}

TEST(LineBatch, SameBytesAndWritesWhereverTheBufferStands) {
  // Runs from an empty buffer to two bytes past a full one, so the buffer's edge falls at every
  // possible place in the lines, between a CR and its LF as well.
  for (std::size_t prefill = 0; prefill < OUTPUT_BUFFER_SIZE + 3; ++prefill) {
    expect_same(run(true, prefill, 3), run(false, prefill, 3), "prefill " + std::to_string(prefill));
  }
  // Sanity of the comparison itself: three blocks after the prefill, nothing
  // of the old contents.
  const Outcome plain = run(true, 0, 3);
  // Two runs wrong in the same way would still agree, so the 3 * 326 = 978 bytes are also built
  // without the printer.
  std::string expected;
  for (int block = 0; block < 3; ++block) {
    for (const std::string& line : sample_lines()) expected += line + "\r\n";
  }
  EXPECT_EQ(plain.file, expected);
}

TEST(LineBatch, AFailedFlushIsRaisedAtTheSiteOfTheLineThatMetIt) {
  struct Case {
    const char* what;
    FakeEnv::Fault fault;
  };
  const Case cases[] = {
      {"second write refused", {Operation::Write, {}, 2, Refusal::AccessDenied, std::nullopt}},
      {"first write refused", {Operation::Write, {}, 1, Refusal::LockViolation, std::nullopt}},
      {"disk full on the third write", {Operation::Write, {}, 3, Refusal::None, std::size_t{100}}},
      {"emptying refused", {Operation::Truncate, {}, 1, Refusal::DeviceIo, std::nullopt}},
  };
  for (const Case& c : cases) {
    // Different prefills make the failing write fall on different lines, and with it the site that
    // both ways must report.
    for (const std::size_t prefill : {0u, 1u, 200u, 480u, 511u, 512u}) {
      const std::string what = std::string(c.what) + ", prefill " + std::to_string(prefill);
      const Outcome batched = run(true, prefill, 4, c.fault);
      // Without this a fault that never struck would leave two clean runs, which match and prove
      // nothing.
      ASSERT_TRUE(batched.failure.has_value()) << what;
      expect_same(batched, run(false, prefill, 4, c.fault), what);
    }
  }
}

TEST(LineBatch, ChannelThatCannotTakeTheLinesFailsAtTheFirstLine) {
  PrintRig rig;
  rig.env.put_file("soldier.dat", "");
  rig.open("soldier.dat", 1, ChannelMode::Record);
  const std::array<std::uint16_t, 2> ends{3, 6};
  // Two different sites, so that blaming the second line would be noticed.
  const std::array<CallSite, 2> sites{site_of_line(7), site_of_line(8)};
  struct Case {
    std::int16_t channel;
    FailureNumber error;
  };
  // Channel 1 is open, but in record mode; channel 2 was not opened in this rig. Each has its own
  // error number.
  for (const Case c : {Case{1, error::BAD_FILE_MODE}, Case{2, error::BAD_FILE_NAME_OR_NUMBER}}) {
    try {
      rig.printer.print_statements(c.channel, "ab\r\ncd\r\n", ends, sites);
      // Reached only when nothing was thrown, which would otherwise pass unnoticed.
      ADD_FAILURE() << "channel " << c.channel << " took the lines";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.number, c.error) << c.channel;
      EXPECT_EQ(failure.site, sites[0]) << c.channel;
    }
  }
}

}  // namespace
}  // namespace musters
