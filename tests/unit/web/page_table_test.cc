// The page's table and the description of a run, built natively: the cells
// of every soldier against the model of the outputs, across the chunks the
// table hands over, and the failures as the page reads them.
#include "page_table.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "support/record_rig.h"
#include "support/soldier_model.h"

namespace musters::page {
namespace {

// The rows as the page puts them together: the names one after another,
// and a column per slot.
struct Assembled final : RowReceiver {
  std::vector<std::size_t> chunks;
  std::string names;
  std::vector<std::vector<std::int16_t>> numbers =
      std::vector<std::vector<std::int16_t>>(NUMBER_SLOTS);
  std::vector<std::vector<std::uint8_t>> texts = std::vector<std::vector<std::uint8_t>>(TEXT_SLOTS);

  void take_rows(const RowChunk& chunk) override {
    chunks.push_back(chunk.rows);
    ASSERT_EQ(chunk.names.size(), chunk.rows * NAME_LENGTH);
    ASSERT_EQ(chunk.numbers.size(), chunk.rows * NUMBER_SLOTS);
    ASSERT_EQ(chunk.text_indexes.size(), chunk.rows * TEXT_SLOTS);
    names.append(chunk.names.data(), chunk.names.size());
    for (std::size_t slot = 0; slot < NUMBER_SLOTS; ++slot) {
      const auto column = chunk.numbers.subspan(slot * chunk.rows, chunk.rows);
      numbers[slot].insert(numbers[slot].end(), column.begin(), column.end());
    }
    for (std::size_t slot = 0; slot < TEXT_SLOTS; ++slot) {
      const auto column = chunk.text_indexes.subspan(slot * chunk.rows, chunk.rows);
      texts[slot].insert(texts[slot].end(), column.begin(), column.end());
    }
  }
};

TEST(PageTable, EverySoldiersCellsAreTheirRecordsAcrossChunks) {
  // Two full chunks and a last one of 5 rows, whose columns are moved
  // together before it is handed over.
  const std::size_t count = 2 * SoldierTable::CHUNK_ROWS + 5;
  std::mt19937 random(30);
  std::vector<std::string> records;
  Assembled page;
  SoldierTable table(page);
  ASSERT_TRUE(table.start());
  std::size_t living = 0;
  for (std::size_t i = 0; i < count; ++i) {
    records.push_back(testing::random_record(random));
    // Dead soldiers too, often enough to count.
    if (i % 7 == 3) records.back()[0] = records.back()[1] = '\xFF';
    const DecodedSoldier soldier = testing::decode(records.back());
    if (soldier.rank != DEAD_RANK) ++living;
    table.soldier_listed(soldier);
  }
  EXPECT_EQ(page.chunks,
            (std::vector<std::size_t>{SoldierTable::CHUNK_ROWS, SoldierTable::CHUNK_ROWS}));
  table.hand_last_rows();
  table.hand_last_rows();  // nothing more to hand
  EXPECT_EQ(page.chunks.back(), 5U);
  EXPECT_EQ(page.chunks.size(), 3U);
  EXPECT_EQ(table.rows(), count);
  EXPECT_EQ(table.living(), living);

  const auto& columns = table_columns();
  ASSERT_EQ(columns.size(), 13U);
  for (std::size_t i = 0; i < count; ++i) {
    SCOPED_TRACE("soldier " + std::to_string(i));
    const testing::ModelFields expected = testing::model_fields(records[i]);
    // In the export's order: name, rank, missions, kills, armour, the stats.
    std::vector<int> numbers{expected.rank, expected.missions, expected.kills};
    numbers.insert(numbers.end(), expected.stats.begin(), expected.stats.end());
    auto number = numbers.begin();
    for (const TableColumn& column : columns) {
      switch (column.form) {
        case CellForm::Name:
          EXPECT_EQ(page.names.substr(i * NAME_LENGTH, NAME_LENGTH), expected.name);
          break;
        case CellForm::Number:
          EXPECT_EQ(page.numbers[column.slot][i], *number++) << column.heading;
          if (column.with_rank_text) {
            EXPECT_EQ(table.texts().at(page.texts[RANK_TEXT_SLOT][i]),
                      testing::model_rank_text(expected.rank));
          }
          break;
        case CellForm::Text:
          EXPECT_EQ(table.texts().at(page.texts[column.slot][i]),
                    testing::model_armour_text(expected.armour));
          break;
      }
    }
    EXPECT_EQ(number, numbers.end());
    EXPECT_EQ(page.numbers[rank_slot()][i], expected.rank);
  }
}

TEST(PageTable, ANewRunStartsEmpty) {
  Assembled page;
  SoldierTable table(page);
  ASSERT_TRUE(table.start());
  std::mt19937 random(1);
  table.soldier_listed(testing::decode(testing::random_record(random)));
  table.failure_reported(Failure{error::DISK_FULL, {0x1100, 0x0170}, {}, {}});
  RunFindings created;
  created.roster_created = true;
  table.take_notes(created);
  ASSERT_TRUE(table.start());
  table.hand_last_rows();
  EXPECT_TRUE(page.chunks.empty());
  EXPECT_EQ(table.rows(), 0U);
  EXPECT_TRUE(table.failures().empty());
  EXPECT_TRUE(table.notes().empty());
  EXPECT_NE(describe_run(table, {}).find(R"("rows":0,"living":0,)"), std::string::npos);
}

// The notes of a normal end as the program writes them, the roster called
// the file: the page's user chose it by a name of their own.
TEST(PageTable, TheDescriptionGivesTheNotesOfTheRun) {
  Assembled page;
  SoldierTable table(page);
  ASSERT_TRUE(table.start());
  RunFindings findings;
  findings.roster_name = "soldier.dat";
  findings.export_name = "soldier.cdf";
  findings.listed = findings.written = findings.judged = 1;
  findings.length_known = true;
  findings.length = 67;
  findings.partial_read = true;
  findings.formula_names = 1;
  table.take_notes(findings);
  EXPECT_NE(describe_run(table, {}).find(
                R"("notes":["the file is 67 bytes, not a whole number of 68-byte records: the last )"
                R"(67 bytes were read as a partial record, the missing bytes as 0","1 name in )"
                R"(soldier.cdf begins with =, +, - or @, which a spreadsheet may take for a )"
                R"(formula: open it with the Name column as text and formulas off (the manual )"
                R"x(says how, for each reader)"]})x"),
            std::string::npos)
      << describe_run(table, {});
}

