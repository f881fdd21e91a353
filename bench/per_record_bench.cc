// What one record costs in each step of a run: decoding, the report block,
// the export row and the listing lines, and a whole run in memory. Every
// heap allocation in this program is counted; the whole-run benchmarks fail
// when a run of twice the records allocates more.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/console.h"
#include "output/console_listing.h"
#include "output/delimited_export.h"
#include "output/print.h"
#include "output/text_report.h"
#include "platform/platform.h"
#include "roster/roster_converter.h"
#include "roster/soldier_decoding.h"
#include "roster/soldier_record.h"
#include "runtime/channels.h"

namespace {

// Both are written from outside any benchmark: by operator new and by a
// whole run's check.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
std::size_t allocations = 0;
// Set by a whole run whose heap allocations grow with the roster; the program
// then ends with status 1.
bool heap_grows_with_roster = false;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

}  // namespace

// A replaced operator new can take its memory from malloc alone.
// NOLINTBEGIN(cppcoreguidelines-no-malloc, cppcoreguidelines-owning-memory)
void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// NOLINTEND(cppcoreguidelines-no-malloc, cppcoreguidelines-owning-memory)

namespace {

using musters::platform::Access;
using musters::platform::FileHandle;
using musters::platform::Opened;
using musters::platform::Refusal;
using musters::platform::Transferred;

// A system whose roster lives in memory and whose outputs are counted and
// dropped, so that only the converter's own work is measured.
class BenchEnv final : public musters::platform::Env {
 public:
  explicit BenchEnv(std::span<const char> roster = {}) : roster_(roster) {}

  std::string resolve_name(std::string_view name) override { return "/bench/" + std::string(name); }
  // Each open is another file, as the three names are.
  Opened open_existing(const std::string&, Access) override {
    ++opened_;
    return {FileHandle{3}, Refusal::None, musters::platform::FileKind::Regular, {1, opened_}};
  }
  Refusal create_empty(const std::string&) override { return Refusal::None; }
  Transferred read_at(FileHandle, std::int64_t position, char* destination,
                      std::size_t length) override {
    const auto start = static_cast<std::size_t>(position);
    const std::size_t left = start < roster_.size() ? roster_.size() - start : 0;
    const std::size_t n = left < length ? left : length;
    std::memcpy(destination, roster_.data() + start, n);
    return {n, Refusal::None};
  }
  Transferred write(FileHandle, const char* bytes, std::size_t length) override {
    benchmark::DoNotOptimize(bytes);
    file_bytes += length;
    return {length, Refusal::None};
  }
  Refusal truncate(FileHandle) override { return Refusal::None; }
  Refusal close(FileHandle) override { return Refusal::None; }
  Transferred write_standard_output(const char* bytes, std::size_t length) override {
    benchmark::DoNotOptimize(bytes);
    output_bytes += length;
    return {length, Refusal::None};
  }
  Transferred write_standard_error(const char*, std::size_t length) override {
    return {length, Refusal::None};
  }
  bool standard_output_is_terminal() override { return false; }
  bool standard_input_is_terminal() override { return false; }

  std::size_t file_bytes = 0;
  std::size_t output_bytes = 0;

 private:
  std::span<const char> roster_;
  std::uint64_t opened_ = 0;
};

using RecordBytes = std::array<char, musters::SOLDIER_RECORD_SIZE>;

// Living and dead soldiers, every rank and armour text, short and full names,
// stat sums across their range and negative bravery.
RecordBytes make_record(std::uint32_t seed) {
  std::uint32_t state = seed * 2654435761U + 1;
  auto next = [&state] {
    state = state * 1103515245U + 12345U;
    return static_cast<std::uint8_t>(state >> 16);
  };
  RecordBytes bytes{};
  for (char& b : bytes) b = static_cast<char>(next());
  const auto rank = static_cast<std::int16_t>(static_cast<int>(seed % 7) - 1);  // -1 to 5
  bytes[0] = static_cast<char>(rank & 0xFF);
  bytes[1] = static_cast<char>((rank >> 8) & 0xFF);
  static constexpr std::string_view LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const std::size_t name_length = 1 + seed % musters::NAME_LENGTH;
  for (std::size_t i = 0; i < musters::NAME_LENGTH; ++i) {
    bytes[16 + i] = i < name_length ? LETTERS[next() % LETTERS.size()] : '\0';
  }
  bytes[62] = static_cast<char>(seed % 3);
  return bytes;
}

std::vector<RecordBytes> sample_records(std::size_t count) {
  std::vector<RecordBytes> records;
  for (std::size_t i = 0; i < count; ++i)
    records.push_back(make_record(static_cast<std::uint32_t>(i)));
  return records;
}

std::vector<musters::DecodedSoldier> sample_soldiers(std::size_t count) {
  std::vector<musters::DecodedSoldier> soldiers;
  for (const RecordBytes& bytes : sample_records(count)) {
    soldiers.push_back(musters::decode_soldier(musters::parse_soldier_record(bytes)));
  }
  return soldiers;
}

constexpr std::size_t SAMPLES = 256;

void BM_DecodeSoldier(benchmark::State& state) {
  const std::vector<RecordBytes> records = sample_records(SAMPLES);
  std::size_t i = 0;
  for (auto _ : state) {
    musters::DecodedSoldier soldier =
        musters::decode_soldier(musters::parse_soldier_record(records[i++ % SAMPLES]));
    benchmark::DoNotOptimize(soldier);
  }
  const auto items = static_cast<std::int64_t>(state.iterations());
  state.SetItemsProcessed(items);
  state.SetBytesProcessed(items * static_cast<std::int64_t>(musters::SOLDIER_RECORD_SIZE));
}
BENCHMARK(BM_DecodeSoldier);

// The writers print to a channel of an in-memory system; bytes per second
// count what reached its files.
struct OutputFixture {
  BenchEnv env;
  musters::ChannelTable channels{env};
  musters::Console console{env};
  musters::Printer printer{channels, console};
  std::vector<musters::DecodedSoldier> soldiers = sample_soldiers(SAMPLES);

