// One record, any 68 bytes, through parsing, decoding and the three writers.
// Inputs of another length are cut or filled with bytes 0 to 68, as a read
// at the end of soldier.dat fills them.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "output/console.h"
#include "output/console_listing.h"
#include "output/delimited_export.h"
#include "output/number_text.h"
#include "output/print.h"
#include "output/text_report.h"
#include "roster/soldier_decoding.h"
#include "roster/soldier_record.h"
#include "runtime/channels.h"
#include "support/fake_env.h"
#include "support/soldier_model.h"

namespace {

using musters::ChannelMode;
using musters::NumberText;
using musters::testing::ModelFields;

constexpr musters::CallSite SITE{0x0F00, 0x0001};

// Reads a number_text back, checking its form on the way: a blank or a minus
// sign, then digits without a leading zero.
int parse_number_text(std::string_view text) {
  FUZZ_CHECK(text.size() >= 2 && text.size() <= 6);
  FUZZ_CHECK(text[0] == ' ' || text[0] == '-');
  FUZZ_CHECK(text.size() == 2 || text[1] != '0');
  int magnitude = 0;
  for (const char c : text.substr(1)) {
    FUZZ_CHECK(c >= '0' && c <= '9');
    magnitude = magnitude * 10 + (c - '0');
  }
  FUZZ_CHECK(text[0] == ' ' || magnitude != 0);
  return text[0] == '-' ? -magnitude : magnitude;
}

void check_number_texts(std::int16_t value) {
  const NumberText full = musters::number_text(value);
  FUZZ_CHECK(parse_number_text(full.view()) == value);
  const NumberText bare = musters::bare_number_text(value);
  const std::string_view want = value < 0 ? full.view() : full.view().substr(1);
  FUZZ_CHECK_BYTES(bare.view(), want);
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    FUZZ_CHECK(end != std::string_view::npos);
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  return lines;
}

// Line lengths of a report block, without the line end.
struct Span {
  std::size_t low, high;
};
constexpr std::array<Span, 16> BLOCK_LINES{{{32, 32},
                                            {16, 22},
                                            {11, 16},
                                            {8, 13},
                                            {12, 23},
                                            {51, 51},
                                            {21, 23},
                                            {21, 23},
                                            {21, 23},
                                            {21, 24},
                                            {21, 23},
                                            {21, 23},
                                            {21, 23},
                                            {21, 23},
                                            {0, 0},
                                            {0, 0}}};

// Line 1 holds the name, which may itself hold CR LF: it is taken by its
// width, the lines after it by their line ends.
void check_block(std::string_view block) {
  FUZZ_CHECK(block.size() >= 34 && block.substr(32, 2) == "\r\n");
  std::vector<std::string_view> lines{block.substr(0, 32)};
  for (const std::string_view line : lines_of(block.substr(34))) lines.push_back(line);
  FUZZ_CHECK(lines.size() == BLOCK_LINES.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    FUZZ_CHECK(lines[i].size() >= BLOCK_LINES[i].low && lines[i].size() <= BLOCK_LINES[i].high);
  }
}

// Reads the quoted item at the start of `row` as CSV readers do (a doubled
// quote is one quote, a single one ends the item); returns its text and
// drops the item from `row`.
std::string take_quoted_item(std::string_view& row) {
  FUZZ_CHECK(!row.empty() && row[0] == '"');
  std::string text;
  std::size_t at = 1;
  for (;; ++at) {
    FUZZ_CHECK(at < row.size());
    if (row[at] != '"') {
      text += row[at];
    } else if (at + 1 < row.size() && row[at + 1] == '"') {
      text += '"';
      ++at;
    } else {
      break;
    }
  }
  row.remove_prefix(at + 1);
  return text;
}

// The name item may hold commas and quotes, each quote doubled; the twelve
// items after it hold neither.
void check_row(std::string_view file, const ModelFields& f) {
  const std::string_view header = musters::testing::MODEL_HEADER_LINE;
  FUZZ_CHECK(file.substr(0, header.size()) == header);
  std::string_view row = file.substr(header.size());
  FUZZ_CHECK(row.size() >= 2 && row.substr(row.size() - 2) == "\r\n");
  row.remove_suffix(2);
  const auto quotes = static_cast<std::size_t>(std::count(f.name.begin(), f.name.end(), '"'));
  FUZZ_CHECK(row.size() >= 81 + quotes && row.size() <= 124 + quotes);
  std::string_view rest = row;
  FUZZ_CHECK(take_quoted_item(rest) == f.name);
  FUZZ_CHECK(!rest.empty() && rest[0] == ',');
  rest.remove_prefix(1);
  std::vector<std::string_view> items{row.substr(0, row.size() - rest.size() - 1)};
  for (std::size_t comma = rest.find(','); comma != std::string_view::npos; comma = rest.find(',')) {
    items.push_back(rest.substr(0, comma));
    rest.remove_prefix(comma + 1);
  }
  items.push_back(rest);
  FUZZ_CHECK(items.size() == 13);
  const int numbers[3] = {f.rank, f.missions, f.kills};
  for (std::size_t i = 0; i < 3; ++i) {
    // A bare number is a number_text without its blank.
    FUZZ_CHECK(!items[1 + i].empty());
    const std::string padded =
        items[1 + i].front() == '-' ? std::string(items[1 + i]) : " " + std::string(items[1 + i]);
    FUZZ_CHECK(parse_number_text(padded) == numbers[i]);
  }
  for (std::size_t i = 4; i < 13; ++i) {
    FUZZ_CHECK(items[i].size() >= 2 && items[i].front() == '"' && items[i].back() == '"');
  }
  for (std::size_t i = 0; i < 8; ++i) {
    const std::string_view item = items[5 + i];
    FUZZ_CHECK(parse_number_text(item.substr(1, item.size() - 2)) == f.stats[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::array<char, musters::SOLDIER_RECORD_SIZE> bytes{};
  for (std::size_t i = 0; i < size && i < bytes.size(); ++i) bytes[i] = static_cast<char>(data[i]);
  const std::string_view raw(bytes.data(), bytes.size());
  const ModelFields want = musters::testing::model_fields(raw);

  const musters::SoldierRecord record = musters::parse_soldier_record(bytes);
  FUZZ_CHECK(record.rank() == want.rank);
  FUZZ_CHECK(record.missions() == want.missions);
  FUZZ_CHECK(record.kills() == want.kills);
  FUZZ_CHECK_BYTES(record.name(), raw.substr(16, 26));
  FUZZ_CHECK(record.name_is_empty() == (raw[16] == '\0'));
  FUZZ_CHECK(record.armour() == want.armour);

  const musters::DecodedSoldier soldier = musters::decode_soldier(record);
  FUZZ_CHECK(soldier.name_text().size() == 26);
  FUZZ_CHECK(soldier.name_text().find('\0') == std::string_view::npos);
  FUZZ_CHECK_BYTES(soldier.name_text(), want.name);
  FUZZ_CHECK(soldier.rank == want.rank && soldier.missions == want.missions &&
             soldier.kills == want.kills);
  FUZZ_CHECK_BYTES(soldier.rank_text.view(), musters::testing::model_rank_text(want.rank));
  FUZZ_CHECK_BYTES(soldier.armour_text.view(), musters::testing::model_armour_text(want.armour));
  const NumberText* stats[8] = {
      &soldier.time_units_text,        &soldier.stamina_text,   &soldier.health_text,
      &soldier.bravery_text,           &soldier.reactions_text, &soldier.firing_accuracy_text,
      &soldier.throwing_accuracy_text, &soldier.strength_text};
  for (std::size_t i = 0; i < 8; ++i)
    FUZZ_CHECK(parse_number_text(stats[i]->view()) == want.stats[i]);

  check_number_texts(record.rank());
  check_number_texts(record.missions());
  check_number_texts(record.kills());
  // Two bytes the record never interprets: any 16-bit value at all.
  check_number_texts(static_cast<std::int16_t>(static_cast<std::uint16_t>(
      static_cast<unsigned char>(bytes[64]) | static_cast<unsigned char>(bytes[65]) << 8)));

  musters::testing::FakeEnv env;
  musters::ChannelTable channels(env);
  musters::Console console(env);
  musters::Printer printer(channels, console);
  channels.open_channel("soldier.txt", 2, ChannelMode::Output, SITE);
  channels.open_channel("soldier.cdf", 3, ChannelMode::Output, SITE);
  musters::TextReport(printer, 2).write_block(soldier);
  musters::DelimitedExport exporter(printer, 3);
  exporter.write_export_header();
  exporter.write_export_row(soldier);
  musters::ConsoleListing(printer).list(soldier);
  channels.close_all_channels(SITE);
  console.flush();

  const std::string block = env.file("soldier.txt");
  // The lengths hold for the soldiers that get a block: the run writes none
  // for rank -1, whose line 2 is shorter.
  if (want.rank != -1) check_block(block);
  FUZZ_CHECK_BYTES(block, musters::testing::model_block(raw));
  const std::string exported = env.file("soldier.cdf");
  check_row(exported, want);
  FUZZ_CHECK_BYTES(
      exported, std::string(musters::testing::MODEL_HEADER_LINE) + musters::testing::model_row(raw));
  FUZZ_CHECK_BYTES(env.standard_output, musters::testing::model_listing(raw));
  return 0;
}
