#include "runtime/channels.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "runtime/failure_rules.h"
#include "support/fake_env.h"
#include "support/print_rig.h"
#include "support/refusal_name.h"

namespace musters {
namespace {

using platform::Access;
using platform::Operation;
using platform::Refusal;
using testing::failure_of;
using testing::FakeEnv;
using testing::raised_by;
using testing::refusal_name;
using testing::TEST_SITE;

class Channels : public ::testing::Test {
 protected:
  void open(std::string_view name, std::int16_t number, ChannelMode mode) {
    table_.open_channel(name, number, mode, TEST_SITE);
  }
  std::optional<FailureNumber> open_fails(std::string_view name, std::int16_t number,
                                          ChannelMode mode) {
    return failure_of([&] { open(name, number, mode); });
  }
  void write(std::int16_t number, std::string_view bytes) {
    table_.write_bytes(number, bytes, TEST_SITE);
  }
  void close(std::int16_t number) { table_.close_channels({number}, TEST_SITE); }
  std::string read(std::int16_t number, std::uint16_t length) {
    std::string area(length, '\x77');
    table_.read_record(number, area.data(), length, TEST_SITE);
    return area;
  }
  std::int16_t at_end(std::int16_t number) { return table_.at_end_of_data(number, TEST_SITE); }
  std::vector<Access> open_accesses() const {
    std::vector<Access> accesses;
    for (const FakeEnv::Call& call : env_.call_log()) {
      if (call.operation == Operation::Open) accesses.push_back(call.access);
    }
    return accesses;
  }

