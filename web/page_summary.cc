/*
 * Counts a run's soldiers chunk by chunk and turns the counts into a JSON summary. start() has to
 * succeed before the first chunk, because take_rows() indexes the count arrays without a check.
 * take_rows() adds each chunk to arrays with one cell per 16-bit value and to short leader lists,
 * so no rows are kept. ranks() and spread() read those counts afterwards, and describe_summary()
 * writes their results with the leaders. The column slots are looked up in table_columns(), so
 * they follow the layout of the chunks.
 */
#include "page_summary.h"

#include <algorithm>
#include <new>
#include <numeric>
#include <span>

#include "page_json.h"

namespace musters::page {
namespace {

// Subtracting it turns a 16-bit value into an index from 0: -32768 gives 0, 0 gives 32768 and
// 32767 gives 65535. Adding it turns an index back into the value.
constexpr int LOWEST = -32768;

// The number slots of the columns `wanted` takes, in the export's order.
template <std::size_t COUNT>
std::array<std::size_t, COUNT> slots_where(bool (*wanted)(const ExportColumn&)) {
  std::array<std::size_t, COUNT> slots{};
  std::size_t found = 0;
  for (std::size_t i = 0; i < EXPORT_COLUMNS.size(); ++i) {
    if (table_columns()[i].form == CellForm::Number && wanted(EXPORT_COLUMNS[i])) {
      // at() throws if more columns match than COUNT; if fewer match, the slots left over stay 0.
      slots.at(found++) = table_columns()[i].slot;
    }
  }
  return slots;
}

// A median of whole values is a whole or a half.
std::string half_text(int twice) {
  // Division truncates towards zero, so the sign is written apart from the whole part: -7 gives -3
  // and "-3.5", while -1 gives 0 and still has to read "-0.5".
  const int whole = twice / 2;
  if (twice % 2 == 0) return std::to_string(whole);
  return (twice < 0 ? "-" : "") + std::to_string(whole < 0 ? -whole : whole) + ".5";
}

}  // namespace

const std::array<std::size_t, STATS>& stat_slots() {
  static const auto SLOTS =
      slots_where<STATS>([](const ExportColumn& column) { return column.form == ExportForm::Stat; });
  return SLOTS;
}

// Every number but the rank.
const std::array<std::size_t, STATS + 2>& leader_slots() {
  static const auto SLOTS = slots_where<STATS + 2>([](const ExportColumn& column) {
    return column.form == ExportForm::Stat ||
           (column.form == ExportForm::Number && column.number != &DecodedSoldier::rank);
  });
  return SLOTS;
}

bool RosterSummary::start() {
  rows_ = 0;
  for (auto& leaders : leaders_) leaders.clear();
  try {
    rank_counts_.assign(VALUES, 0);
    rank_texts_.assign(VALUES, 0);
    for (auto& counts : stat_counts_) counts.assign(VALUES, 0);
  } catch (const std::bad_alloc&) {
    // Arrays left empty are what ranks() and spread() test for, so after a failure both report
    // nothing.
    rank_counts_ = {};
    rank_texts_ = {};
    for (auto& counts : stat_counts_) counts = {};
    return false;
  }
  return true;
}

void RosterSummary::take_rows(const RowChunk& chunk) {
  const std::size_t rows = chunk.rows;
  const auto column = [&chunk, rows](std::size_t slot) {
    return chunk.numbers.subspan(slot * rows, rows);
  };
  const auto ranks = column(rank_slot());
  const auto rank_texts = chunk.text_indexes.subspan(RANK_TEXT_SLOT * rows, rows);
  for (std::size_t row = 0; row < rows; ++row) {
    const auto code = static_cast<std::size_t>(ranks[row] - LOWEST);
    ++rank_counts_[code];
    // The last row with a code sets its text, so a code is expected to come with the same text
    // throughout a run.
    rank_texts_[code] = rank_texts[row];
  }
  for (std::size_t stat = 0; stat < STATS; ++stat) {
    const auto values = column(stat_slots()[stat]);
    auto& counts = stat_counts_.at(stat);
    for (std::size_t row = 0; row < rows; ++row) {
      // The dead count towards their rank above but not towards the stats.
      if (ranks[row] != DEAD_RANK) ++counts[static_cast<std::size_t>(values[row] - LOWEST)];
    }
  }
  for (std::size_t leader = 0; leader < leaders_.size(); ++leader) {
    const auto values = column(leader_slots().at(leader));
    auto& best = leaders_.at(leader);
    for (std::size_t row = 0; row < rows; ++row) {
      const std::int16_t value = values[row];
      // A full list is sorted from high to low, so a value no higher than its last cannot enter,
      // and an equal one loses to the soldier listed earlier. With 9, 7, 7 held, another 7 is
      // skipped and an 8 goes in second.
      if (ranks[row] == DEAD_RANK || (best.size() == LEADERS && value <= best.back().value)) {
        continue;
      }
      // After those with the same value: they were listed first.
      const auto at = std::find_if(best.begin(), best.end(),
                                   [value](const Leader& other) { return other.value < value; });
      best.insert(at, Leader{rows_ + row, value});
      if (best.size() > LEADERS) best.pop_back();
    }
  }
  // Raised only after the leaders are done: until then rows_ is the number of rows in earlier
  // chunks, which makes rows_ + row the soldier's place in the whole run.
  rows_ += rows;
}

std::vector<RankCount> RosterSummary::ranks() const {
  std::vector<RankCount> ranks;
  // The codes as unsigned 16-bit values: 0, 1, ... 32767, then -32768 ... -1.
  for (std::size_t unsigned_code = 0; unsigned_code < VALUES; ++unsigned_code) {
    const std::size_t code = (unsigned_code + VALUES / 2) % VALUES;  // from -32768
    if (rank_counts_.empty() || rank_counts_[code] == 0) continue;
    const std::uint8_t text = rank_texts_[code];
    auto known = std::find_if(ranks.begin(), ranks.end(),
                              [text](const RankCount& rank) { return rank.text == text; });
    // Codes that share a text become one entry, placed where the first of them came.
    if (known == ranks.end()) known = ranks.insert(ranks.end(), RankCount{text, 0});
    known->count += rank_counts_[code];
    // One code of the dead marks the whole merged entry as dead.
    known->dead = known->dead || static_cast<int>(code) + LOWEST == DEAD_RANK;
  }
  return ranks;
}

Spread RosterSummary::spread(std::size_t stat) const {
  Spread spread;
  const auto& counts = stat_counts_.at(stat);
  if (counts.empty()) return spread;
  std::size_t low = VALUES;
  std::size_t high = 0;
  for (std::size_t value = 0; value < VALUES; ++value) {
    if (counts[value] == 0) continue;
    low = std::min(low, value);
    high = value;
    spread.count += counts[value];
  }
  if (spread.count == 0) return spread;
  spread.min = static_cast<int>(low) + LOWEST;
  spread.max = static_cast<int>(high) + LOWEST;
  // The middle one or two, counted from 0.
  const std::uint32_t lower_middle = (spread.count - 1) / 2;
  const std::uint32_t upper_middle = spread.count / 2;
  std::uint32_t before = 0;
  std::size_t step = 0;
  for (std::size_t value = low; value <= high; ++value) {
    if (counts[value] == 0) continue;
    // gcd(0, n) is n, so the lowest value leaves 0 and the next sets the first distance. For 10,
    // 20 and 40 the step goes 0, 10, then gcd(10, 30) = 10.
    step = std::gcd(step, value - low);
    const int shown = static_cast<int>(value) + LOWEST;
    // Each value covers the places from before up to before + its count. For 10, 20, 20, 40 the
    // middle places are 1 and 2, both covered by 20, so twice the median is 40. With an odd count
    // both places are the same and its value is added twice.
    if (before <= lower_middle && lower_middle < before + counts[value]) spread.twice_median += shown;
    if (before <= upper_middle && upper_middle < before + counts[value]) spread.twice_median += shown;
    before += counts[value];
  }
  // When all values are equal the step is still 0, and the division below needs at least 1.
  step = std::max<std::size_t>(step, 1);
  spread.step = static_cast<int>(step);
  const std::size_t places = (high - low) / step + 1;
  // Rounded up, so that there are never more than MOST_BINS bins: 45 places give a width of 3 and
  // 15 bins.
  const std::size_t width = (places + MOST_BINS - 1) / MOST_BINS;  // in steps, each bin
  for (std::size_t from = low; from <= high; from += width * step) {
    // Ends on the bin's last possible value. With step 10 and width 2, a bin from 10 ends at 20
    // and the next starts at 30; nothing between them can have a count. The last bin is cut off at
    // the highest value.
    const std::size_t to = std::min(high, from + (width - 1) * step);
    Bin bin{static_cast<int>(from) + LOWEST, static_cast<int>(to) + LOWEST, 0};
    for (std::size_t value = from; value <= to; ++value) bin.count += counts[value];
    spread.bins.push_back(bin);
  }
  return spread;
}

std::string describe_summary(const RosterSummary& summary) {
  std::string description;
  Json json(description);
  json.raw("{").key("ranks").raw("[");
  for (const RankCount& rank : summary.ranks()) {
    json.item().raw("{").key("text").number(rank.text).key("count").number(rank.count);
    json.key("dead").raw(rank.dead ? "true" : "false").raw("}");
  }
  json.raw("]").key("stats").raw("[");
  for (std::size_t stat = 0; stat < STATS; ++stat) {
    const Spread spread = summary.spread(stat);
    json.item().raw("{").key("slot").number(stat_slots()[stat]).key("count").number(spread.count);
    // With no living soldiers these keys are left out, and "bins" below is an empty list.
    if (spread.count != 0) {
      // Written raw because number() converts to a whole number and would lose the half.
      json.key("min").number(spread.min).key("median").raw(half_text(spread.twice_median));
      json.key("max").number(spread.max).key("step").number(spread.step);
    }
    json.key("bins").raw("[");
    for (const Bin& bin : spread.bins) {
      json.item().raw("[").number(bin.from).raw(",").number(bin.to).raw(",").number(bin.count);
      json.raw("]");
    }
    json.raw("]}");
  }
  json.raw("]").key("leaders").raw("[");
  for (std::size_t leader = 0; leader < leader_slots().size(); ++leader) {
    json.item().raw("{").key("slot").number(leader_slots().at(leader)).key("soldiers").raw("[");
    for (const Leader& soldier : summary.leaders(leader)) {
      json.item().raw("[").number(soldier.soldier).raw(",").number(soldier.value).raw("]");
    }
    json.raw("]}");
  }
  json.raw("]}");
  return description;
}

}  // namespace musters::page
