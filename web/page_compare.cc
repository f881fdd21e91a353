#include "page_compare.h"

#include <algorithm>
#include <bit>
#include <new>
#include <utility>

#include "output/export_schema.h"
#include "output/number_text.h"
#include "page_json.h"
#include "roster/soldier_decoding.h"
#include "roster/soldier_record.h"
#include "runtime/channels.h"

namespace musters::page {
namespace {

// Where a failure of the listing is said to be: the run's own places for
// the same steps.
constexpr CallSite OPEN_ROSTER{0x1000, 0x0010};
constexpr CallSite END_OF_ROSTER{0x1000, 0x0050};
constexpr CallSite READ_RECORD{0x1000, 0x0060};
constexpr CallSite CLOSE_ROSTER{0x1000, 0x0110};

// Which columns of soldier.cdf hold bare numbers.
constexpr auto BARE_COLUMNS = []<std::size_t... COLUMN>(std::index_sequence<COLUMN...>) {
  return std::array<bool, sizeof...(COLUMN)>{is_bare_number<COLUMN>()...};
}(std::make_index_sequence<EXPORT_COLUMNS.size()>{});

constexpr std::array<std::string_view, CHANGES> CHANGE_TEXTS{
    "joined", "gone", "died", "promoted", "demoted", "changed", "unchanged"};

// The soldiers of one name, in each roster: how many, and the first.
struct NameGroup {
  std::uint32_t earlier_count = 0;
  std::uint32_t later_count = 0;
  std::int32_t earlier = -1;
  std::int32_t later = -1;
};

std::uint64_t name_hash(std::string_view name) {
  std::uint64_t hash = 0xCBF29CE484222325U;  // FNV-1a
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001B3U;
  }
  return hash ^ (hash >> 32);
}

// The soldiers of both rosters by name, in a table of open addressing: a
// million names a side in a few tens of milliseconds, where a map of
// strings takes a node and a copy per name.
class NameGroups {
 public:
  NameGroups(const RosterRows& earlier, const RosterRows& later)
      : earlier_(earlier), later_(later) {
    const std::size_t size = std::bit_ceil(2 * (earlier.rows + later.rows) + 2);
    slots_.assign(size, 0);
    groups_.reserve(earlier.rows + later.rows);
    for (std::size_t soldier = 0; soldier < earlier.rows; ++soldier) {
      NameGroup& group = of(earlier.name(soldier));
      if (group.earlier_count++ == 0) group.earlier = static_cast<std::int32_t>(soldier);
    }
    for (std::size_t soldier = 0; soldier < later.rows; ++soldier) {
      NameGroup& group = of(later.name(soldier));
      if (group.later_count++ == 0) group.later = static_cast<std::int32_t>(soldier);
    }
  }

  const std::vector<NameGroup>& groups() const { return groups_; }

 private:
  NameGroup& of(std::string_view name) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = name_hash(name) & mask;; at = (at + 1) & mask) {
      if (slots_[at] == 0) {
        groups_.emplace_back();
        slots_[at] = static_cast<std::uint32_t>(groups_.size());
        return groups_.back();
      }
      NameGroup& group = groups_[slots_[at] - 1];
      const std::string_view known = group.earlier >= 0
                                         ? earlier_.name(static_cast<std::size_t>(group.earlier))
                                         : later_.name(static_cast<std::size_t>(group.later));
      if (known == name) return group;
    }
  }

  const RosterRows& earlier_;
  const RosterRows& later_;
  std::vector<std::uint32_t> slots_;  // a group's index + 1; 0 is free
  std::vector<NameGroup> groups_;
};

