// The examples of the Windows papers as a user would type them: each cmd
// example of README.txt and manual.html that tells the run's status, run
// by wine's cmd after a run that fails and after one that does not, prints
// the status of that run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace musters::testing {
namespace {

using Lines = std::vector<std::string>;

Lines lines_of(const std::string& text) {
  Lines lines;
  std::string line;
  for (const char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string paper(const std::string& name) {
  const auto text = read_file(std::string(MUSTERS_PAPERS_DIR) + "/" + name);
  EXPECT_TRUE(text.has_value()) << name;
  return text.value_or("");
}

// README.txt's examples are blocks of indented lines.
std::vector<Lines> text_examples(const std::string& text) {
  std::vector<Lines> examples;
  Lines block;
  Lines lines = lines_of(text);
  lines.emplace_back();
  for (const std::string& line : lines) {
    if (line.starts_with("    ") && !line.starts_with("     ")) {
      block.push_back(line.substr(4));
    } else if (!block.empty()) {
      examples.push_back(block);
      block.clear();
    }
  }
  return examples;
}

// manual.html's are the lines of a <pre> after the prompt "> ".
std::vector<Lines> page_examples(const std::string& page) {
  std::vector<Lines> examples;
  const std::regex pre("<pre>([\\s\\S]*?)</pre>");
  for (std::sregex_iterator at(page.begin(), page.end(), pre), end; at != end; ++at) {
    std::string text = std::regex_replace((*at)[1].str(), std::regex("<[^>]*>"), "");
    for (const auto& [entity, character] : {std::pair{"&gt;", ">"}, std::pair{"&lt;", "<"},
                                            std::pair{"&quot;", "\""}, std::pair{"&amp;", "&"}}) {
      text = std::regex_replace(text, std::regex(entity), character);
    }
    Lines block;
    for (const std::string& line : lines_of(text)) {
      if (line.starts_with("> ")) block.push_back(line.substr(2));
    }
    if (!block.empty()) examples.push_back(block);
  }
  return examples;
}

// The examples that tell a run's status in cmd, as a batch file would hold
// them: the program where the paper keeps it is the one under test, and
// the run is in the folder the batch file starts in.
std::vector<Lines> status_examples(const std::vector<Lines>& examples) {
  std::string exe = std::string("Z:") + MUSTERS_WINDOWS_EXE;
  for (char& c : exe) {
    if (c == '/') c = '\\';
  }
  std::vector<Lines> found;
  for (const Lines& example : examples) {
    bool tells = false;
    for (const std::string& line : example)
      tells = tells || line.find("%ERRORLEVEL%") != std::string::npos;
    if (!tells) continue;
    Lines batch;
    for (std::string line : example) {
      if (line.starts_with("cd ")) continue;
      const std::string::size_type at = line.find("C:\\Tools\\musters\\musters.exe");
      if (at != std::string::npos) line.replace(at, 28, exe);
      batch.push_back(line);
    }
    found.push_back(batch);
  }
  return found;
}

// What the batch prints, run by wine's cmd in `dir`.
std::string run_batch(const ScratchDir& dir, const Lines& batch) {
  std::string text = "@echo off\r\n";
  for (const std::string& line : batch) text += line + "\r\n";
  write_file(dir.file("example.cmd"), text);
  const RunResult run =
      run_process({"env", "WINEDEBUG=-all", "LC_ALL=C.UTF-8", "timeout",
                   std::to_string(MUSTERS_RUN_LIMIT), "wine", "cmd", "/c", "example.cmd"},
                  dir.path());
  // cmd ends with the status of the last command, the run's or echo's.
  return run.standard_output;
}

std::string last_line(const std::string& output) {
  std::string last;
  for (const std::string& line : lines_of(output)) {
    if (!line.empty()) last = line;
  }
  return last;
}

void expect_examples_tell_the_status(const char* name, const std::vector<Lines>& examples) {
  const std::vector<Lines> batches = status_examples(examples);
  ASSERT_FALSE(batches.empty()) << name << " shows no cmd example that tells the status";
  for (const Lines& batch : batches) {
    SCOPED_TRACE(std::string(name) + ": " + ::testing::PrintToString(batch));
    // soldier.txt a folder: the run fails with 75.
    ScratchDir failing;
    ASSERT_EQ(::mkdir(failing.file("soldier.txt").c_str(), 0755), 0);
    const std::string failed = last_line(run_batch(failing, batch));
    EXPECT_TRUE(std::regex_search(failed, std::regex("(^| )75$"))) << failed;
    // An empty folder: a good run, whose status is 0 or goes unmentioned.
    ScratchDir good;
    const std::string output = run_batch(good, batch);
    EXPECT_EQ(output.find("75"), std::string::npos) << output;
    EXPECT_EQ(output.find("failed"), std::string::npos) << output;
  }
}

TEST(WindowsPapers, CmdExamplesPrintTheRunsOwnStatus) {
  expect_examples_tell_the_status("README.txt", text_examples(paper("README.txt")));
  expect_examples_tell_the_status("manual.html", page_examples(paper("manual.html")));
}

// Wine's powershell.exe is a stub that runs nothing: the PowerShell examples
// are run only where a PowerShell answers.
TEST(WindowsPapers, PowerShellExamplesNeedAPowerShell) {
  const RunResult answer =
      run_process({"env", "WINEDEBUG=-all", "timeout", std::to_string(MUSTERS_RUN_LIMIT), "wine",
                   "powershell", "-Command", "Write-Output 42"},
                  ".");
  if (answer.standard_output.find("42") == std::string::npos) {
    GTEST_SKIP() << "wine has no PowerShell (its powershell.exe runs nothing): the papers' "
                    "PowerShell examples are not run";
  }
  ADD_FAILURE() << "a PowerShell answers under wine: run the papers' PowerShell examples here";
}

}  // namespace
}  // namespace musters::testing