  FakeEnv env_;
  ChannelTable table_{env_};
};

std::string counting_bytes(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 7 + 1);
  return bytes;
}

// --- Reading records ---------------------------------------------------------

TEST_F(Channels, ReadsByTheEndOfDataTable) {
  struct Case {
    std::size_t size;
    int full_reads;
    std::size_t last_obtained;  // by the read that comes up short
  };
  for (const Case c : {Case{0, 0, 0}, Case{136, 2, 0}, Case{100, 1, 32}, Case{68, 1, 0}}) {
    FakeEnv env;
    ChannelTable table(env);
    const std::string data = counting_bytes(c.size);
    env.put_file("soldier.dat", data);
    table.open_channel("soldier.dat", 1, ChannelMode::Record, TEST_SITE);
    std::size_t at = 0;
    for (int i = 0; i <= c.full_reads; ++i) {
      ASSERT_EQ(table.at_end_of_data(1, TEST_SITE), 0) << "size " << c.size << " read " << i;
      std::string area(68, '\x77');
      table.read_record(1, area.data(), 68, TEST_SITE);
      const std::size_t obtained = i < c.full_reads ? 68 : c.last_obtained;
      std::string expected = data.substr(at, obtained) + std::string(68 - obtained, '\0');
      ASSERT_EQ(area, expected) << "size " << c.size << " read " << i;
      // Each read is one request at the position the previous ones reached.
      const FakeEnv::Call& call = env.call_log().back();
      EXPECT_EQ(call.operation, Operation::Read);
      EXPECT_EQ(call.position, static_cast<std::int64_t>(at));
      EXPECT_EQ(call.length, 68u);
      at += obtained;
    }
    EXPECT_EQ(table.at_end_of_data(1, TEST_SITE), -1) << "size " << c.size;
    EXPECT_EQ(env.calls(Operation::Read), c.full_reads + 1);
    // A further read starts where the data ended: the position counts bytes obtained.
    std::string area(68, '\x77');
    table.read_record(1, area.data(), 68, TEST_SITE);
    EXPECT_EQ(env.call_log().back().position, static_cast<std::int64_t>(c.size));
    EXPECT_EQ(area, std::string(68, '\0'));
    table.close_channels({1}, TEST_SITE);
    EXPECT_EQ(env.file("soldier.dat"), data);
    EXPECT_EQ(env.calls(Operation::Write) + env.calls(Operation::Truncate), 0);
  }
}

TEST_F(Channels, MissingRecordFileIsCreatedEmpty) {
  open("soldier.dat", 1, ChannelMode::Record);
  EXPECT_TRUE(env_.has_file("soldier.dat"));
  EXPECT_EQ(env_.file("soldier.dat"), "");
  EXPECT_EQ(env_.calls(Operation::Create), 1);
  EXPECT_EQ(at_end(1), 0);
  EXPECT_EQ(read(1, 68), std::string(68, '\0'));
  EXPECT_EQ(at_end(1), -1);
}

TEST_F(Channels, ReadOnlyRecordFileIsOpenedReadOnlyAndRead) {
  env_.put_file("soldier.dat", "0123456789", /*read_only=*/true);
  open("soldier.dat", 1, ChannelMode::Record);
  EXPECT_EQ(open_accesses().back(), Access::ReadOnly);
  EXPECT_EQ(read(1, 4), "0123");
  EXPECT_EQ(read(1, 8), std::string("456789\0\0", 8));
  close(1);
  EXPECT_EQ(env_.file("soldier.dat"), "0123456789");
}

// Writing only could never serve a read: the roster is refused at its open,
// before any output is, and the handle goes back.
TEST_F(Channels, ARosterGrantedWritingOnlyIsRefusedAtItsOpen) {
  env_.put_file("soldier.dat", "x");
  env_.fail_nth(Operation::Open, 1, Refusal::AccessDenied);
  const Failure failure = raised_by([&] { open("soldier.dat", 1, ChannelMode::Record); });
  EXPECT_EQ(failure.number, failure_of(Refusal::AccessDenied, ChannelStep::OpenRecord));
  EXPECT_EQ(failure.explanation.view(),
            "soldier.dat: cannot open for reading: it may be written but not read");
  EXPECT_EQ(open_accesses().back(), Access::WriteOnly);
  EXPECT_FALSE(table_.is_open(1));
  EXPECT_EQ(env_.open_handles(), 0u);
}

TEST_F(Channels, WrongChannelForReadOrEndTest) {
  open("soldier.txt", 2, ChannelMode::Output);
  std::string area(68, '\0');
  struct Case {
    std::int16_t number;
    FailureNumber error;
  };
  for (const Case c : {Case{2, 54}, Case{1, 52}, Case{0, 52}, Case{256, 52}, Case{-1, 52}}) {
    EXPECT_EQ(failure_of([&] { table_.read_record(c.number, area.data(), 68, TEST_SITE); }), c.error)
        << c.number;
    EXPECT_EQ(failure_of([&] { table_.at_end_of_data(c.number, TEST_SITE); }), c.error) << c.number;
  }
  EXPECT_EQ(env_.calls(Operation::Read), 0);
}

// --- Output ------------------------------------------------------------------

TEST_F(Channels, OutputReachesTheFileInBlocksOf512AndAtClose) {
  struct Case {
    std::size_t total;
    std::vector<std::size_t> writes_before_close;
  };
  const Case cases[] = {{511, {}}, {512, {}}, {513, {512}}, {1024, {512}}, {1025, {512, 512}}};
  for (const Case& c : cases) {
    FakeEnv env;
    ChannelTable table(env);
    table.open_channel("soldier.txt", 2, ChannelMode::Output, TEST_SITE);
    const std::string bytes = counting_bytes(c.total);
    std::size_t flushed = 0;
    for (std::size_t i = 0; i < c.total; ++i) {
      table.write_bytes(2, bytes.substr(i, 1), TEST_SITE);
      // A block goes out when the byte after it is handed over, not before.
      const std::size_t expected = i / 512 * 512;
      if (expected != flushed) {
        flushed = expected;
        ASSERT_EQ(env.file("soldier.txt"), bytes.substr(0, flushed)) << c.total << " at " << i;
      }
      ASSERT_EQ(env.file("soldier.txt").size(), flushed) << c.total << " at " << i;
    }
    std::vector<std::size_t> lengths;
    for (const FakeEnv::Call& call : env.call_log()) {
      if (call.operation == Operation::Write) lengths.push_back(call.length);
    }
    EXPECT_EQ(lengths, c.writes_before_close) << c.total;
    table.close_channels({2}, TEST_SITE);
    EXPECT_EQ(env.file("soldier.txt"), bytes) << c.total;
    EXPECT_EQ(env.calls(Operation::Write), static_cast<int>(c.writes_before_close.size()) + 1);
    EXPECT_EQ(env.call_log().back().operation, Operation::Close);
  }
}

TEST_F(Channels, OneLargeHandOverIsStillCutInto512ByteWrites) {
  open("soldier.cdf", 3, ChannelMode::Output);
  const std::string bytes = counting_bytes(1300);
  write(3, bytes);
  EXPECT_EQ(env_.file("soldier.cdf"), bytes.substr(0, 1024));
  close(3);
  EXPECT_EQ(env_.file("soldier.cdf"), bytes);
  EXPECT_EQ(env_.calls(Operation::Write), 3);
}

TEST_F(Channels, StaleFileIsEmptiedAtTheFirstTransferOnly) {
  env_.put_file("soldier.txt", std::string(10000, 'S'));
  open("soldier.txt", 2, ChannelMode::Output);
  // Opened unchanged; still unchanged with bytes only in the buffer.
  EXPECT_EQ(env_.file("soldier.txt"), std::string(10000, 'S'));
  write(2, std::string(131, 'n'));
  EXPECT_EQ(env_.calls(Operation::Truncate), 0);
  close(2);
  EXPECT_EQ(env_.file("soldier.txt"), std::string(131, 'n'));
  EXPECT_EQ(env_.calls(Operation::Truncate), 1);

  // With several transfers the emptying comes once, before the first write.
  env_.put_file("soldier.cdf", std::string(10000, 'S'));
  open("soldier.cdf", 3, ChannelMode::Output);
  write(3, std::string(1500, 'm'));
  close(3);
  EXPECT_EQ(env_.file("soldier.cdf"), std::string(1500, 'm'));
  std::vector<Operation> on_cdf;
  for (const FakeEnv::Call& call : env_.call_log()) {
    if (call.name == "/roster/soldier.cdf" &&
        (call.operation == Operation::Truncate || call.operation == Operation::Write)) {
      on_cdf.push_back(call.operation);
    }
  }
  EXPECT_EQ(on_cdf, (std::vector<Operation>{Operation::Truncate, Operation::Write, Operation::Write,
                                            Operation::Write}));
}

TEST_F(Channels, OutputClosedWithNothingWrittenLeavesAnEmptyFile) {
  env_.put_file("soldier.txt", "old contents");
  open("soldier.txt", 2, ChannelMode::Output);
  open("soldier.cdf", 3, ChannelMode::Output);
  close(2);
  close(3);
  EXPECT_EQ(env_.file("soldier.txt"), "");
  EXPECT_TRUE(env_.has_file("soldier.cdf"));
  EXPECT_EQ(env_.file("soldier.cdf"), "");
  EXPECT_EQ(env_.calls(Operation::Write), 0);
}

TEST_F(Channels, WritingToARecordChannelFails) {
  env_.put_file("soldier.dat", "data");
  open("soldier.dat", 1, ChannelMode::Record);
  EXPECT_EQ(failure_of([&] { write(1, "x"); }), error::BAD_FILE_MODE);
  EXPECT_EQ(failure_of([&] { write(5, "x"); }), error::BAD_FILE_NAME_OR_NUMBER);
  close(1);
  EXPECT_EQ(env_.file("soldier.dat"), "data");
}

// --- Closing -----------------------------------------------------------------

TEST_F(Channels, ClosingUnboundNumbersDoesNothing) {
  open("soldier.txt", 2, ChannelMode::Output);
  write(2, "abc");
  const std::size_t calls_before = env_.call_log().size();
  table_.close_channels({7, 0, -3, 256, 1}, TEST_SITE);
  EXPECT_EQ(env_.call_log().size(), calls_before);
  EXPECT_TRUE(table_.is_open(2));
  close(2);
  close(2);
  EXPECT_FALSE(table_.is_open(2));
  EXPECT_EQ(env_.file("soldier.txt"), "abc");
  EXPECT_EQ(env_.calls(Operation::Close), 1);
  EXPECT_EQ(env_.open_handles(), 0u);
}

TEST_F(Channels, CloseAllFlushesEveryChannelInNumberOrder) {
  env_.put_file("soldier.dat", "d");
  open("soldier.cdf", 3, ChannelMode::Output);
  open("soldier.dat", 1, ChannelMode::Record);
  open("soldier.txt", 2, ChannelMode::Output);
  write(3, "three");
  write(2, "two");
  table_.close_channels(ALL_CHANNELS, TEST_SITE);
  EXPECT_EQ(env_.file("soldier.txt"), "two");
  EXPECT_EQ(env_.file("soldier.cdf"), "three");
  std::vector<std::string> closed;
  for (const FakeEnv::Call& call : env_.call_log()) {
    if (call.operation == Operation::Close) closed.push_back(call.name);
  }
  EXPECT_EQ(closed, (std::vector<std::string>{"/roster/soldier.dat", "/roster/soldier.txt",
                                              "/roster/soldier.cdf"}));
  for (std::int16_t n = 1; n <= 3; ++n) EXPECT_FALSE(table_.is_open(n));
}

// --- Opening: argument checks ------------------------------------------------

TEST_F(Channels, OpenArgumentChecks) {
  env_.put_file("taken.txt", "");
  open("taken.txt", 4, ChannelMode::Output);
  env_.put_file("roster.dat", "");
  open("roster.dat", 5, ChannelMode::Record);
  struct Case {
    std::string name;
    std::int16_t number;
    ChannelMode mode;
    FailureNumber error;
  };
  const Case cases[] = {
      {"", 2, ChannelMode::Output, 52},
      {"", 1, ChannelMode::Record, 52},
      {"soldier.txt", 0, ChannelMode::Output, 52},
      {"soldier.txt", 256, ChannelMode::Output, 52},
      {"soldier.txt", -1, ChannelMode::Record, 52},
      {"sold*er.txt", 2, ChannelMode::Output, 64},
      {"soldier.?at", 1, ChannelMode::Record, 64},
      {"sold\x01"
       "er.txt",
       2, ChannelMode::Output, 64},
      {"soldier.txt\n", 2, ChannelMode::Output, 64},
      // The name is judged before the number.
      {"sold*er.txt", 0, ChannelMode::Output, 64},
      {"", 0, ChannelMode::Output, 52},
      {"soldier.txt", 4, ChannelMode::Output, 55},
      {"soldier.dat", 5, ChannelMode::Record, 55},
      // The same file for output on another channel, by any spelling of its name.
      {"taken.txt", 2, ChannelMode::Output, 55},
      {"/roster/taken.txt", 2, ChannelMode::Output, 55},
      {"roster.dat", 2, ChannelMode::Output, 55},
  };
  for (const Case& c : cases) {
    const std::size_t calls_before = env_.call_log().size();
    EXPECT_EQ(open_fails(c.name, c.number, c.mode), c.error) << c.name << " as " << c.number;
    EXPECT_EQ(env_.call_log().size(), calls_before) << c.name << ": the system was asked";
  }
  // A Record channel may share a file that is open for output.
  open("taken.txt", 6, ChannelMode::Record);
  EXPECT_TRUE(table_.is_open(6));
  // Channel 255 is in range.
  open("last.txt", 255, ChannelMode::Output);
  EXPECT_TRUE(table_.is_open(255));
}

// Whether two names are one file is the system's rule: on Windows letter
// case does not count, so SOLDIER.TXT is soldier.txt.
TEST(ChannelNames, TheSystemSaysWhichNamesAreOneFile) {
  class CaseBlindEnv : public FakeEnv {
   public:
    bool same_name(const std::string& first, const std::string& second) override {
      const auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
      };
      return lower(first) == lower(second);
    }
  };
  CaseBlindEnv env;
  env.put_file("taken.txt", "");
  ChannelTable table(env);
  table.open_channel("taken.txt", 4, ChannelMode::Output, TEST_SITE);
  const auto open_fails = [&](std::string_view name, std::int16_t number) {
    return failure_of([&] { table.open_channel(name, number, ChannelMode::Output, TEST_SITE); });
  };
  EXPECT_EQ(open_fails("TAKEN.TXT", 2), error::FILE_ALREADY_OPEN);
  EXPECT_EQ(open_fails("other.txt", 3), std::nullopt);
}