Change change_between(const RosterRows& earlier, std::size_t before, const RosterRows& later,
                      std::size_t now) {
  const std::int16_t rank_before = earlier.numbers[rank_slot()][before];
  const std::int16_t rank_now = later.numbers[rank_slot()][now];
  if (rank_before != DEAD_RANK) {
    if (rank_now == DEAD_RANK) return Change::Died;
    if (rank_now > rank_before) return Change::Promoted;
    if (rank_now < rank_before) return Change::Demoted;
  }
  for (std::size_t slot = 0; slot < NUMBER_SLOTS; ++slot) {
    if (earlier.numbers.at(slot)[before] != later.numbers.at(slot)[now]) return Change::Changed;
  }
  for (std::size_t slot = 0; slot < TEXT_SLOTS; ++slot) {
    if (earlier.text(slot, before) != later.text(slot, now)) return Change::Changed;
  }
  return Change::Unchanged;
}

std::uint8_t text_index(std::vector<std::string>& texts, std::string_view text) {
  std::size_t index = 0;
  while (index < texts.size() && texts[index] != text) ++index;
  if (index == texts.size()) texts.emplace_back(text);
  return static_cast<std::uint8_t>(index);
}

// Text handed over a megabyte at a time.
class Pieces {
 public:
  static constexpr std::size_t PIECE = 1 << 20;

  explicit Pieces(TextReceiver& out) : out_(out) { text_.reserve(PIECE + 1024); }
  Pieces(const Pieces&) = delete;
  Pieces& operator=(const Pieces&) = delete;
  ~Pieces() { flush(); }

  std::string& text() { return text_; }
  void line_done() {
    text_ += "\r\n";
    if (text_.size() >= PIECE) flush();
  }

 private:
  void flush() {
    if (!text_.empty()) out_.take_text(text_);
    text_.clear();
  }

  TextReceiver& out_;
  std::string text_;
};

// A text item as the export writes one: a double quote inside is written
// twice, as CSV readers expect (output/delimited_export.cc).
void quoted(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
}

}  // namespace

bool list_roster(platform::Env& env, RunObserver& observer) {
  ChannelTable channels(env);
  try {
    channels.open_channel("soldier.dat", ROSTER_CHANNEL, ChannelMode::Record, OPEN_ROSTER);
    std::array<char, SOLDIER_RECORD_SIZE> area{};
    while (channels.at_end_of_data(ROSTER_CHANNEL, END_OF_ROSTER) == 0) {
      channels.read_record(ROSTER_CHANNEL, area.data(), SOLDIER_RECORD_SIZE, READ_RECORD);
      const SoldierRecord record = parse_soldier_record(area);
      if (record.name_is_empty()) break;
      observer.soldier_listed(decode_soldier(record));
    }
    channels.close_channels({ROSTER_CHANNEL}, CLOSE_ROSTER);
    return true;
  } catch (const Failure& failure) {
    // The roster is only read: nothing is left unwritten, and the engine
    // that held it ends with the comparison.
    observer.failure_reported(failure);
  } catch (const std::bad_alloc&) {
    observer.failure_reported(Failure{error::OUT_OF_MEMORY, OUT_OF_MEMORY_SITE, {}});
  }
  return false;
}

void KeptRows::take_rows(const RowChunk& chunk) {
  names_.insert(names_.end(), chunk.names.begin(), chunk.names.end());
  for (std::size_t slot = 0; slot < NUMBER_SLOTS; ++slot) {
    const auto column = chunk.numbers.subspan(slot * chunk.rows, chunk.rows);
    numbers_.at(slot).insert(numbers_.at(slot).end(), column.begin(), column.end());
  }
  for (std::size_t slot = 0; slot < TEXT_SLOTS; ++slot) {
    const auto column = chunk.text_indexes.subspan(slot * chunk.rows, chunk.rows);
    text_indexes_.at(slot).insert(text_indexes_.at(slot).end(), column.begin(), column.end());
  }
  rows_ += chunk.rows;
}