TEST(PageTable, TheDescriptionGivesEachFailureAsThePageShowsIt) {
  Assembled page;
  SoldierTable table(page);
  ASSERT_TRUE(table.start());
  Explanation explanation;
  explanation << "soldier.txt: cannot write: \"the\tpage\" has no room";
  table.failure_reported(Failure{error::DISK_FULL, {0x1100, 0x0170}, explanation, {}});
  // A fault of the lowest layer: a report of two lines, after an empty one.
  table.failure_reported(Failure{0x9A00, {}, {}, {}});
  table.failure_reported(Failure{error::PATH_FILE_ACCESS_ERROR,
                                 {0x1000, 0x0020},
                                 {},
                                 compose_hint(HintKind::OutputIsAFolder, "soldier.txt")});
  const std::string description = describe_run(table, {});
  SCOPED_TRACE(description);
  const auto has = [&description](const std::string& piece) {
    return description.find(piece) != std::string::npos;
  };
  EXPECT_TRUE(has(R"({"number":61,"value":61,"class":"Numbered","location":"1100:0170",)"
                  R"("message":"Disk full",)"
                  R"("reason":"soldier.txt: cannot write: \"the\u0009page\" has no room",)"
                  R"("hint":"","report":["Disk full in module MUSTERS  at address 1100:0170"]})"));
  EXPECT_TRUE(has(R"("class":"LowLevel")"));
  EXPECT_TRUE(has(R"("reason":"there is not enough memory for the program's stack; raise the )"
                  R"(limit on the stack (ulimit -s), then run musters again",)"
                  R"("hint":"","report":["run-time error R6000","- stack overflow"]})"));
  // The next step, where it is clear.
  EXPECT_TRUE(has(R"("hint":"soldier.txt here is a folder, and musters writes a file of that )"
                  R"(name: rename or move the folder, then run musters again",)"));
  // The columns, in the export's order, each where the table keeps it.
  EXPECT_TRUE(has(R"("columns":[{"heading":"Name","form":"name"},)"
                  R"({"heading":"Rank","form":"number","slot":0,"withText":1},)"
                  R"({"heading":"Missions","form":"number","slot":1},)"));
  EXPECT_TRUE(has(R"({"heading":"Armour","form":"text","slot":0},)"));
  EXPECT_TRUE(has(R"({"heading":"Strength","form":"number","slot":10}])"));
}

}  // namespace
}  // namespace musters::page
