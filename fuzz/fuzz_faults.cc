// A whole run on the in-memory system with one fault of the file services
// chosen by the input, and any bytes after the choice as soldier.dat. What
// must hold whatever fails: the run ends, every handle is given back,
// soldier.dat is never written, each output file is missing, left as it was,
// or a prefix of its correct contents (never a gap, never a byte twice),
// standard output is the listing of whole records followed by well-formed
// reports, and the exit status is 0 exactly when there is no report, else
// the error number of the last one. A fault that never fires gives the exact
// outputs of a clean run.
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

constexpr std::size_t kControlBytes = 4;
constexpr std::array<const char*, 4> kFaultFiles = {"", "soldier.dat", "soldier.txt", "soldier.cdf"};
const std::string kStaleReport(700, 'r');
const std::string kStaleExport(40, 'e');

struct MessageRow {
  std::string_view message;
  int number;
};

// The errors a run can report, by the text that the report shows.
constexpr std::array<MessageRow, 18> kMessages{{{"Out of memory", 7},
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
  for (const MessageRow& row : kMessages) {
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
  static constexpr std::string_view kMiddle = " in module MUSTERS  at address ";
  std::vector<int> numbers;
  while (!text.empty()) {
    if (text.substr(0, 2) != "\r\n") return std::nullopt;
    text.remove_prefix(2);
    const std::size_t middle = text.find(kMiddle);
    if (middle == std::string_view::npos) return std::nullopt;
    const std::optional<int> number = number_of(text.substr(0, middle));
    if (!number) return std::nullopt;
    text.remove_prefix(middle + kMiddle.size());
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

bool is_prefix(std::string_view text, std::string_view of) { return of.substr(0, text.size()) == text; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kControlBytes) return 0;
  const std::string roster(reinterpret_cast<const char*>(data) + kControlBytes, size - kControlBytes);
  const std::uint8_t operation = data[0] % 6;
  const std::uint8_t file = (data[0] / 6) % 4;
  const int nth = (data[1] & 0x80) != 0 ? 0 : 1 + data[1] % 32;
  const auto refusal = static_cast<Refusal>(1 + data[2] % 16);
  const bool short_write = operation == static_cast<std::uint8_t>(Operation::Write) && (data[2] & 0x80) != 0;
  const std::uint8_t flags = data[3];

  FakeEnv env;
  env.put_file("soldier.dat", roster, (flags & 8) != 0);
  if ((flags & 2) != 0) env.put_file("soldier.txt", kStaleReport);
  if ((flags & 4) != 0) env.put_file("soldier.cdf", kStaleExport);
  const bool output_refused = (flags & 1) != 0;
  if (output_refused) env.standard_output_refusal = Refusal::DeviceIo;
  FakeEnv::Fault fault;
  fault.operation = static_cast<Operation>(operation);
  fault.name = kFaultFiles[file];
  fault.nth = nth;
  fault.refusal = refusal;
  if (short_write) fault.stored = static_cast<std::size_t>(data[2] & 0x7F) * 4;
  env.inject(fault);

  const int status = musters::run_musters(env);

  const musters::testing::ModelOutputs want = musters::testing::model_run(roster);
  FUZZ_CHECK(env.open_handles() == 0);
  FUZZ_CHECK(env.calls(Operation::Write, "soldier.dat") == 0);
  FUZZ_CHECK(env.calls(Operation::Truncate, "soldier.dat") == 0);
  FUZZ_CHECK_BYTES(env.file("soldier.dat"), roster);

  const struct {
    const char* name;
    const std::string& correct;
    const std::string* stale;
  } outputs[] = {{"soldier.txt", want.report, (flags & 2) != 0 ? &kStaleReport : nullptr},
                 {"soldier.cdf", want.exported, (flags & 4) != 0 ? &kStaleExport : nullptr}};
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

  // The bytes of a transfer that failed are lost, never offered again: once
  // a write or the emptying of a file has failed, that file gets no write.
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
    const bool failed = call.operation == Operation::Truncate ||
                        (call.operation == Operation::Write && (!fault.stored || *fault.stored < call.length));
    if (failed) failed_files.push_back(call.name);
  }

  if (status == 0) {
    // The fault never fired, or fired where nothing fails: a clean run.
    FUZZ_CHECK_BYTES(env.file("soldier.txt"), want.report);
    FUZZ_CHECK_BYTES(env.file("soldier.cdf"), want.exported);
    if (!output_refused) FUZZ_CHECK_BYTES(env.standard_output, want.listing);
    return 0;
  }
  if (output_refused) {
    FUZZ_CHECK(env.standard_output.empty());
    return 0;
  }
  // Whole records listed, then one report or more; the status is the last.
  std::optional<std::vector<int>> reports;
  for (const std::size_t boundary : listing_boundaries(roster)) {
    if (boundary > env.standard_output.size()) break;
    if (env.standard_output.compare(0, boundary, want.listing, 0, boundary) != 0) break;
    reports = parse_reports(std::string_view(env.standard_output).substr(boundary));
    if (reports && !reports->empty()) break;
    reports.reset();
  }
  FUZZ_CHECK(reports.has_value());
  // One report for the failure, and at most one more per channel that fails
  // to close in the clean-up.
  FUZZ_CHECK(reports->size() <= 4);
  FUZZ_CHECK(status == reports->back());
  return 0;
}