RosterRows KeptRows::rows(std::span<const std::string> texts) const {
  RosterRows rows{rows_, names_, {}, {}, texts};
  for (std::size_t slot = 0; slot < NUMBER_SLOTS; ++slot) rows.numbers.at(slot) = numbers_.at(slot);
  for (std::size_t slot = 0; slot < TEXT_SLOTS; ++slot) {
    rows.text_indexes.at(slot) = text_indexes_.at(slot);
  }
  return rows;
}

std::string_view change_text(Change change) {
  return CHANGE_TEXTS.at(static_cast<std::size_t>(change));
}

Comparison compare_rosters(const RosterRows& earlier, const RosterRows& later) {
  std::vector<std::int32_t> partner(later.rows, -1);  // of each later soldier
  std::vector<bool> paired(earlier.rows, false);      // each earlier soldier
  for (std::size_t soldier = 0; soldier < std::min(earlier.rows, later.rows); ++soldier) {
    if (earlier.name(soldier) == later.name(soldier)) {
      partner[soldier] = static_cast<std::int32_t>(soldier);
      paired[soldier] = true;
    }
  }
  const NameGroups names(earlier, later);
  for (const NameGroup& group : names.groups()) {
    if (group.earlier_count != 1 || group.later_count != 1) continue;
    const auto before = static_cast<std::size_t>(group.earlier);
    const auto now = static_cast<std::size_t>(group.later);
    if (paired[before] || partner[now] >= 0) continue;  // already paired by place
    partner[now] = group.earlier;
    paired[before] = true;
  }
  Comparison comparison;
  comparison.soldiers.reserve(later.rows + earlier.rows);
  const auto add = [&comparison](std::int32_t before, std::int32_t now, Change change) {
    comparison.soldiers.push_back(ComparedSoldier{before, now, change});
    ++comparison.counts.at(static_cast<std::size_t>(change));
  };
  for (std::size_t now = 0; now < later.rows; ++now) {
    const std::int32_t before = partner[now];
    add(before, static_cast<std::int32_t>(now),
        before < 0 ? Change::Joined
                   : change_between(earlier, static_cast<std::size_t>(before), later, now));
  }
  for (std::size_t before = 0; before < earlier.rows; ++before) {
    if (!paired[before]) add(static_cast<std::int32_t>(before), -1, Change::Gone);
  }
  return comparison;
}

std::int32_t change_of(const Comparison& comparison, std::size_t soldier, std::size_t slot,
                       const RosterRows& earlier, const RosterRows& later) {
  const ComparedSoldier& compared = comparison.soldiers.at(soldier);
  if (compared.earlier < 0 || compared.later < 0) return NO_CHANGE;
  const std::int32_t before = earlier.numbers.at(slot)[static_cast<std::size_t>(compared.earlier)];
  const std::int32_t now = later.numbers.at(slot)[static_cast<std::size_t>(compared.later)];
  if (slot == rank_slot() && (before == DEAD_RANK || now == DEAD_RANK)) return NO_CHANGE;
  return now - before;
}

ComparedTable compared_table(const Comparison& comparison, const RosterRows& earlier,
                             const RosterRows& later) {
  ComparedTable table;
  const std::size_t rows = comparison.soldiers.size();
  table.rows = rows;
  table.texts.assign(CHANGE_TEXTS.begin(), CHANGE_TEXTS.end());
  table.names.resize(rows * NAME_LENGTH);
  table.numbers.resize(rows * COMPARED_NUMBER_SLOTS);
  table.text_indexes.resize(rows * TEXT_SLOTS);
  for (std::size_t soldier = 0; soldier < rows; ++soldier) {
    const ComparedSoldier& compared = comparison.soldiers[soldier];
    const bool gone = compared.later < 0;
    const RosterRows& shown = gone ? earlier : later;
    const auto row = static_cast<std::size_t>(gone ? compared.earlier : compared.later);
    std::copy_n(shown.name(row).begin(), NAME_LENGTH,
                table.names.begin() + static_cast<std::ptrdiff_t>(soldier * NAME_LENGTH));
    table.numbers[soldier] = shown.numbers[rank_slot()][row];
    for (std::size_t slot = 0; slot < NUMBER_SLOTS; ++slot) {
      table.numbers[(1 + slot) * rows + soldier] = change_of(comparison, soldier, slot, earlier, later);
    }
    table.text_indexes[soldier] = static_cast<std::uint8_t>(compared.change);
    table.text_indexes[rows + soldier] = text_index(table.texts, shown.text(RANK_TEXT_SLOT, row));
  }
  return table;
}

