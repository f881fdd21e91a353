#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "roster/roster_converter.h"
#include "runtime/failure_rules.h"
#include "support/fake_env.h"
#include "support/soldier_model.h"
#include "support/text_compare.h"

namespace musters {
namespace {

using platform::Operation;
using platform::Refusal;
using testing::FakeEnv;
using testing::record_bytes;
using testing::SoldierDraft;

const std::string HEADER =
    "Name, Rank, Missions, Kills, Armour, TimeUnits, Stamina, Health, Bravery, Reactions, "
    "Firing Accuracy, Throwing Accuracy, Strength\r\n";

SoldierDraft soldier(const std::string& name, std::int16_t rank) {
  SoldierDraft s;
  s.name = name;
  s.rank = rank;
  s.missions = static_cast<std::int16_t>(name.size() * 3);
  s.kills = static_cast<std::int16_t>(-rank);
  s.armour = static_cast<std::uint8_t>(name.size() % 3);
  s.time_units = {40, static_cast<std::uint8_t>(name[0])};
  s.health = {30, 3};
  s.bravery = {4, 4};
  s.filler = 0xEE;
  return s;
}

std::vector<std::size_t> write_lengths(const FakeEnv& env, const std::string& full_name) {
  std::vector<std::size_t> lengths;
  for (const FakeEnv::Call& call : env.call_log()) {
    if (call.operation == Operation::Write && call.name == full_name) lengths.push_back(call.length);
  }
  return lengths;
}

// One write per full 512 bytes, and the remainder at close.
std::vector<std::size_t> expected_writes(std::size_t size) {
  std::vector<std::size_t> lengths(size / 512, 512);
  if (size % 512 != 0) lengths.push_back(size % 512);
  return lengths;
}

// What a run asks of the system; the bytes it writes for each kind of
// roster are the system tests' (tests/runs/system/conversion_run_test.cc).
TEST(RosterRun, ReadsEachRecordOnceAndWritesEachFileIn512ByteBlocks) {
  struct Roster {
    const char* what;
    std::optional<std::string> bytes;  // none: soldier.dat is missing
  };
  std::mt19937 random(5);
  std::string many;
  for (int i = 0; i < 200; ++i) many += testing::random_record(random);
  SoldierDraft blank = soldier("Never", 1);
  blank.name = std::string("\0Never", 6);
  const Roster rosters[] = {
      {"missing", std::nullopt},
      {"empty", std::string()},
      {"many records, a partial one last", many + record_bytes(soldier("Cut", 1)).substr(0, 30)},
      {"an empty name ends it", record_bytes(soldier("Ada", -1)) + record_bytes(blank) + many},
  };
  for (const Roster& roster : rosters) {
    SCOPED_TRACE(roster.what);
    const std::string dat = roster.bytes.value_or("");
    const testing::ModelOutputs expected = testing::model_run(dat);
    FakeEnv env;
    if (roster.bytes) env.put_file("soldier.dat", dat);
    ASSERT_EQ(run_musters(env), 0);
    // A missing roster is created, and empty; an existing one is only read:
    // one request of 68 bytes per record and the last one, in file order;
    // after an empty name that the file goes on past, larger requests look
    // at the rest, from there on.
    EXPECT_EQ(env.calls(Operation::Create, "soldier.dat"), roster.bytes ? 0 : 1);
    EXPECT_EQ(env.file("soldier.dat"), dat);
    std::int64_t next = 0;
    int records = 0;
    for (const FakeEnv::Call& call : env.call_log()) {
      if (call.operation != Operation::Read) continue;
      EXPECT_EQ(call.position, next);
      if (records < expected.records_read) {
        EXPECT_EQ(call.length, 68u);
        ++records;
        next += 68;
      } else {
        EXPECT_GT(call.length, 68u);
        EXPECT_LT(next, std::ssize(dat)) << "a look past the end of the file";
        next += static_cast<std::int64_t>(call.length);
      }
    }
    EXPECT_EQ(records, expected.records_read);
    EXPECT_EQ(env.calls(Operation::Write, "soldier.dat"), 0);
    EXPECT_EQ(env.calls(Operation::Truncate, "soldier.dat"), 0);
    EXPECT_EQ(write_lengths(env, "/roster/soldier.txt"), expected_writes(expected.report.size()));
    EXPECT_EQ(write_lengths(env, "/roster/soldier.cdf"), expected_writes(expected.exported.size()));
    EXPECT_EQ(env.open_handles(), 0u);
  }
}

// Reports are one line: a line end, the message, the location, a line end.
std::string report_pattern(const std::string& message) {
  return "\r\n" + message + " in module MUSTERS  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n";
}

// The failures of the faults below, by the failure rules.
const FailureNumber OUTPUT_OPEN_REFUSED = failure_of(Refusal::AccessDenied, ChannelStep::OpenOutput);
const FailureNumber READ_REFUSED = failure_of(Refusal::DeviceIo, ChannelStep::Read);
const FailureNumber NO_ROOM_FOR_BLOCK = failure_of(Refusal::DiskFull, ChannelStep::Write);

TEST(RosterRun, FailuresLeaveEveryByteHandedOverBeforeThem) {
  const std::string dat = record_bytes(soldier("Ada", 2)) + record_bytes(soldier("Bo", 1)) +
                          record_bytes(soldier("Cyd", 0));
  const testing::ModelOutputs full = testing::model_run(dat);
  struct Case {
    const char* what;
    std::function<void(FakeEnv&)> fault;
    FailureNumber failure;
    std::size_t listed;   // records on the console before the report
    std::size_t reports;  // of the failure, one after the other
    std::string txt;      // soldier.txt afterwards
    bool cdf_exists;
    std::string cdf;
  };
  const Case cases[] = {
      {"read-only soldier.txt",
       [](FakeEnv& env) { env.put_file("soldier.txt", "old", /*read_only=*/true); },
       OUTPUT_OPEN_REFUSED, 0, 1, "old", false, ""},
      {"soldier.cdf cannot be opened",
       [](FakeEnv& env) { env.fail_every(Operation::Open, "soldier.cdf", Refusal::AccessDenied); },
       OUTPUT_OPEN_REFUSED, 0, 1, "", false, ""},
      {"disk full while soldier.cdf is closed",
       [](FakeEnv& env) { env.fail_every(Operation::Write, "soldier.cdf", Refusal::DiskFull); },
       NO_ROOM_FOR_BLOCK, 3, 1, full.report, true, ""},
      {"short write of the first block of soldier.txt",
       [](FakeEnv& env) {
         env.inject({Operation::Write, "soldier.txt", 1, Refusal::None, std::size_t{200}});
       },
       NO_ROOM_FOR_BLOCK, 2, 1, full.report.substr(0, 200), true,
       // The export had its header and the first row when the block failed.
       HEADER + full.exported.substr(HEADER.size(), full.exported.find("\r\n", 131) + 2 - 131)},
      {"disk full in soldier.txt, and again closing soldier.cdf",
       [](FakeEnv& env) {
         env.fail_every(Operation::Write, "soldier.txt", Refusal::DiskFull);
         env.fail_every(Operation::Write, "soldier.cdf", Refusal::DiskFull);
       },
       NO_ROOM_FOR_BLOCK, 2, 2, "", true, ""},
      {"refused read", [](FakeEnv& env) { env.fail_nth(Operation::Read, 2, Refusal::DeviceIo); },
       READ_REFUSED, 1, 1, full.report.substr(0, full.report.find("Name: Bo")), true,
       full.exported.substr(0, full.exported.find("\"Bo"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeEnv env;
    env.put_file("soldier.dat", dat);
    c.fault(env);
    EXPECT_EQ(run_musters(env), c.failure);
    const std::string message(failure_message(c.failure));
    std::string pattern;
    for (std::size_t i = 0; i < c.reports; ++i) pattern += report_pattern(message);
    // The reports follow the listing of the records read so far.
    const std::string& out = env.standard_output;
    const std::size_t report = out.find("\r\n" + message);
    ASSERT_NE(report, std::string::npos) << out;
    EXPECT_TRUE(std::regex_match(out.substr(report), std::regex(pattern))) << out;
    // Every listing ends with its name's line end and an empty line.
    std::size_t listed = 0;
    for (std::size_t at = 0; (at = out.find("\r\n\r\n", at)) < report; at += 4) ++listed;
    EXPECT_EQ(listed, c.listed);
    EXPECT_TRUE(
        testing::same_text("the listing", full.listing.substr(0, report), out.substr(0, report)));
    EXPECT_EQ(env.file("soldier.txt"), c.txt);
    EXPECT_EQ(env.has_file("soldier.cdf"), c.cdf_exists);
    EXPECT_EQ(env.file("soldier.cdf"), c.cdf);
    EXPECT_EQ(env.file("soldier.dat"), dat);
    EXPECT_EQ(env.open_handles(), 0u);
  }
}

// Keeps what a run lets its observer see.
struct SeenRun final : RunObserver {
  std::vector<std::string> soldiers;  // name and rank of each, in order
  std::vector<Failure> failures;
  void soldier_listed(const DecodedSoldier& soldier) override {
    soldiers.push_back(std::string(soldier.name_text()) + " " + std::to_string(soldier.rank));
  }
  void failure_reported(const Failure& failure) override { failures.push_back(failure); }
};

TEST(RosterRun, AnObserverSeesEverySoldierListedAndEveryFailureReportedAndTheCallerTheFindings) {
  SoldierDraft blank = soldier("Never", 1);
  blank.name = std::string("\0Never", 6);
  const std::string dat = record_bytes(soldier("Ada", -1)) + record_bytes(soldier("Bo", 3)) +
                          record_bytes(blank) + record_bytes(soldier("Cyd", 2));
  const std::string ada = "Ada" + std::string(23, ' ') + " -1";
  const std::string bo = "Bo" + std::string(24, ' ') + " 3";
  struct Case {
    const char* what;
    std::function<void(FakeEnv&)> fault;
    std::vector<std::string> soldiers;
    std::vector<FailureNumber> failures;
  };
  const Case cases[] = {
      {"a good run: the dead too, up to the empty name", [](FakeEnv&) {}, {ada, bo}, {}},
      {"soldier.txt cannot be opened",
       [](FakeEnv& env) { env.fail_every(Operation::Open, "soldier.txt", Refusal::AccessDenied); },
       {},
       {OUTPUT_OPEN_REFUSED}},
      {"the second read refused",
       [](FakeEnv& env) { env.fail_nth(Operation::Read, 2, Refusal::DeviceIo); },
       {ada},
       {READ_REFUSED}},
      {"disk full in both outputs: the report of the clean-up too",
       [](FakeEnv& env) {
         env.fail_every(Operation::Write, "soldier.txt", Refusal::DiskFull);
         env.fail_every(Operation::Write, "soldier.cdf", Refusal::DiskFull);
       },
       {ada, bo},
       {NO_ROOM_FOR_BLOCK, NO_ROOM_FOR_BLOCK}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeEnv env;
    env.put_file("soldier.dat", dat);
    c.fault(env);
    SeenRun seen;
    RunFindings findings;
    findings.listed = 99;
    const int status = run_musters(env, nullptr, &seen, &findings);
    EXPECT_EQ(seen.soldiers, c.soldiers);
    std::vector<FailureNumber> numbers;
    std::string reports;
    for (const Failure& failure : seen.failures) {
      numbers.push_back(failure.number);
      reports += compose_report(failure.number, failure.site).view();
    }
    EXPECT_EQ(numbers, c.failures);
    EXPECT_EQ(status, c.failures.empty() ? 0 : c.failures.back());
    // What the run found, after a normal end only: the empty name of record
    // 3 ended it, and one named record after it was not read.
    if (c.failures.empty()) {
      EXPECT_EQ(findings.listed, 2u);
      EXPECT_EQ(findings.written, 1u);
      EXPECT_EQ(findings.ending_record, 3u);
      EXPECT_EQ(findings.named_after_end, 1u);
    } else {
      EXPECT_EQ(findings.listed, 99u) << "given after a failure";
    }
    // The same failures, at the same places, as the reports on standard output.
    const std::string& out = env.standard_output;
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), reports.size())), reports);
  }
}

}  // namespace
}  // namespace musters
