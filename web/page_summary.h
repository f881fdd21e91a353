// The roster at a glance, counted from the rows the table hands the page as
// the run lists them (never a second reading of the roster): the soldiers
// per rank, the spread of each stat over the living, and the leaders in
// missions, kills and each stat.
#ifndef MUSTERS_WEB_PAGE_SUMMARY_H_
#define MUSTERS_WEB_PAGE_SUMMARY_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "page_table.h"

namespace musters::page {

// The eight stats, in the export's order.
inline constexpr std::size_t STATS = 8;

// The number slots of the eight stats, and of the values that have leaders:
// missions, kills and the stats.
const std::array<std::size_t, STATS>& stat_slots();
const std::array<std::size_t, STATS + 2>& leader_slots();

// Values from..to (both in) of a stat, and how many living soldiers have one.
struct Bin {
  int from = 0;
  int to = 0;
  std::uint32_t count = 0;
};

struct Spread {
  std::uint32_t count = 0;  // living soldiers; none leaves the rest unset
  int min = 0;
  int max = 0;
  int step = 1;  // the values' common step from the lowest (bravery goes by tens)
  // The middle value, or the mean of the middle two: twice it, to stay whole.
  int twice_median = 0;
  std::vector<Bin> bins;
};

struct RankCount {
  std::uint8_t text = 0;  // the table's text index of the rank's text
  std::uint32_t count = 0;
  bool dead = false;  // the rank of the dead
};

struct Leader {
  std::size_t soldier = 0;  // its row, in the order listed
  std::int16_t value = 0;
};

class RosterSummary final : public RowReceiver {
 public:
  static constexpr std::size_t LEADERS = 3;
  static constexpr std::size_t MOST_BINS = 20;

  // Empty, for a new run. False when memory is short.
  bool start();
  void take_rows(const RowChunk& chunk) override;

  // The soldiers per rank text, dead too, in the order of the ranks' codes,
  // the negative codes after the others (Rookie ... Captain, Unknown, Dead).
  std::vector<RankCount> ranks() const;
  // Over the living soldiers; `stat` counts from 0 in the export's order.
  Spread spread(std::size_t stat) const;
  // The few living soldiers with the highest values of the slot, a tie
  // going to the one listed first. `leader` indexes leader_slots().
  const std::vector<Leader>& leaders(std::size_t leader) const { return leaders_.at(leader); }

 private:
  static constexpr std::size_t VALUES = 65536;  // every 16-bit value, from -32768

  std::size_t rows_ = 0;
  std::vector<std::uint32_t> rank_counts_;                     // by code
  std::vector<std::uint8_t> rank_texts_;                       // by code
  std::array<std::vector<std::uint32_t>, STATS> stat_counts_;  // by value, the living only
  std::array<std::vector<Leader>, STATS + 2> leaders_;
};

// The summary as the page reads it, in JSON: "ranks" [{text, count, dead}],
// "stats" [{slot, count, min, median, max, step, bins: [[from, to, count]]}] and
// "leaders" [{slot, soldiers: [[row, value]]}].
std::string describe_summary(const RosterSummary& summary);

}  // namespace musters::page

#endif  // MUSTERS_WEB_PAGE_SUMMARY_H_
