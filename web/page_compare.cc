#include "page_compare.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <utility>

#include "output/export_schema.h"
#include "output/number_text.h"
#include "page_json.h"
#include "roster/soldier_decoding.h"
#include "roster/soldier_record.h"
#include "runtime/channels.h"
#include "runtime/failure_rules.h"

namespace musters::page {
namespace {

// The rank's number slot, asked once: page_table.cc's, out of reach of the
// compiler here, and asked for every soldier.
const std::size_t RANK = rank_slot();

constexpr std::array<std::string_view, CHANGES> CHANGE_TEXTS{
    "joined", "gone", "died", "promoted", "demoted", "changed", "unchanged"};

// The 26 bytes taken eight at a time, each word mixed in by a multiply: a
// byte at a time (FNV-1a) took a third of the pairing's instructions.
std::uint64_t name_hash(std::string_view name) {
  static_assert(NAME_LENGTH == 26);
  std::array<std::uint64_t, 4> words{};
  std::memcpy(words.data(), name.data(), NAME_LENGTH);
  std::uint64_t hash = 0x9E3779B97F4A7C15U;
  for (const std::uint64_t word : words) hash = (hash ^ word) * 0xBF58476D1CE4E5B9U;
  return hash ^ (hash >> 31);
}

// Two names the same: compared a word at a time (the page's memcmp goes a
// byte at a time).
bool same_name(std::string_view one, std::string_view other) {
  std::array<std::uint64_t, 4> first{};
  std::array<std::uint64_t, 4> second{};
  std::memcpy(first.data(), one.data(), NAME_LENGTH);
  std::memcpy(second.data(), other.data(), NAME_LENGTH);
  return first == second;
}

// The soldiers of both rosters, the earlier's numbered first and the
// later's after them, each with the hash of its name above its number,
// sorted by the hash: a radix sort of three passes over the hash's 32 bits,
// which keeps the soldiers of one hash in their order. The names sorted so
// come together and are compared side by side. Looked up one by one in a
// table of open addressing, the names waited on memory at every one: the
// whole comparison of a million soldiers against a million took 0.48 to
// 0.58 s natively so, 0.29 to 0.33 s sorted (three runs each).
std::vector<std::uint64_t> by_name(const RosterRows& earlier, const RosterRows& later) {
  const std::size_t count = earlier.rows + later.rows;
  std::vector<std::uint64_t> keys(count);
  for (std::size_t soldier = 0; soldier < count; ++soldier) {
    const std::string_view name =
        soldier < earlier.rows ? earlier.name(soldier) : later.name(soldier - earlier.rows);
    keys[soldier] = (name_hash(name) & ~std::uint64_t{0xFFFFFFFFU}) | soldier;
  }
  std::vector<std::uint64_t> sorted(count);
  static constexpr std::size_t DIGITS = 2048;
  for (const unsigned shift : {32U, 43U, 54U}) {
    std::array<std::size_t, DIGITS> starts{};
    for (const std::uint64_t key : keys) ++starts.at((key >> shift) % DIGITS);
    std::size_t at = 0;
    for (std::size_t& start : starts) at += std::exchange(start, at);
    for (const std::uint64_t key : keys) sorted[starts.at((key >> shift) % DIGITS)++] = key;
    keys.swap(sorted);
  }
  return keys;
}

// Who is who in the two rosters: the earlier partner of each later soldier.
class Pairing {
 public:
  Pairing(const RosterRows& earlier, const RosterRows& later)
      : earlier_(earlier), later_(later), partner_(later.rows, -1), paired_(earlier.rows, 0) {
    by_place();
    const std::vector<std::uint64_t> keys = by_name(earlier, later);
    for (std::size_t from = 0; from < keys.size();) {
      std::size_t to = from + 1;
      while (to < keys.size() && (keys[to] >> 32) == (keys[from] >> 32)) ++to;
      among(std::span<const std::uint64_t>(keys).subspan(from, to - from));
      from = to;
    }
  }

  std::int32_t partner(std::size_t now) const { return partner_[now]; }
  bool paired(std::size_t before) const { return paired_[before] != 0; }

