// The read position of a Record channel is a signed 32-bit number: a read
// that would carry it past 2^31 - 1 fails with error 63, while reads that end
// at or below that edge, and a file that ends there, are ordinary. A file of
// that size is played by a system that serves bytes from a pattern, so no
// gigabytes are written; long reads bring the position near the edge, and
// records of 68 bytes cross it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/channels.h"
#include "runtime/failure.h"
#include "runtime/failure_rules.h"

namespace musters {
namespace {

using platform::Access;
using platform::FileHandle;
using platform::Refusal;
using platform::Transferred;

constexpr std::int64_t EDGE = std::numeric_limits<std::int32_t>::max();
constexpr CallSite SITE{0x0ABC, 0x0063};
constexpr std::uint16_t LONG_READ = 65535;
constexpr std::uint16_t RECORD = 68;

// The offset a number of whole records below the edge.
constexpr std::int64_t records_below_edge(int records) {
  return EDGE - std::int64_t{records} * RECORD;
}

// The byte at an offset of the pretend file; the high bits of the offset take
// part, so a position cut to 32 bits would read other bytes.
char pattern_byte(std::int64_t offset) {
  return static_cast<char>((offset ^ (offset >> 8) ^ (offset >> 31)) & 0xFF);
}

// One file, soldier.dat, of any size; its bytes come from the pattern. Far
// below the edge they are all one value, so that long reads are cheap.
class PatternRoster final : public platform::Env {
 public:
  explicit PatternRoster(std::int64_t size) : size_(size) {}

  std::int64_t last_read_position = -1;

  std::string resolve_name(std::string_view name) override { return "/r/" + std::string(name); }
  platform::Opened open_existing(const std::string& name, Access) override {
    if (name != "/r/soldier.dat") return {FileHandle{}, Refusal::FileNotFound};
    return {FileHandle{7}, Refusal::None, platform::FileKind::Regular, {1, 7}};
  }
  Refusal create_empty(const std::string&) override { return Refusal::AccessDenied; }
  Transferred read_at(FileHandle, std::int64_t position, char* destination,
                      std::size_t length) override {
    last_read_position = position;
    if (position >= size_) return {0, Refusal::None};
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(length), size_ - position));
    if (position + static_cast<std::int64_t>(count) < PLAIN_BELOW) {
      std::memset(destination, 'P', count);
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        destination[i] = byte_at(position + static_cast<std::int64_t>(i));
      }
    }
    return {count, Refusal::None};
  }
  Transferred write(FileHandle, const char*, std::size_t) override { return {0, Refusal::Other}; }
  Refusal truncate(FileHandle) override { return Refusal::Other; }
  Refusal close(FileHandle) override { return Refusal::None; }
  Transferred write_standard_output(const char*, std::size_t length) override {
    return {length, Refusal::None};
  }
  Transferred write_standard_error(const char*, std::size_t length) override {
    return {length, Refusal::None};
  }
  bool standard_output_is_terminal() override { return false; }
  bool standard_input_is_terminal() override { return false; }

  static char byte_at(std::int64_t offset) {
    return offset < PLAIN_BELOW ? 'P' : pattern_byte(offset);
  }

 private:
  static constexpr std::int64_t PLAIN_BELOW = EDGE - 4 * std::int64_t{LONG_READ};
  std::int64_t size_;
};

struct EdgeCase {
  const char* label;
  std::int64_t file_size;
  // Where the 68-byte reads start, below the edge.
  std::int64_t records_from;
  // 68-byte reads that succeed before the last read.
  int whole_reads;
  // The last read: fails with 63, or comes up short and ends the data.
  bool last_fails;
  // Bytes the last read obtains from the file when it does not fail.
  std::size_t last_obtains;
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.label; }

const EdgeCase EDGE_CASES[] = {
    // A record that ends exactly on the edge is read; the next one fails.
    {"RecordEndsOnTheEdge", EDGE + 1000, records_below_edge(3), 3, true, 0},
    // A record that would end one byte past the edge fails.
    {"RecordEndsOneBytePast", EDGE + 1000, records_below_edge(3) + 1, 2, true, 0},
    // The file ends on the edge: the read there obtains nothing, which is no
    // failure, and the data has ended.
    {"FileEndsOnTheEdge", EDGE, records_below_edge(2), 2, false, 0},
    // The file ends short of the edge inside a record: an ordinary short read.
    {"FileEndsBeforeTheEdge", EDGE - 30, records_below_edge(2), 1, false, 38},
    // A short read whose bytes alone would pass the edge fails as well.
    {"ShortReadPastTheEdge", EDGE + 10, records_below_edge(1) - 20, 1, true, 0},
};

class ReadPositionEdge : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(ReadPositionEdge, PositionStaysInTheSigned32BitRange) {
  const EdgeCase& c = GetParam();
  PatternRoster env(c.file_size);
  ChannelTable channels(env);
  channels.open_channel("soldier.dat", 1, ChannelMode::Record, SITE);
  std::vector<char> area(LONG_READ);

  std::int64_t position = 0;
  // Long reads up to the start of the records, the last one cut to land there.
  while (position < c.records_from) {
    const auto length =
        static_cast<std::uint16_t>(std::min<std::int64_t>(LONG_READ, c.records_from - position));
    channels.read_record(1, area.data(), length, SITE);
    position += length;
    ASSERT_EQ(channels.at_end_of_data(1, SITE), 0) << "at " << position;
  }

  for (int i = 0; i < c.whole_reads; ++i) {
    channels.read_record(1, area.data(), RECORD, SITE);
    ASSERT_EQ(env.last_read_position, position);
    for (std::size_t k = 0; k < RECORD; ++k) {
      ASSERT_EQ(area[k], PatternRoster::byte_at(position + static_cast<std::int64_t>(k)))
          << "record at " << position << ", byte " << k;
    }
    position += RECORD;
    ASSERT_EQ(channels.at_end_of_data(1, SITE), 0);
  }

  std::optional<FailureNumber> failed;
  try {
    channels.read_record(1, area.data(), RECORD, SITE);
  } catch (const Failure& failure) {
    failed = failure.number;
    EXPECT_EQ(failure.site, SITE);
  }
  EXPECT_EQ(env.last_read_position, position);
  if (c.last_fails) {
    // Past what a channel's position can hold: a position the file cannot have.
    EXPECT_EQ(failed,
              std::optional<FailureNumber>(failure_of(Refusal::BadPosition, ChannelStep::Read)));
    return;
  }
  ASSERT_EQ(failed, std::nullopt);
  EXPECT_EQ(channels.at_end_of_data(1, SITE), -1);
  for (std::size_t k = 0; k < RECORD; ++k) {
    const char want =
        k < c.last_obtains ? PatternRoster::byte_at(position + static_cast<std::int64_t>(k)) : '\0';
    ASSERT_EQ(area[k], want) << "byte " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Edges, ReadPositionEdge, ::testing::ValuesIn(EDGE_CASES),
                         [](const auto& param_info) { return std::string(param_info.param.label); });

}  // namespace
}  // namespace musters