TEST_F(Channels, MissingDirectoryIsPathNotFound) {
  EXPECT_EQ(open_fails("/nowhere/soldier.txt", 2, ChannelMode::Output),
            failure_of(Refusal::PathNotFound, ChannelStep::OpenOutput));
  EXPECT_EQ(open_fails("nowhere/soldier.dat", 1, ChannelMode::Record),
            failure_of(Refusal::PathNotFound, ChannelStep::OpenRecord));
  EXPECT_FALSE(table_.is_open(1));
  EXPECT_FALSE(table_.is_open(2));
}

TEST_F(Channels, MissingOutputFileIsCreatedEmpty) {
  open("soldier.cdf", 3, ChannelMode::Output);
  EXPECT_TRUE(env_.has_file("soldier.cdf"));
  EXPECT_EQ(env_.calls(Operation::Create), 1);
  EXPECT_EQ(env_.calls(Operation::Open), 2);
}

// --- Opening: the system's refusals ------------------------------------------

TEST_F(Channels, ReadOnlyOutputFileIsRefusedAndKept) {
  env_.put_file("soldier.txt", "keep me", /*read_only=*/true);
  EXPECT_EQ(open_fails("soldier.txt", 2, ChannelMode::Output),
            failure_of(Refusal::AccessDenied, ChannelStep::OpenOutput));
  EXPECT_EQ(env_.file("soldier.txt"), "keep me");
  EXPECT_EQ(env_.calls(Operation::Open), 1);
}