 private:
  static std::size_t soldier_of(std::uint64_t key) {
    return static_cast<std::size_t>(key & 0xFFFFFFFFU);
  }
  std::string_view name_of(std::size_t soldier) const {
    return soldier < earlier_.rows ? earlier_.name(soldier) : later_.name(soldier - earlier_.rows);
  }

  // The same place and the same name.
  void by_place() {
    for (std::size_t soldier = 0; soldier < std::min(earlier_.rows, later_.rows); ++soldier) {
      if (same_name(earlier_.name(soldier), later_.name(soldier))) pair(soldier, soldier);
    }
  }

  // Soldiers of one hash: those of each name among them, counted in each
  // roster, are paired where the name is found once in each.
  void among(std::span<const std::uint64_t> keys) {
    if (keys.size() < 2) return;
    // Most often two soldiers, one in each roster: the earlier comes first.
    if (keys.size() == 2) {
      const std::size_t before = soldier_of(keys[0]);
      const std::size_t now = soldier_of(keys[1]);
      if (before < earlier_.rows && now >= earlier_.rows &&
          same_name(name_of(before), name_of(now))) {
        pair(before, now - earlier_.rows);
      }
      return;
    }
    counted_.assign(keys.size(), 0);
    for (std::size_t first = 0; first + 1 < keys.size(); ++first) {
      if (counted_[first] != 0) continue;
      const std::string_view name = name_of(soldier_of(keys[first]));
      std::array<std::size_t, 2> found{};  // in the earlier roster, in the later
      std::array<std::size_t, 2> which{};
      for (std::size_t other = first; other < keys.size(); ++other) {
        const std::size_t soldier = soldier_of(keys[other]);
        if (counted_[other] != 0 || !same_name(name_of(soldier), name)) continue;
        counted_[other] = 1;
        const std::size_t side = soldier < earlier_.rows ? 0 : 1;
        ++found.at(side);
        which.at(side) = side == 0 ? soldier : soldier - earlier_.rows;
      }
      if (found == std::array<std::size_t, 2>{1, 1}) pair(which[0], which[1]);
    }
  }

  void pair(std::size_t before, std::size_t now) {
    if (paired_[before] != 0 || partner_[now] >= 0) return;  // already paired by place
    partner_[now] = static_cast<std::int32_t>(before);
    paired_[before] = 1;
  }

