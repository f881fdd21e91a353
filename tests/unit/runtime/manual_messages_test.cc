// The manual page as the build configured it for this system lists exactly
// the messages a run can meet here: every failure that the system's refusals
// end in, through the channel operations that meet them, and the channels'
// own, each under its number; no message that no run meets.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/failure.h"
#include "support/refusal_rig.h"

namespace musters {
namespace {

using platform::Refusal;
using testing::ANY;
using testing::call_of;
using testing::Doing;
using testing::every_call;
using testing::OPENS;
using testing::play;

// The error numbers a run can end with on this system.
std::set<FailureNumber> failures_a_run_meets() {
  std::set<FailureNumber> met;
  for (const Doing doing : ANY) {
    // Every refusal this system's table gives for the call the operation
    // makes (a code it does not know is Other).
    std::set<Refusal> refusals;
    for (int code = 0; code <= 0xFFFF; ++code) {
      refusals.insert(platform::sort_system_error(code, call_of(doing)));
    }
    refusals.erase(Refusal::None);
    for (const Refusal refusal : refusals) {
      if (const auto failure = play(doing, every_call(refusal)).failure) met.insert(*failure);
    }
  }
  // A FIFO or device opened: its kind refuses it.
  for (const Doing doing : OPENS) {
    if (const auto failure = play(doing, every_call(Refusal::SpecialFile)).failure) {
      met.insert(*failure);
    }
  }
  // The channels' and the run's own: an output that is another of the three
  // files by a link, a disk that stored less than was written, a roster read
  // past 2 GiB, memory that ran out.
  for (const FailureNumber own :
       {error::FILE_ALREADY_OPEN, error::DISK_FULL, error::BAD_RECORD_NUMBER, error::OUT_OF_MEMORY}) {
    met.insert(own);
  }
  return met;
}

// The entries of the page's "Messages": the message of each `.TP` entry (its
// `.B` line) by the number in parentheses that begins its text.
std::map<FailureNumber, std::string> listed_messages() {
  std::ifstream page(MUSTERS_MANUAL_PATH);
  EXPECT_TRUE(page.good()) << MUSTERS_MANUAL_PATH;
  std::vector<std::string> lines;
  for (std::string line; std::getline(page, line);) lines.push_back(line);
  std::map<FailureNumber, std::string> listed;
  bool inside = false;
  for (std::size_t at = 0; at < lines.size(); ++at) {
    const std::string& line = lines[at];
    if (line.starts_with(".SS ") || line.starts_with(".SH ")) inside = line == ".SS Messages";
    if (!inside || line != ".TP" || at + 2 >= lines.size()) continue;
    const std::string& name = lines[at + 1];
    const std::string& text = lines[at + 2];
    EXPECT_TRUE(name.starts_with(".B ")) << "an entry without its message: " << name;
    EXPECT_TRUE(text.starts_with("(")) << name << ": its text starts without its number";
    std::istringstream number(text.substr(1));
    unsigned value = 0;
    EXPECT_TRUE(number >> value) << name << ": " << text;
    EXPECT_FALSE(listed.contains(static_cast<FailureNumber>(value))) << name << " twice";
    listed[static_cast<FailureNumber>(value)] = name.substr(3);
  }
  return listed;
}

TEST(ManualMessages, AreThoseARunMeetsOnThisSystem) {
  const std::map<FailureNumber, std::string> listed = listed_messages();
  const std::set<FailureNumber> met = failures_a_run_meets();
  // Every system meets these, whatever its refusals.
  ASSERT_GE(met.size(), 10u);
  std::map<FailureNumber, std::string> expected;
  for (const FailureNumber number : met) expected[number] = std::string(failure_message(number));
  EXPECT_EQ(listed, expected);
}

}  // namespace
}  // namespace musters
