// The README against what it shows: its excerpts of the three outputs are
// the program's own lines on the example roster, and the packages its
// commands install are the groups of tools/packages.list, a line a group.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace {

using musters::testing::read_file;
using musters::testing::ScratchDir;
using musters::testing::source_root;
using Lines = std::vector<std::string>;

Lines split_lines(const std::string& text) {
  Lines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string source_file(const std::string& name) {
  const auto text = read_file((source_root() / name).string());
  EXPECT_TRUE(text.has_value()) << name << " cannot be read";
  return text.value_or("");
}

// The indented block after the README's marker line, without its indent:
// an empty line inside it is an empty line of the block.
Lines block_after(const std::string& marker) {
  const Lines readme = split_lines(source_file("README.md"));
  Lines block;
  std::size_t at = 0;
  while (at < readme.size() && readme[at] != marker) ++at;
  EXPECT_LT(at, readme.size()) << "README.md has no line " << marker;
  for (++at; at < readme.size(); ++at) {
    if (readme[at].starts_with("    ")) {
      block.push_back(readme[at].substr(4));
    } else if (readme[at].empty() && at + 1 < readme.size() && readme[at + 1].starts_with("    ")) {
      block.emplace_back();
    } else {
      break;
    }
  }
  EXPECT_FALSE(block.empty()) << "no indented lines after " << marker;
  return block;
}

struct Excerpt {
  const char* label;
  const char* marker;
  const char* output;  // a file of the run, or "" for the listing
};

void PrintTo(const Excerpt& excerpt, std::ostream* out) { *out << excerpt.label; }

class ReadmeExcerpt : public ::testing::TestWithParam<Excerpt> {};

// Each stretch of the excerpt between lines "..." is a run of consecutive
// lines of the output, the stretches in the output's order.
TEST_P(ReadmeExcerpt, IsTheProgramsOwnOutputOnTheExample) {
  ScratchDir dir;
  musters::testing::write_file(dir.file("soldier.dat"), source_file("examples/soldier.dat"));
  const auto run = musters::testing::run_musters(dir.path());
  ASSERT_EQ(run.exit_status, 0) << run.standard_error;
  const std::string name = GetParam().output;
  const Lines output =
      split_lines(name.empty() ? run.standard_output : read_file(dir.file(name)).value_or(""));
  const Lines excerpt = block_after(GetParam().marker);

  std::size_t from = 0;  // where the next stretch may start in the output
  for (std::size_t first = 0; first < excerpt.size();) {
    std::size_t end = first;
    while (end < excerpt.size() && excerpt[end] != "...") ++end;
    const Lines stretch(excerpt.begin() + static_cast<std::ptrdiff_t>(first),
                        excerpt.begin() + static_cast<std::ptrdiff_t>(end));
    std::size_t found = from;
    for (; found + stretch.size() <= output.size(); ++found) {
      if (Lines(output.begin() + static_cast<std::ptrdiff_t>(found),
                output.begin() + static_cast<std::ptrdiff_t>(found + stretch.size())) == stretch) {
        break;
      }
    }
    if (found + stretch.size() > output.size()) {
      // The first line that differs, where the stretch's first line is met.
      std::size_t start = from;
      while (start < output.size() && output[start] != stretch.front()) ++start;
      if (start == output.size()) start = from;
      std::size_t k = 0;
      while (k < stretch.size() && start + k < output.size() && output[start + k] == stretch[k]) ++k;
      FAIL() << GetParam().marker << ": excerpt line " << first + k + 1 << " '" << stretch[k]
             << "', where the program's output line " << start + k + 1 << " is '"
             << (start + k < output.size() ? output[start + k] : "(none)") << "'";
    }
    from = found + stretch.size();
    first = end + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ReadmeExcerpt,
    ::testing::Values(Excerpt{"Listing", "<!-- output: listing -->", ""},
                      Excerpt{"Report", "<!-- output: soldier.txt -->", "soldier.txt"},
                      Excerpt{"Export", "<!-- output: soldier.cdf -->", "soldier.cdf"}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// The packages of each group of tools/packages.list, in the file's order.
std::map<std::string, Lines> package_groups() {
  std::map<std::string, Lines> groups;
  for (const auto& line : split_lines(source_file("tools/packages.list"))) {
    std::istringstream words(line);
    std::string group;
    std::string package;
    if (!(words >> group >> package) || group.starts_with("#")) continue;
    groups[group].push_back(package);
  }
  return groups;
}

struct Command {
  const char* name;
  std::vector<std::string> groups;
};

void PrintTo(const Command& command, std::ostream* out) { *out << command.name; }

class ReadmeCommand : public ::testing::TestWithParam<Command> {};

// The lines between the one that calls apt-get install and the one that
// goes on with && are the packages, one group a line.
TEST_P(ReadmeCommand, InstallsItsGroupsOneALine) {
  const Lines command = block_after(std::string("<!-- command: ") + GetParam().name + " -->");
  std::size_t at = 0;
  while (at < command.size() && command[at].find("apt-get install") == std::string::npos) ++at;
  ASSERT_LT(at, command.size()) << GetParam().name << ": no apt-get install";
  std::vector<Lines> installed;
  for (++at; at < command.size(); ++at) {
    std::istringstream words(command[at]);
    Lines packages;
    for (std::string word; words >> word;) packages.push_back(word);
    if (packages.empty() || packages.front() == "&&") break;
    if (packages.back() == "\\") packages.pop_back();
    installed.push_back(packages);
  }
  const auto groups = package_groups();
  std::vector<Lines> expected;
  for (const auto& group : GetParam().groups) {
    ASSERT_TRUE(groups.contains(group)) << "tools/packages.list has no group " << group;
    expected.push_back(groups.at(group));
  }
  EXPECT_EQ(installed, expected) << "the README's " << GetParam().name
                                 << " command and the groups of tools/packages.list";
}

INSTANTIATE_TEST_SUITE_P(SetUp, ReadmeCommand,
                         ::testing::Values(Command{"build", {"build"}},
                                           Command{"test", {"build", "test"}},
                                           Command{"package", {"build", "package"}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