  const RosterRows& earlier_;
  const RosterRows& later_;
  std::vector<std::int32_t> partner_;  // of each later soldier, or -1
  std::vector<std::uint8_t> paired_;   // each earlier soldier
  std::vector<std::uint8_t> counted_;  // of the soldiers of one hash
};

Change change_between(const RosterRows& earlier, std::size_t before, const RosterRows& later,
                      std::size_t now) {
  const std::int16_t rank_before = earlier.numbers[RANK][before];
  const std::int16_t rank_now = later.numbers[RANK][now];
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

// The change of a number slot, later minus earlier; none for a rank where
// either is the rank of the dead.
std::int32_t number_change(std::size_t slot, std::int16_t before, std::int16_t now) {
  if (slot == RANK && (before == DEAD_RANK || now == DEAD_RANK)) return NO_CHANGE;
  return std::int32_t{now} - before;
}

std::uint8_t text_index(std::vector<std::string>& texts, std::string_view text) {
  std::size_t index = 0;
  while (index < texts.size() && texts[index] != text) ++index;
  if (index == texts.size()) texts.emplace_back(text);
  return static_cast<std::uint8_t>(index);
}

// One line of the file, composed in place: a row is at most 26 doubled
// quotes, twelve items and their changes, far below its size.
class Line {
 public:
  void add(std::string_view text) {
    // An empty text may have no bytes at all to copy from.
    if (text.empty()) return;
    std::memcpy(bytes_.data() + size_, text.data(), text.size());
    size_ += text.size();
  }
  void add(char c) { bytes_.at(size_++) = c; }
  // A text item as the export writes one: a double quote inside is written
  // twice, as CSV readers expect (output/delimited_export.cc).
  void quoted(std::string_view text) {
    add('"');
    for (std::size_t quote = text.find('"'); quote != std::string_view::npos;
         quote = text.find('"')) {
      add(text.substr(0, quote + 1));
      add('"');
      text.remove_prefix(quote + 1);
    }
    add(text);
    add('"');
  }
  // A whole number, bare: a minus sign where it is below 0, and its digits.
  void whole(std::int32_t value) {
    std::array<char, 11> digits{};

    std::size_t count = 0;
    auto magnitude =
        static_cast<std::uint32_t>(value < 0 ? -static_cast<std::int64_t>(value) : value);
    do {
      digits.at(count++) = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) add('-');
    while (count > 0) add(digits.at(--count));
  }
  std::string_view view() const { return {bytes_.data(), size_}; }
  void clear() { size_ = 0; }

 private:
  std::array<char, 1024> bytes_{};
  std::size_t size_ = 0;
};

// Text handed over a megabyte at a time.
class Pieces {
 public:
  static constexpr std::size_t PIECE = 1 << 20;

  explicit Pieces(TextReceiver& out) : out_(out) { text_.reserve(PIECE + 1024); }
  Pieces(const Pieces&) = delete;
  Pieces& operator=(const Pieces&) = delete;
  ~Pieces() { flush(); }

  void add(Line& line) {
    line.add("\r\n");
    text_ += line.view();
    line.clear();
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

}  // namespace

bool list_roster(platform::Env& env, RunObserver& observer) {
  ChannelTable channels(env);
  try {
    // A failure is said to be where the run's would be for the same step.
    channels.open_channel("soldier.dat", ROSTER_CHANNEL, ChannelMode::Record, site::OPEN_ROSTER);
    std::array<char, SOLDIER_RECORD_SIZE> area{};
    while (channels.at_end_of_data(ROSTER_CHANNEL, site::END_OF_ROSTER) == 0) {
      channels.read_record(ROSTER_CHANNEL, area.data(), SOLDIER_RECORD_SIZE, site::READ_RECORD);
      const SoldierRecord record = parse_soldier_record(area);
      if (record.name_is_empty()) break;
      observer.soldier_listed(decode_soldier(record));
    }
    channels.close_channels({ROSTER_CHANNEL}, site::CLOSE_ROSTER);
    return true;
  } catch (const Failure& failure) {
    // The roster is only read: nothing is left unwritten, and the engine
    // that held it ends with the comparison.
    observer.failure_reported(failure);
  } catch (const std::bad_alloc&) {
    observer.failure_reported(Failure{error::OUT_OF_MEMORY, site::OUT_OF_MEMORY, {}, {}});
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
  const Pairing pairing(earlier, later);
  Comparison comparison;
  comparison.soldiers.reserve(later.rows + earlier.rows);
  const auto add = [&comparison](std::int32_t before, std::int32_t now, Change change) {
    comparison.soldiers.push_back(ComparedSoldier{before, now, change});
    ++comparison.counts.at(static_cast<std::size_t>(change));
  };
  for (std::size_t now = 0; now < later.rows; ++now) {
    const std::int32_t before = pairing.partner(now);
    add(before, static_cast<std::int32_t>(now),
        before < 0 ? Change::Joined
                   : change_between(earlier, static_cast<std::size_t>(before), later, now));
  }
  for (std::size_t before = 0; before < earlier.rows; ++before) {
    if (!pairing.paired(before)) add(static_cast<std::int32_t>(before), -1, Change::Gone);
  }
  return comparison;
}

std::int32_t change_of(const Comparison& comparison, std::size_t soldier, std::size_t slot,
                       const RosterRows& earlier, const RosterRows& later) {
  const ComparedSoldier& compared = comparison.soldiers.at(soldier);
  if (compared.earlier < 0 || compared.later < 0) return NO_CHANGE;
  return number_change(slot, earlier.numbers.at(slot)[static_cast<std::size_t>(compared.earlier)],
                       later.numbers.at(slot)[static_cast<std::size_t>(compared.later)]);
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
  // Each roster's texts among the table's.
  std::vector<std::uint8_t> earlier_texts;
  std::vector<std::uint8_t> later_texts;
  earlier_texts.reserve(earlier.texts.size());
  later_texts.reserve(later.texts.size());
  for (const std::string& text : earlier.texts)
    earlier_texts.push_back(text_index(table.texts, text));
  for (const std::string& text : later.texts) later_texts.push_back(text_index(table.texts, text));
  for (std::size_t soldier = 0; soldier < rows; ++soldier) {
    const ComparedSoldier& compared = comparison.soldiers[soldier];
    const bool gone = compared.later < 0;
    const RosterRows& shown = gone ? earlier : later;
    const auto row = static_cast<std::size_t>(gone ? compared.earlier : compared.later);
    std::copy_n(shown.name(row).begin(), NAME_LENGTH,
                table.names.begin() + static_cast<std::ptrdiff_t>(soldier * NAME_LENGTH));
    table.numbers[soldier] = shown.numbers[RANK][row];
    table.text_indexes[soldier] = static_cast<std::uint8_t>(compared.change);
    table.text_indexes[rows + soldier] =
        (gone ? earlier_texts : later_texts).at(shown.text_indexes[RANK_TEXT_SLOT][row]);
  }
  // The changes a column at a time, each written in its order.
  for (std::size_t slot = 0; slot < NUMBER_SLOTS; ++slot) {
    const auto changes = std::span<std::int32_t>(table.numbers).subspan((1 + slot) * rows, rows);
    const std::span<const std::int16_t> before = earlier.numbers.at(slot);
    const std::span<const std::int16_t> now = later.numbers.at(slot);
    for (std::size_t soldier = 0; soldier < rows; ++soldier) {
      const ComparedSoldier& compared = comparison.soldiers[soldier];
      changes[soldier] = compared.earlier < 0 || compared.later < 0
                             ? NO_CHANGE
                             : number_change(slot, before[static_cast<std::size_t>(compared.earlier)],
                                             now[static_cast<std::size_t>(compared.later)]);
    }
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

namespace {

void add_header(Line& line) {
  line.add("Name, Change");
  for (std::size_t i = 1; i < EXPORT_COLUMNS.size(); ++i) {
    line.add(", ");
    line.add(EXPORT_COLUMNS.at(i).heading);
    line.add(", ");
    line.add(EXPORT_COLUMNS.at(i).heading);
    line.add(" change");
  }
}

// A soldier's row: the name and the change, then each item and its change.
void add_row(Line& line, const ComparedSoldier& compared, const RosterRows& earlier,
             const RosterRows& later) {
  const bool gone = compared.later < 0;
  const bool both = compared.earlier >= 0 && !gone;
  const RosterRows& shown = gone ? earlier : later;
  const auto row = static_cast<std::size_t>(gone ? compared.earlier : compared.later);
  const auto before = static_cast<std::size_t>(both ? compared.earlier : 0);
  line.quoted(shown.name(row));
  line.add(',');
  line.quoted(change_text(compared.change));
  for (std::size_t i = 1; i < EXPORT_COLUMNS.size(); ++i) {
    const TableColumn& column = table_columns().at(i);
    line.add(',');
    if (column.form == CellForm::Text) {
      const std::string_view text = shown.text(column.slot, row);
      line.quoted(text);
      line.add(',');
      const std::string_view earlier_text = both ? earlier.text(column.slot, before) : text;
      if (both) line.quoted(earlier_text == text ? std::string_view{} : earlier_text);
      continue;
    }
    const std::int16_t value = shown.numbers.at(column.slot)[row];
    // As soldier.cdf writes it: the stats as quoted texts with their sign
    // position, the rank, missions and kills bare.
    if (EXPORT_COLUMNS.at(i).form == ExportForm::Number) {
      line.add(bare_number_text(value).view());
    } else {
      line.add('"');
      line.add(number_text(value).view());
      line.add('"');
    }
    line.add(',');
    const std::int32_t change =
        both ? number_change(column.slot, earlier.numbers.at(column.slot)[before], value) : NO_CHANGE;
    if (change != NO_CHANGE) line.whole(change);
  }
}

}  // namespace

void write_comparison(const Comparison& comparison, const RosterRows& earlier,
                      const RosterRows& later, TextReceiver& out) {
  Pieces pieces(out);
  Line line;
  add_header(line);
  pieces.add(line);
  for (const ComparedSoldier& compared : comparison.soldiers) {
    add_row(line, compared, earlier, later);
    pieces.add(line);
  }
}

}  // namespace musters::page
