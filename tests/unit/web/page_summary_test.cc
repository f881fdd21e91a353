// The roster at a glance, counted as the table hands its rows over: a
// roster with known counts, spreads and leaders, and a random one of three
// chunks against the same figures worked out plainly from the model.
#include "page_summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/record_rig.h"
#include "support/soldier_model.h"

namespace musters::page {
namespace {

using testing::soldier_draft;
using testing::SoldierDraft;

// The summary of the soldiers, listed as a run lists them.
void summarise(RosterSummary& summary, const std::vector<std::string>& records) {
  SoldierTable table(summary);
  ASSERT_TRUE(summary.start());
  ASSERT_TRUE(table.start());
  for (const std::string& record : records) table.soldier_listed(testing::decode(record));
  table.hand_last_rows();
}

std::vector<std::string> records_of(const std::vector<SoldierDraft>& drafts) {
  std::vector<std::string> records;
  records.reserve(drafts.size());
  for (const SoldierDraft& soldier : drafts) records.push_back(testing::record_bytes(soldier));
  return records;
}

std::vector<std::string> texts_of(const SoldierTable& table, const std::vector<RankCount>& ranks) {
  std::vector<std::string> texts;
  texts.reserve(ranks.size());
  for (const RankCount& rank : ranks) texts.push_back(table.texts().at(rank.text));
  return texts;
}

TEST(PageSummary, AKnownRostersRanksSpreadsAndLeaders) {
  std::vector<SoldierDraft> drafts{
      soldier_draft("Ada", 2, 14, 9, 58), soldier_draft("Bob", 0, 3, 0, 40),
      soldier_draft("Cid", 1, 20, 9, 61), soldier_draft("Dee", 2, 20, 1, 50),
      soldier_draft("Eve", 3, 7, 12, 70), soldier_draft("Fox", 9, 1, 2, 45),
      soldier_draft("Gus", -2, 0, 0, 30), soldier_draft("Hal", -1, 99, 99, 99),
      soldier_draft("Ivy", 0, 2, 9, 52),  soldier_draft("Jon", -1, 5, 5, 5),
      soldier_draft("Kim", 2, 20, 3, 40),
  };
  // Bravery (11 - 3 - 2) * 10 = 60 for all but three: 110, -140 and 50.
  for (SoldierDraft& soldier : drafts) soldier.bravery = {3, 2};
  drafts[1].bravery = {0, 0};
  drafts[4].bravery = {20, 5};
  drafts[3].bravery = {4, 2};
  RosterSummary summary;
  SoldierTable table(summary);
  ASSERT_TRUE(summary.start());
  ASSERT_TRUE(table.start());
  for (const std::string& record : records_of(drafts)) {
    table.soldier_listed(testing::decode(record));
  }
  table.hand_last_rows();

  // By code, the negative ones last: 0, 1, 2, 3, then 9 and -2, then -1.
  const std::vector<RankCount> ranks = summary.ranks();
  EXPECT_EQ(texts_of(table, ranks), (std::vector<std::string>{"Rookie", "Squaddie", "Sergeant",
                                                              "Captain", "Unknown", "Dead"}));
  std::vector<std::uint32_t> counts;
  counts.reserve(ranks.size());
  for (const RankCount& rank : ranks) counts.push_back(rank.count);
  EXPECT_EQ(counts, (std::vector<std::uint32_t>{2, 1, 3, 1, 2, 2}));
  EXPECT_TRUE(ranks.back().dead);
  EXPECT_FALSE(ranks[4].dead);

  // Time units of the nine living: 30 40 40 45 50 52 58 61 70.
  const Spread time_units = summary.spread(0);
  EXPECT_EQ(time_units.count, 9U);
  EXPECT_EQ(time_units.min, 30);
  EXPECT_EQ(time_units.max, 70);
  EXPECT_EQ(time_units.twice_median, 100);
  // 41 places, at most 20 bins: 3 values a bin, the last one cut at 70.
  ASSERT_EQ(time_units.bins.size(), 14U);
  EXPECT_EQ(time_units.bins[0].from, 30);
  EXPECT_EQ(time_units.bins[0].to, 32);
  EXPECT_EQ(time_units.bins[0].count, 1U);
  EXPECT_EQ(time_units.bins[3].from, 39);
  EXPECT_EQ(time_units.bins[3].count, 2U);
  EXPECT_EQ(time_units.bins.back().from, 69);
  EXPECT_EQ(time_units.bins.back().to, 70);
  // Bravery goes by tens: -140 ... 110 is 26 places, two a bin.
  const Spread bravery = summary.spread(3);
  EXPECT_EQ(bravery.step, 10);
  EXPECT_EQ(bravery.min, -140);
  EXPECT_EQ(bravery.max, 110);
  EXPECT_EQ(bravery.twice_median, 120);
  ASSERT_EQ(bravery.bins.size(), 13U);
  EXPECT_EQ(bravery.bins[0].to, -130);
  EXPECT_EQ(bravery.bins[9].count, 1U);
  EXPECT_EQ(bravery.bins[10].from, 60);
  EXPECT_EQ(bravery.bins[10].count, 6U);
  // Every other stat is 0 for all: one bin of one value.
  const Spread stamina = summary.spread(1);
  EXPECT_EQ(stamina.twice_median, 0);
  ASSERT_EQ(stamina.bins.size(), 1U);
  EXPECT_EQ(stamina.bins[0].count, 9U);

  // The dead Hal has the most of everything and leads nothing; a tie goes
  // to the soldier listed first.
  ASSERT_EQ(leader_slots()[0], table_columns()[2].slot);  // missions
  const auto rows_of = [&summary](std::size_t leader) {
    std::vector<std::size_t> rows;
    for (const Leader& soldier : summary.leaders(leader)) rows.push_back(soldier.soldier);
    return rows;
  };
  EXPECT_EQ(rows_of(0), (std::vector<std::size_t>{2, 3, 10}));  // missions 20, 20, 20
  EXPECT_EQ(rows_of(1), (std::vector<std::size_t>{4, 0, 2}));   // kills 12, 9, 9 (Ivy's 9 too late)
  EXPECT_EQ(rows_of(2), (std::vector<std::size_t>{4, 2, 0}));   // time units 70, 61, 58
  EXPECT_EQ(summary.leaders(2)[0].value, 70);
  EXPECT_EQ(rows_of(5), (std::vector<std::size_t>{1, 0, 2}));  // bravery 110, 60, 60

  const std::string description = describe_summary(summary);
  SCOPED_TRACE(description);
  EXPECT_NE(description.find(R"("stats":[{"slot":3,"count":9,"min":30,"median":50,"max":70,"step":1,)"
                             R"("bins":[[30,32,1],)"),
            std::string::npos);
  EXPECT_NE(description.find(R"({"slot":6,"count":9,"min":-140,"median":60,"max":110,)"),
            std::string::npos);
  EXPECT_NE(description.find(R"("leaders":[{"slot":1,"soldiers":[[2,20],[3,20],[10,20]]},)"),
            std::string::npos);
}

TEST(PageSummary, AMedianBetweenTwoValuesAndARosterWithNoLiving) {
  RosterSummary halves;
  summarise(halves, records_of({soldier_draft("A", 0, 0, 0, 3), soldier_draft("B", 0, 0, 0, 6)}));
  EXPECT_EQ(halves.spread(0).twice_median, 9);
  EXPECT_EQ(halves.spread(0).step, 3);
  EXPECT_NE(describe_summary(halves).find(R"("min":3,"median":4.5,"max":6,"step":3,)"),
            std::string::npos);

  RosterSummary dead;
  summarise(dead, records_of({soldier_draft("A", -1, 5, 5, 3)}));
  EXPECT_EQ(dead.spread(0).count, 0U);
  EXPECT_TRUE(dead.spread(0).bins.empty());
  EXPECT_TRUE(dead.leaders(0).empty());
  ASSERT_EQ(dead.ranks().size(), 1U);
  const std::string description = describe_summary(dead);
  EXPECT_NE(description.find(R"({"slot":3,"count":0,"bins":[]})"), std::string::npos);
  EXPECT_NE(description.find(R"({"slot":1,"soldiers":[]})"), std::string::npos);
}

// The spread of one stat against its values, sorted: the bins follow each
// other from the lowest to the highest value, one width each (the last may
// be cut), and hold every value once.
void expect_spread(const Spread& spread, const std::vector<int>& values) {
  EXPECT_EQ(spread.count, values.size());
  EXPECT_EQ(spread.min, values.front());
  EXPECT_EQ(spread.max, values.back());
  EXPECT_EQ(spread.twice_median, values[(values.size() - 1) / 2] + values[values.size() / 2]);
  ASSERT_FALSE(spread.bins.empty());
  ASSERT_LE(spread.bins.size(), RosterSummary::MOST_BINS);
  EXPECT_EQ(spread.bins.front().from, values.front());
  EXPECT_EQ(spread.bins.back().to, values.back());
  for (const Bin& bin : spread.bins) {
    const auto inside = std::count_if(values.begin(), values.end(), [&bin](int value) {
      return value >= bin.from && value <= bin.to;
    });
    EXPECT_EQ(bin.count, static_cast<std::uint32_t>(inside)) << bin.from << ".." << bin.to;
  }
}

// The leaders of one value (leader_slots' order: missions, kills, the
// stats): the highest, a tie going to the soldier listed first.
void expect_leaders(const std::vector<Leader>& leaders,
                    const std::vector<testing::ModelFields>& soldiers, std::size_t leader) {
  std::vector<std::pair<int, std::size_t>> ranked;  // -value, row
  ranked.reserve(soldiers.size());
  for (std::size_t row = 0; row < soldiers.size(); ++row) {
    const testing::ModelFields& fields = soldiers[row];
    if (fields.rank == -1) continue;
    const int value = leader == 0   ? fields.missions
                      : leader == 1 ? fields.kills
                                    : fields.stats.at(leader - 2);
    ranked.emplace_back(-value, row);
  }
  std::sort(ranked.begin(), ranked.end());
  ASSERT_EQ(leaders.size(), RosterSummary::LEADERS);
  for (std::size_t place = 0; place < RosterSummary::LEADERS; ++place) {
    EXPECT_EQ(leaders[place].soldier, ranked[place].second);
    EXPECT_EQ(leaders[place].value, -ranked[place].first);
  }
}

TEST(PageSummary, ARandomRosterOfThreeChunksAgainstTheModel) {
  const std::size_t count = 2 * SoldierTable::CHUNK_ROWS + 77;
  std::mt19937 random(34);
  std::vector<std::string> records;
  records.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    records.push_back(testing::random_record(random));
    if (i % 5 == 1) records.back()[0] = records.back()[1] = '\xFF';  // dead
    if (i % 5 == 2) records.back()[0] = static_cast<char>(i % 4), records.back()[1] = 0;
  }
  RosterSummary summary;
  summarise(summary, records);

  std::map<std::string, std::uint32_t> per_rank;
  std::vector<testing::ModelFields> soldiers;
  soldiers.reserve(count);
  for (const std::string& record : records) {
    soldiers.push_back(testing::model_fields(record));
    ++per_rank[testing::model_rank_text(soldiers.back().rank)];
  }
  std::uint32_t counted = 0;
  for (const RankCount& rank : summary.ranks()) counted += rank.count;
  EXPECT_EQ(counted, count);
  EXPECT_EQ(summary.ranks().size(), per_rank.size());
  for (std::size_t stat = 0; stat < STATS; ++stat) {
    SCOPED_TRACE("stat " + std::to_string(stat));
    std::vector<int> values;
    for (const testing::ModelFields& fields : soldiers) {
      if (fields.rank != -1) values.push_back(fields.stats.at(stat));
    }
    std::sort(values.begin(), values.end());
    expect_spread(summary.spread(stat), values);
  }
  for (std::size_t leader = 0; leader < leader_slots().size(); ++leader) {
    SCOPED_TRACE("leader " + std::to_string(leader));
    expect_leaders(summary.leaders(leader), soldiers, leader);
  }
}

}  // namespace
}  // namespace musters::page