  OutputFixture() {
    channels.open_channel("soldier.txt", 2, musters::ChannelMode::Output, {});
    channels.open_channel("soldier.cdf", 3, musters::ChannelMode::Output, {});
  }
};

template <typename Write>
void measure_writer(benchmark::State& state, OutputFixture& fixture, Write write) {
  std::size_t i = 0;
  for (auto _ : state) write(fixture.soldiers[i++ % SAMPLES]);
  fixture.console.flush();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetBytesProcessed(
      static_cast<std::int64_t>(fixture.env.file_bytes + fixture.env.output_bytes));
}

void BM_ReportBlock(benchmark::State& state) {
  OutputFixture fixture;
  musters::TextReport report(fixture.printer, 2);
  measure_writer(state, fixture, [&](const musters::DecodedSoldier& s) { report.write_block(s); });
}
BENCHMARK(BM_ReportBlock);

void BM_ExportRow(benchmark::State& state) {
  OutputFixture fixture;
  musters::DelimitedExport exporter(fixture.printer, 3);
  measure_writer(state, fixture,
                 [&](const musters::DecodedSoldier& s) { exporter.write_export_row(s); });
}
BENCHMARK(BM_ExportRow);

void BM_ListingLines(benchmark::State& state) {
  OutputFixture fixture;
  fixture.console.clear();
  musters::ConsoleListing listing(fixture.printer);
  measure_writer(state, fixture, [&](const musters::DecodedSoldier& s) { listing.list(s); });
}
BENCHMARK(BM_ListingLines);

// A roster of whole records, all with a name, ending at the end of the data.
std::vector<char> make_roster(std::size_t records) {
  std::vector<char> roster;
  roster.reserve(records * musters::SOLDIER_RECORD_SIZE);
  for (std::size_t i = 0; i < records; ++i) {
    const RecordBytes bytes = make_record(static_cast<std::uint32_t>(i));
    roster.insert(roster.end(), bytes.begin(), bytes.end());
  }
  return roster;
}

std::size_t allocations_of_run(std::span<const char> roster) {
  BenchEnv env(roster);
  const std::size_t before = allocations;
  musters::run_musters(env);
  return allocations - before;
}

// The whole program over an in-memory roster. A run of twice as many records
// must not allocate more than this one: the heap is not touched per record.
void BM_WholeRun(benchmark::State& state) {
  const auto records = static_cast<std::size_t>(state.range(0));
  const std::vector<char> roster = make_roster(records);
  const std::vector<char> doubled = make_roster(2 * records);
  const std::size_t once = allocations_of_run(roster);
  const std::size_t twice = allocations_of_run(doubled);
  if (twice != once) {
    heap_grows_with_roster = true;
    state.SkipWithError(("heap allocations grow with the roster: " + std::to_string(once) + " for " +
                         std::to_string(records) + " records, " + std::to_string(twice) + " for " +
                         std::to_string(2 * records))
                            .c_str());
    return;
  }
  std::size_t written = 0;
  for (auto _ : state) {
    BenchEnv env(roster);
    benchmark::DoNotOptimize(musters::run_musters(env));
    written += env.file_bytes + env.output_bytes;
  }
  state.counters["allocations_per_run"] = static_cast<double>(once);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(records));
  state.SetBytesProcessed(static_cast<std::int64_t>(written));
}
BENCHMARK(BM_WholeRun)->Arg(1000)->Arg(100000);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return heap_grows_with_roster ? 1 : 0;
}
