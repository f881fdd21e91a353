#include "roster/arguments.h"

#include <string>

#include "roster/roster_converter.h"

namespace musters {
namespace {

constexpr std::string_view USAGE_BODY =
    "       musters --version\n"
    "\n"
    "Reads the roster soldier.dat in the current directory and writes the\n"
    "report soldier.txt and the comma-delimited export soldier.cdf beside it,\n"
    "listing every soldier read on the console. soldier.dat is only read (an\n"
    "empty one is created when it is missing); soldier.txt and soldier.cdf\n"
    "are replaced. musters takes no arguments and reads no settings.\n"
    "\n"
    "  -h, --help     show this text and exit\n"
    "      --version  show the version and exit\n"
    "\n";

// The system's own way of asking for help among the others, and where its
// papers are.
std::string usage_text(const platform::SystemConventions& conventions) {
  std::string text = "Usage: musters\n       musters --help | -h";
  for (const std::string_view help : conventions.help_arguments) text.append(" | ").append(help);
  text.append("\n").append(USAGE_BODY).append(conventions.papers).append("\n");
  return text;
}

constexpr std::string_view MISTAKE_TEXT =
    "musters takes no arguments: run it in the directory of soldier.dat (see musters --help)\n";

// 0 when every byte was written; the text is the whole answer, so losing it
// is no success.
int status_of(const platform::Transferred& written, std::string_view text) {
  return written.refusal == platform::Refusal::None && written.count == text.size() ? 0 : 1;
}

}  // namespace

Request read_arguments(std::span<const std::string_view> arguments,
                       const platform::SystemConventions& conventions) {
  if (arguments.empty()) return Request::Run;
  if (arguments.size() > 1) return Request::Mistake;
  if (arguments[0] == "--help" || arguments[0] == "-h") return Request::Help;
  for (const std::string_view help : conventions.help_arguments) {
    if (arguments[0] == help) return Request::Help;
  }
  if (arguments[0] == "--version") return Request::Version;
  return Request::Mistake;
}

int run_program(platform::Env& env, std::span<const std::string_view> arguments,
                std::string_view version) {
  const platform::SystemConventions conventions = env.conventions();
  switch (read_arguments(arguments, conventions)) {
    case Request::Run: {
      RunFindings findings;
      const int status = run_musters(env, nullptr, nullptr, &findings);
      // After a normal end, what the run was given: the notes, told here and
      // not by the run, as the page shows them in its own way.
      if (status == 0) tell_findings(env, findings);
      return status;
    }
    case Request::Help: {
      const std::string usage = usage_text(conventions);
      return status_of(env.write_standard_output(usage.data(), usage.size()), usage);
    }
    case Request::Version: {
      const std::string line = "musters " + std::string(version) + "\n";
      return status_of(env.write_standard_output(line.data(), line.size()), line);
    }
    case Request::Mistake:
      env.write_standard_error(MISTAKE_TEXT.data(), MISTAKE_TEXT.size());
      return MISTAKEN_ARGUMENTS_STATUS;
  }
  return MISTAKEN_ARGUMENTS_STATUS;
}

}  // namespace musters