// --- Opening: what the name turns out to be ---------------------------------

TEST_F(Channels, FilesThatAreNotFilesAreRefusedAtTheOpen) {
  struct Case {
    const char* label;
    void (*set_up)(FakeEnv&);
    ChannelMode mode;
    FailureNumber error;
  };
  // A directory is refused as access is, a FIFO for its kind.
  const Case cases[] = {
      {"directory as roster", [](FakeEnv& env) { env.add_directory("/roster/file"); },
       ChannelMode::Record, failure_of(Refusal::AccessDenied, ChannelStep::OpenRecord)},
      {"directory as output", [](FakeEnv& env) { env.add_directory("/roster/file"); },
       ChannelMode::Output, failure_of(Refusal::AccessDenied, ChannelStep::OpenOutput)},
      // Opened by the roster's first access, refused by its kind.
      {"FIFO as roster", [](FakeEnv& env) { env.add_fifo("file"); }, ChannelMode::Record,
       failure_of(Refusal::SpecialFile, ChannelStep::OpenRecord)},
      // Refused by the system, as nobody reads it: the same answer.
      {"FIFO as output", [](FakeEnv& env) { env.add_fifo("file"); }, ChannelMode::Output,
       failure_of(Refusal::SpecialFile, ChannelStep::OpenOutput)},
  };
  for (const Case& c : cases) {
    FakeEnv env;
    ChannelTable table(env);
    c.set_up(env);
    EXPECT_EQ(failure_of([&] { table.open_channel("file", 1, c.mode, TEST_SITE); }), c.error)
        << c.label;
    EXPECT_FALSE(table.is_open(1)) << c.label;
    EXPECT_EQ(env.open_handles(), 0u) << c.label;
    EXPECT_EQ(env.calls(Operation::Create), 0) << c.label;
  }
}

