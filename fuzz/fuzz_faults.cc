// A whole run on the in-memory system with one fault of the file services
// (the hold of an output among them) chosen by the input, and any bytes
// after the choice as soldier.dat. What must hold whatever fails: the run
// ends, every handle is given back, soldier.dat is never written, each
// output file is missing, left as it was, or a prefix of its correct
// contents (never a gap, never a byte twice), standard output is the
// listing of whole records followed by well-formed reports, and the exit
// status is 0 exactly when there is no report, else the error number of the
// last one. A fault that never fires gives the exact outputs of a clean run.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "platform/platform.h"
#include "roster/roster_converter.h"
#include "support/fake_env.h"
#include "support/soldier_model.h"

namespace {

using musters::platform::Operation;
using musters::platform::Refusal;
using musters::testing::FakeEnv;

constexpr std::size_t CONTROL_BYTES = 4;
constexpr std::array<const char*, 4> FAULT_FILES = {"", "soldier.dat", "soldier.txt", "soldier.cdf"};
const std::string STALE_REPORT(700, 'r');
const std::string STALE_EXPORT(40, 'e');

struct MessageRow {
  std::string_view message;
  int number;
};

// The errors a run can report, by the text that the report shows.
constexpr std::array<MessageRow, 18> MESSAGES{{{"Out of memory", 7},
                                               {"Device timeout", 24},
                                               {"Device fault", 25},
                                               {"Out of paper", 27},
                                               {"Bad file name or number", 52},
                                               {"File not found", 53},
                                               {"Bad file mode", 54},
                                               {"File already open", 55},
                                               {"Device I/O error", 57},
                                               {"Disk full", 61},
                                               {"Bad record number", 63},
                                               {"Bad file name", 64},
                                               {"Too many files", 67},
                                               {"Device unavailable", 68},
                                               {"Permission denied", 70},
                                               {"Disk not ready", 71},
                                               {"Disk-media error", 72},
                                               {"Path/File access error", 75}}};

std::optional<int> number_of(std::string_view message) {
  if (message == "Path not found") return 76;
  for (const MessageRow& row : MESSAGES) {
    if (row.message == message) return row.number;
  }
  return std::nullopt;
}

bool is_hex4(std::string_view text) {
  if (text.size() != 4) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// The error numbers of a sequence of reports, or nothing if `text` is not
// made of reports alone.
std::optional<std::vector<int>> parse_reports(std::string_view text) {
  static constexpr std::string_view MIDDLE = " in module MUSTERS  at address ";
  std::vector<int> numbers;
  while (!text.empty()) {
    if (text.substr(0, 2) != "\r\n") return std::nullopt;
    text.remove_prefix(2);
    const std::size_t middle = text.find(MIDDLE);
    if (middle == std::string_view::npos) return std::nullopt;
    const std::optional<int> number = number_of(text.substr(0, middle));
    if (!number) return std::nullopt;
    text.remove_prefix(middle + MIDDLE.size());
    if (text.size() < 11 || !is_hex4(text.substr(0, 4)) || text[4] != ':' ||
        !is_hex4(text.substr(5, 4)) || text.substr(9, 2) != "\r\n") {
      return std::nullopt;
    }
    text.remove_prefix(11);
    numbers.push_back(*number);
  }
  return numbers;
}

// Listing lengths at the end of each record listed, 0 first.
std::vector<std::size_t> listing_boundaries(std::string_view roster) {
  std::vector<std::size_t> ends{0};
  const musters::testing::ModelOutputs run = musters::testing::model_run(roster);
  std::size_t at = 0;
  for (std::size_t r = 0; at < run.listing.size(); ++r) {
    std::string record(roster.substr(std::min(r * 68, roster.size()), 68));
    record.resize(68, '\0');
    at += musters::testing::model_listing(record).size();
    ends.push_back(at);
  }
  return ends;
}

bool is_prefix(std::string_view text, std::string_view of) {
  return of.substr(0, text.size()) == text;
}

// What the four control bytes choose: the fault, and the files and standard
// output the run starts with.
struct Setup {
  FakeEnv::Fault fault;
  bool output_refused = false;
  bool stale_report = false;
  bool stale_export = false;
  bool roster_read_only = false;
};

// Every operation of the file services, the hold of an output among them,
// and every refusal (Other is the last).
constexpr int OPERATIONS = static_cast<int>(Operation::Hold) + 1;
constexpr int REFUSALS = static_cast<int>(Refusal::Other);

Setup setup_of(const std::uint8_t* data) {
  const int operation = data[0] % OPERATIONS;
  const int file = (data[0] / OPERATIONS) % 4;
  const std::uint8_t flags = data[3];
  Setup s;
  s.fault.operation = static_cast<Operation>(operation);
  s.fault.name = FAULT_FILES[static_cast<std::size_t>(file)];
  s.fault.nth = (data[1] & 0x80) != 0 ? 0 : 1 + data[1] % 32;
  s.fault.refusal = static_cast<Refusal>(1 + data[2] % REFUSALS);
  const bool short_write = operation == static_cast<int>(Operation::Write) && (data[2] & 0x80) != 0;
  if (short_write) s.fault.stored = static_cast<std::size_t>(data[2] & 0x7F) * 4;
  s.output_refused = (flags & 1) != 0;
  s.stale_report = (flags & 2) != 0;
  s.stale_export = (flags & 4) != 0;
  s.roster_read_only = (flags & 8) != 0;
  return s;
}

// Each output file is missing, left as it was, or a prefix of its correct
// contents.
void check_output_files(const FakeEnv& env, const musters::testing::ModelOutputs& want,
                        const Setup& s) {
  const struct {
    const char* name;
    const std::string& correct;
    const std::string* stale;
  } outputs[] = {{"soldier.txt", want.report, s.stale_report ? &STALE_REPORT : nullptr},
                 {"soldier.cdf", want.exported, s.stale_export ? &STALE_EXPORT : nullptr}};
  for (const auto& output : outputs) {
    if (!env.has_file(output.name)) {
      // Only a file that never existed can be missing.
      FUZZ_CHECK(output.stale == nullptr);
      continue;
    }
    const std::string got = env.file(output.name);
    if (output.stale != nullptr && got == *output.stale) continue;
    FUZZ_CHECK(is_prefix(got, output.correct));
  }
}

// The bytes of a transfer that failed are lost, never offered again: once
// a write or the emptying of a file has failed, that file gets no write.
void check_no_write_after_failure(const FakeEnv& env, const FakeEnv::Fault& fault) {
  std::vector<std::string> failed_files;
  int matching = 0;
  for (const FakeEnv::Call& call : env.call_log()) {
    const bool failed_before =
        std::find(failed_files.begin(), failed_files.end(), call.name) != failed_files.end();
    if (call.operation == Operation::Write) FUZZ_CHECK(!failed_before);
    const bool matches = call.operation == fault.operation &&
                         (fault.name.empty() || call.name == env.current_directory() + fault.name);
    if (!matches) continue;
    ++matching;
    if (fault.nth != 0 && matching != fault.nth) continue;
    const bool failed =
        call.operation == Operation::Truncate ||
        (call.operation == Operation::Write && (!fault.stored || *fault.stored < call.length));
    if (failed) failed_files.push_back(call.name);
  }
}

// Whole records listed, then one report or more; the status is the last.
void check_reports(const FakeEnv& env, std::string_view roster, const std::string& listing,
                   int status) {
  std::optional<std::vector<int>> reports;
  for (const std::size_t boundary : listing_boundaries(roster)) {
    if (boundary > env.standard_output.size()) break;
    if (env.standard_output.compare(0, boundary, listing, 0, boundary) != 0) break;
    reports = parse_reports(std::string_view(env.standard_output).substr(boundary));
    if (reports && !reports->empty()) break;
    reports.reset();
  }
  FUZZ_CHECK(reports.has_value());
  // One report for the failure, and at most one more per channel that fails
  // to close in the clean-up.
  FUZZ_CHECK(reports->size() <= 4);
  FUZZ_CHECK(status == reports->back());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < CONTROL_BYTES) return 0;
  const std::string roster(data + CONTROL_BYTES, data + size);
  const Setup s = setup_of(data);

  FakeEnv env;
  env.put_file("soldier.dat", roster, s.roster_read_only);
  if (s.stale_report) env.put_file("soldier.txt", STALE_REPORT);
  if (s.stale_export) env.put_file("soldier.cdf", STALE_EXPORT);
  if (s.output_refused) env.standard_output_refusal = Refusal::DeviceIo;
  env.inject(s.fault);

  const int status = musters::run_musters(env);

  const musters::testing::ModelOutputs want = musters::testing::model_run(roster);
  FUZZ_CHECK(env.open_handles() == 0);
  FUZZ_CHECK(env.calls(Operation::Write, "soldier.dat") == 0);
  FUZZ_CHECK(env.calls(Operation::Truncate, "soldier.dat") == 0);
  FUZZ_CHECK_BYTES(env.file("soldier.dat"), roster);
  check_output_files(env, want, s);
  check_no_write_after_failure(env, s.fault);

  if (status == 0) {
    // The fault never fired, or fired where nothing fails: a clean run.
    FUZZ_CHECK_BYTES(env.file("soldier.txt"), want.report);
    FUZZ_CHECK_BYTES(env.file("soldier.cdf"), want.exported);
    if (!s.output_refused) FUZZ_CHECK_BYTES(env.standard_output, want.listing);
    return 0;
  }
  if (s.output_refused) {
    FUZZ_CHECK(env.standard_output.empty());
    return 0;
  }
  check_reports(env, roster, want.listing, status);
  return 0;
}
