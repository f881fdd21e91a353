// An output file that cannot be opened for writing (a directory, refused as
// access is) ends the run: the report on standard output, what failed on
// standard error, the files left as the order of opening implies, and the
// error number as exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>

#include "runtime/failure.h"
#include "runtime/failure_rules.h"
#include "support/reason_line.h"
#include "support/scratch.h"
#include "support/soldier_model.h"

namespace {

using musters::testing::exists;
using musters::testing::read_file;
using musters::testing::run_musters;
using musters::testing::ScratchDir;
using musters::testing::write_file;

struct FailureCase {
  const char* label;
  const char* blocked;      // made a directory, so it cannot be opened for writing
  const char* other;        // the other output file
  bool other_exists;        // the other output file holds stale bytes beforehand
  const char* other_after;  // what the other output file must hold; null: must not exist
};

const std::string STALE(10'000, 's');

const musters::FailureNumber REFUSED =
    musters::failure_of(musters::platform::Refusal::AccessDenied, musters::ChannelStep::OpenOutput);

const FailureCase CASES[] = {
    // soldier.txt is opened before soldier.cdf, so the export is never touched.
    {"ReportBlockedExportMissing", "soldier.txt", "soldier.cdf", false, nullptr},
    {"ReportBlockedExportStale", "soldier.txt", "soldier.cdf", true, STALE.c_str()},
    // soldier.txt was opened, and the error exit's closing empties it.
    {"ExportBlockedReportMissing", "soldier.cdf", "soldier.txt", false, ""},
    {"ExportBlockedReportStale", "soldier.cdf", "soldier.txt", true, ""},
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

struct Outcome {
  int exit_status;
  std::string location;  // HHHH:HHHH of the report, empty if the report is malformed
};

// One failing run in a fresh directory, with every check on its files.
Outcome run_blocked(const FailureCase& c) {
  const std::string roster = musters::testing::roster_bytes({
      {.rank = 2, .missions = 5, .kills = 1, .name = "Listed Never", .armour = 1},
      {.rank = 0, .name = "Nor This One"},
  });
  ScratchDir dir;
  write_file(dir.file("soldier.dat"), roster);
  EXPECT_EQ(::mkdir(dir.file(c.blocked).c_str(), 0755), 0);
  if (c.other_exists) write_file(dir.file(c.other), STALE);

  const auto result = run_musters(dir.path());

  // The failure comes before any record is read, so nothing is listed.
  static const std::regex REPORT("\r\n" + std::string(musters::failure_message(REFUSED)) +
                                 " in module MUSTERS  at address ([0-9A-F]{4}:[0-9A-F]{4})\r\n");
  std::smatch match;
  const bool well_formed = std::regex_match(result.standard_output, match, REPORT);
  EXPECT_TRUE(well_formed) << "standard output: " << ::testing::PrintToString(result.standard_output);
  // Windows refuses a folder opened as a file as it refuses any access;
  // the name says more, on every system.
  EXPECT_EQ(result.standard_error, musters::testing::reason_line(c.blocked, "cannot open for writing",
                                                                 musters::testing::A_DIRECTORY) +
                                       musters::testing::folder_in_the_way(c.blocked));
  EXPECT_EQ(read_file(dir.file("soldier.dat")).value_or("<missing>"), roster);
  EXPECT_TRUE(std::filesystem::is_directory(dir.file(c.blocked)));
  EXPECT_TRUE(std::filesystem::is_empty(dir.file(c.blocked)));
  if (c.other_after == nullptr) {
    EXPECT_FALSE(exists(dir.file(c.other))) << c.other << " was created";
  } else {
    EXPECT_EQ(read_file(dir.file(c.other)).value_or("<missing>"), c.other_after);
  }
  return {result.exit_status, well_formed ? match[1].str() : std::string()};
}

class OpenFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(OpenFailure, ReportsTheRefusalAndLeavesTheFilesInOrder) {
  const Outcome first = run_blocked(GetParam());
  EXPECT_EQ(first.exit_status, REFUSED);
  // The location names the place of the call: the same on every run.
  const Outcome second = run_blocked(GetParam());
  EXPECT_EQ(second.exit_status, REFUSED);
  EXPECT_FALSE(first.location.empty());
  EXPECT_EQ(first.location, second.location);
}

INSTANTIATE_TEST_SUITE_P(Outputs, OpenFailure, ::testing::ValuesIn(CASES),
                         [](const auto& param_info) { return std::string(param_info.param.label); });

TEST(OpenFailure, TheTwoOpeningsReportDifferentLocations) {
  const Outcome report_blocked = run_blocked(CASES[0]);
  const Outcome export_blocked = run_blocked(CASES[2]);
  ASSERT_FALSE(report_blocked.location.empty());
  ASSERT_FALSE(export_blocked.location.empty());
  EXPECT_NE(report_blocked.location, export_blocked.location);
}

}  // namespace