TEST_F(Channels, AnOutputOnAFileAlreadyOpenUnderAnotherNameIsRefused) {
  struct Case {
    const char* label;
    ChannelMode first_mode;
    void (*second_name)(FakeEnv&);  // makes "second" another name of "first"
  };
  const Case cases[] = {
      {"symbolic link to a roster", ChannelMode::Record,
       [](FakeEnv& env) { env.add_symlink("second", "first"); }},
      {"hard link to a roster", ChannelMode::Record,
       [](FakeEnv& env) { env.add_hard_link("first", "second"); }},
      {"chain of links to an output", ChannelMode::Output,
       [](FakeEnv& env) {
         env.add_symlink("sub/middle", "../first");
         env.add_symlink("second", "sub/middle");
       }},
      {"the same file by its full name", ChannelMode::Output,
       [](FakeEnv& env) { env.add_symlink("second", "/roster/first"); }},
  };
  for (const Case& c : cases) {
    FakeEnv env;
    ChannelTable table(env);
    env.put_file("first", "precious");
    c.second_name(env);
    table.open_channel("first", 1, c.first_mode, TEST_SITE);
    EXPECT_EQ(failure_of([&] { table.open_channel("second", 2, ChannelMode::Output, TEST_SITE); }),
              error::FILE_ALREADY_OPEN)
        << c.label;
    EXPECT_FALSE(table.is_open(2)) << c.label;
    EXPECT_EQ(env.open_handles(), 1u) << c.label;
    // Refused before anything was emptied or written.
    EXPECT_EQ(env.calls(Operation::Truncate) + env.calls(Operation::Write), 0) << c.label;
    EXPECT_EQ(env.file("first"), "precious") << c.label;
  }
}

TEST_F(Channels, ARosterMayShareItsFileAndOtherFilesAreNotShared) {
  // Only an output is checked: reading a file that is also open is harmless.
  env_.put_file("report", "r");
  env_.add_symlink("again", "report");
  open("report", 2, ChannelMode::Output);
  open("again", 1, ChannelMode::Record);
  // Two files with the same bytes are still two files.
  env_.put_file("twin", "r");
  open("twin", 3, ChannelMode::Output);
  EXPECT_TRUE(table_.is_open(1));
  EXPECT_TRUE(table_.is_open(3));
}