std::string describe_comparison(const Comparison& comparison, const ComparedTable& table) {
  std::string description;
  Json json(description);
  json.raw("{").key("columns").raw("[");
  json.item().raw(R"({"heading":"Name","form":"name"})");
  json.item().raw(R"({"heading":"Change","form":"text","slot":0})");
  json.item().raw(R"({"heading":"Rank","form":"number","slot":0,"withText":)");
  json.number(RANK_TEXT_SLOT).raw("}");
  for (const TableColumn& column : table_columns()) {
    if (column.form != CellForm::Number) continue;
    json.item().raw("{").key("heading").text(column.heading).key("form").text("change");
    json.key("slot").number(1 + column.slot).raw("}");
  }
  json.raw("]").key("texts").raw("[");
  for (const std::string& text : table.texts) json.item().text(text);
  json.raw("]").key("rankSlot").number(0).key("deadRank").number(int{DEAD_RANK});
  json.key("nameLength").number(NAME_LENGTH);
  json.key("rows").number(table.rows).key("noChange").number(NO_CHANGE);
  json.key("counts").raw("{");
  for (std::size_t change = 0; change < CHANGES; ++change) {
    json.key(CHANGE_TEXTS.at(change)).number(comparison.counts.at(change));
  }
  json.raw("}}");
  return description;
}

void write_comparison(const Comparison& comparison, const RosterRows& earlier,
                      const RosterRows& later, TextReceiver& out) {
  Pieces pieces(out);
  std::string& line = pieces.text();
  line += "Name, Change";
  for (std::size_t i = 1; i < EXPORT_COLUMNS.size(); ++i) {
    line.append(", ").append(EXPORT_COLUMNS.at(i).heading);
    line.append(", ").append(EXPORT_COLUMNS.at(i).heading).append(" change");
  }
  pieces.line_done();
  for (std::size_t soldier = 0; soldier < comparison.soldiers.size(); ++soldier) {
    const ComparedSoldier& compared = comparison.soldiers[soldier];
    const bool gone = compared.later < 0;
    const bool both = compared.earlier >= 0 && !gone;
    const RosterRows& shown = gone ? earlier : later;
    const auto row = static_cast<std::size_t>(gone ? compared.earlier : compared.later);
    quoted(line, shown.name(row));
    line += ',';
    quoted(line, change_text(compared.change));
    for (std::size_t i = 1; i < EXPORT_COLUMNS.size(); ++i) {
      const TableColumn& column = table_columns().at(i);
      line += ',';
      if (column.form == CellForm::Text) {
        const std::string_view text = shown.text(column.slot, row);
        quoted(line, text);
        line += ',';
        if (both) {
          const std::string_view before =
              earlier.text(column.slot, static_cast<std::size_t>(compared.earlier));
          quoted(line, before == text ? std::string_view{} : before);
        }
        continue;
      }
      const std::int16_t value = shown.numbers.at(column.slot)[row];
      // As soldier.cdf writes it: the stats as quoted texts with their sign
      // position, the rank, missions and kills bare.
      if (BARE_COLUMNS.at(i)) {
        line += bare_number_text(value).view();
      } else {
        quoted(line, number_text(value).view());
      }
      line += ',';
      const std::int32_t change = change_of(comparison, soldier, column.slot, earlier, later);
      if (change != NO_CHANGE) line += std::to_string(change);
    }
    pieces.line_done();
  }
}

}  // namespace musters::page