// A program saving the roster renames its new file over soldier.dat while
// the outputs are opened: the in-memory system's hook does so just before
// the open named. An output that by then is what soldier.dat names is
// refused, closed as it is, and never emptied.
TEST_F(Channels, AnOutputIsNeverTheFileTheRostersNameLeadsToAfterASave) {
  struct Case {
    const char* label;
    const char* saved_as;      // the name the saving program writes first
    const char* linked;        // the output linked to it
    const char* saved_before;  // the open before which the save is renamed over soldier.dat
    const char* refused;       // the output refused, and how that is said
    CallSite site;
  };
  const Case cases[] = {
      // The link leads to the new file, which the roster's open never saw.
      {"a link to soldier.dat", "soldier.new", "soldier.dat", "soldier.txt", "soldier.txt",
       site::OPEN_REPORT},
      // The output opened first is the file that becomes soldier.dat later.
      {"a link to the file saved", "soldier.new", "soldier.new", "soldier.cdf", "soldier.txt",
       site::OPEN_EXPORT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeEnv env;
    ChannelTable table(env);
    env.put_file("soldier.dat", "old roster");
    env.put_file("soldier.new", "new roster");
    env.add_symlink("soldier.txt", c.linked);
    const std::string before = env.resolve_name(c.saved_before);
    env.before_call = [&](const FakeEnv::Call& call) {
      if (call.operation != Operation::Open || call.name != before || !env.has_file(c.saved_as)) {
        return;
      }
      env.rename(c.saved_as, "soldier.dat");
    };
    table.open_channel("soldier.dat", 1, ChannelMode::Record, TEST_SITE);
    const Failure failure = raised_by([&] {
      table.open_channel("soldier.txt", 2, ChannelMode::Output, site::OPEN_REPORT);
      table.open_channel("soldier.cdf", 3, ChannelMode::Output, site::OPEN_EXPORT);
    });
    EXPECT_EQ(failure.number, error::FILE_ALREADY_OPEN);
    EXPECT_EQ(failure.site, c.site);
    EXPECT_EQ(failure.explanation.view(), std::string(c.refused) +
                                              ": cannot open for writing: it is the same file as "
                                              "soldier.dat");
    table.close_all_channels(TEST_SITE);
    EXPECT_EQ(env.file("soldier.dat"), "new roster");
    EXPECT_EQ(env.open_handles(), 0u);
  }
}

TEST_F(Channels, AnOutputLinkedToAMissingFileCreatesIt) {
  env_.add_directory("/elsewhere");
  env_.add_symlink("soldier.txt", "/elsewhere/report.txt");
  open("soldier.txt", 2, ChannelMode::Output);
  write(2, "through the link");
  close(2);
  EXPECT_EQ(env_.file("/elsewhere/report.txt"), "through the link");
}

TEST_F(Channels, ReopenAfterCreationIsJudgedLikeAnyOpen) {
  // Missing at first, refused access once created.
  env_.fail_nth(Operation::Open, 1, Refusal::FileNotFound);
  env_.fail_nth(Operation::Open, 2, Refusal::AccessDenied);
  EXPECT_EQ(open_fails("soldier.txt", 2, ChannelMode::Output),
            failure_of(Refusal::AccessDenied, ChannelStep::OpenOutput));
  EXPECT_EQ(env_.calls(Operation::Create), 1);
}

// --- Failures of transfers and closes ----------------------------------------

TEST_F(Channels, ShortWriteIsDiskFullAndReleasesTheChannelFirst) {
  for (const bool at_close : {false, true}) {
    FakeEnv env;
    ChannelTable table(env);
    table.open_channel("soldier.txt", 2, ChannelMode::Output, TEST_SITE);
    table.open_channel("soldier.cdf", 3, ChannelMode::Output, TEST_SITE);
    const std::string bytes = counting_bytes(700);
    env.short_write(1, 100);
    const auto failed = failure_of([&] {
      if (at_close) {
        table.write_bytes(2, bytes.substr(0, 300), TEST_SITE);
        table.close_channels({2}, TEST_SITE);
      } else {
        table.write_bytes(2, bytes, TEST_SITE);
      }
    });
    // Fewer bytes stored than written: the disk is full.
    EXPECT_EQ(failed, failure_of(Refusal::DiskFull, ChannelStep::Write)) << at_close;
    EXPECT_FALSE(table.is_open(2)) << at_close;
    EXPECT_EQ(env.open_handles(), 1u) << "only soldier.cdf is still open";
    EXPECT_EQ(env.file("soldier.txt"), bytes.substr(0, 100)) << at_close;
    // The rest of the failed transfer is gone; nothing more reaches the file.
    table.close_all_channels(TEST_SITE);
    EXPECT_EQ(env.file("soldier.txt"), bytes.substr(0, 100)) << at_close;
    EXPECT_EQ(env.calls(Operation::Write, "soldier.txt"), 1);
  }
}

TEST_F(Channels, RefusedWriteLosesThatTransferOnly) {
  struct Case {
    Refusal refusal;
    bool released;
  };
  const Case cases[] = {
      {Refusal::AccessDenied, false}, {Refusal::LockViolation, false},
      {Refusal::Other, false},        {Refusal::DeviceIo, false},
      {Refusal::DeviceFault, false},  {Refusal::WriteProtected, false},
      {Refusal::DiskFull, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(refusal_name(c.refusal));
    FakeEnv env;
    ChannelTable table(env);
    table.open_channel("soldier.txt", 2, ChannelMode::Output, TEST_SITE);
    env.fail_nth(Operation::Write, 1, c.refusal);
    table.write_bytes(2, std::string(512, 'a'), TEST_SITE);
    EXPECT_EQ(failure_of([&] { table.write_bytes(2, "b", TEST_SITE); }),
              failure_of(c.refusal, ChannelStep::Write));
    EXPECT_EQ(table.is_open(2), !c.released);
    // The 512 bytes of the refused transfer never arrive, nor the byte whose
    // hand-over failed; what is handed over later does.
    if (!c.released) table.write_bytes(2, "c", TEST_SITE);
    table.close_all_channels(TEST_SITE);
    EXPECT_EQ(env.file("soldier.txt"), c.released ? "" : "c");
    EXPECT_EQ(env.open_handles(), 0u);
  }
}

TEST_F(Channels, CloseFailureReleasesTheChannelBeforeReporting) {
  struct Case {
    ChannelMode mode;
    Refusal refusal;
  };
  const Case cases[] = {
      {ChannelMode::Output, Refusal::LockViolation}, {ChannelMode::Output, Refusal::AccessDenied},
      {ChannelMode::Output, Refusal::DeviceIo},      {ChannelMode::Output, Refusal::DiskFull},
      {ChannelMode::Record, Refusal::Other},         {ChannelMode::Record, Refusal::DeviceNotReady},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(refusal_name(c.refusal));
    FakeEnv env;
    ChannelTable table(env);
    env.put_file("file", "");
    table.open_channel("file", 2, c.mode, TEST_SITE);
    if (c.mode == ChannelMode::Output) table.write_bytes(2, "tail", TEST_SITE);
    env.fail_nth(Operation::Close, 1, c.refusal);
    EXPECT_EQ(failure_of([&] { table.close_channels({2}, TEST_SITE); }),
              failure_of(c.refusal, ChannelStep::Close));
    EXPECT_FALSE(table.is_open(2));
    EXPECT_EQ(env.open_handles(), 0u);
    // The flush came before the refused close.
    if (c.mode == ChannelMode::Output) {
      EXPECT_EQ(env.file("file"), "tail");
    }
    // Nothing is left to close a second time.
    EXPECT_EQ(failure_of([&] { table.close_all_channels(TEST_SITE); }), std::nullopt);
  }
}

TEST_F(Channels, RefusedEmptyingLeavesTheOldContents) {
  env_.put_file("soldier.txt", "old");
  open("soldier.txt", 2, ChannelMode::Output);
  write(2, "new");
  env_.fail_nth(Operation::Truncate, 1, Refusal::AccessDenied);
  EXPECT_EQ(failure_of([&] { close(2); }), failure_of(Refusal::AccessDenied, ChannelStep::Write));
  EXPECT_FALSE(table_.is_open(2));
  EXPECT_EQ(env_.file("soldier.txt"), "old");
  EXPECT_EQ(env_.calls(Operation::Write), 0);
}

}  // namespace
}  // namespace musters
