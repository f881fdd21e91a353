// An earlier roster beside a later one: the listing that reads it as a run
// does, the pairing of their soldiers, the change of each, the page's table
// of them and the comma-delimited file.
#include "page_compare.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "support/fake_env.h"
#include "support/record_rig.h"
#include "support/soldier_model.h"

namespace musters::page {
namespace {

using testing::soldier_draft;
using testing::SoldierDraft;

// Collects what a listing hands over: the names and the failures.
struct Listed final : RunObserver {
  std::vector<std::string> names;
  std::vector<Failure> failures;
  void soldier_listed(const DecodedSoldier& soldier) override {
    // The range constructor copies the characters, so a collected name no longer depends on the
    // soldier that was handed over.
    names.emplace_back(soldier.name.begin(), soldier.name.end());
  }
  void failure_reported(const Failure& failure) override { failures.push_back(failure); }
};

// Each roster is read twice, in separate in-memory systems: once through list_roster, once through
// run_musters with the same kind of observer. The names of the run are the expectation for the
// listing, so the cases need no list of names of their own.
TEST(PageCompare, TheListingReadsTheRosterAsARunDoesAndWritesNothing) {
  struct Case {
    const char* what;
    std::string roster;
  };
  // The seed is fixed, so the generator yields the same sequence each time and a failing case can
  // be repeated.
  std::mt19937 random(34);
  std::string three;
  for (int i = 0; i < 3; ++i) three += testing::random_record(random);
  std::string empty_name = testing::random_record(random);
  // The name begins at byte 16 of a record, so a zero there makes it empty. For the same reason a
  // cut at 30 bytes leaves 14 bytes of name, while one at 10 bytes leaves none.
  empty_name[16] = '\0';
  const std::vector<Case> cases{
      {"three records", three},
      {"a last record of 30 bytes", three + testing::random_record(random).substr(0, 30)},
      {"a last record of 10 bytes, its name not reached", three + std::string(10, 'x')},
      {"an empty name ends it", three + empty_name + testing::random_record(random)},
      {"nothing", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FakeEnv listed_env;
    listed_env.put_file("soldier.dat", c.roster);
    Listed listed;
    // True is expected for the cut records and for the roster of no bytes as well: data that ends
    // early is an end, not a failure.
    EXPECT_TRUE(list_roster(listed_env, listed));
    EXPECT_FALSE(listed_env.has_file("soldier.txt"));
    EXPECT_FALSE(listed_env.has_file("soldier.cdf"));
    EXPECT_EQ(listed_env.standard_output, "");
    // The listing has to close what it opened and leave the roster's bytes as they were.
    EXPECT_EQ(listed_env.open_handles(), 0U);
    EXPECT_EQ(listed_env.file("soldier.dat"), c.roster);

    testing::FakeEnv run_env;
    run_env.put_file("soldier.dat", c.roster);
    Listed run;
    ASSERT_EQ(run_musters(run_env, nullptr, &run), 0);
    EXPECT_EQ(listed.names, run.names);
  }
}

// A refused read must reach the observer as a failure and make list_roster return false; the
// soldier already handed over stays listed.
TEST(PageCompare, AFailedReadIsReportedAfterTheSoldiersBeforeIt) {
  std::mt19937 random(7);
  testing::FakeEnv env;
  env.put_file("soldier.dat", testing::random_record(random) + testing::random_record(random));
  // The first read brings in the first record and the second is refused, so one name is expected
  // although the file holds two whole records.
  env.fail_nth(testing::Operation::Read, 2, testing::Refusal::MediaError);
  Listed listed;
  EXPECT_FALSE(list_roster(env, listed));
  EXPECT_EQ(listed.names.size(), 1U);
  ASSERT_EQ(listed.failures.size(), 1U);
}

// A roster's rows as the table keeps them, and the texts they point into.
struct Rows {
  // Has to stay declared before the table: members are initialised in the order of declaration,
  // and the table's constructor is given this one.
  KeptRows kept;
  SoldierTable table;

  // Keeps the order the table is used in: start, then one call for each soldier, then
  // hand_last_rows, and rows() only after that.
  explicit Rows(const std::vector<SoldierDraft>& drafts) : table(kept) {
    EXPECT_TRUE(table.start());
    for (const SoldierDraft& draft : drafts) {
      table.soldier_listed(testing::decode(testing::record_bytes(draft)));
    }
    table.hand_last_rows();
  }
  RosterRows rows() const { return kept.rows(table.texts()); }
};

// One promotion, one death, one soldier new, one renamed in the same place,
// one moved, two of the same name, gains and losses.
struct TwoRosters {
  // After the name come rank, missions, kills and time units. Left out, kills are 0 and time units
  // 40, as Bob's line in the exported file shows. The position in the list counts, since pairing
  // looks at it.
  std::vector<SoldierDraft> before{
      soldier_draft("Ada", 1, 3, 2, 50),  soldier_draft("Bob", 0, 1),
      soldier_draft("Cid", 2, 10, 5, 60), soldier_draft("Dan", 1, 0, 0, 45),
      soldier_draft("Eve", 0, 0, 0, 55),  soldier_draft("Sam", 1, 2, 0, 41),
      soldier_draft("Sam", 0, 4, 0, 42),  soldier_draft("Gus", 3, 0, 0, 70),
      soldier_draft("Ivy", 2, 8, 8)};
  // Rank -1 marks the dead. Gus is left out and Hal put in, Eve goes from place 4 to 6, and the
  // second Sam from 6 to 7, while the first Sam stays at 5.
  std::vector<SoldierDraft> after{soldier_draft("Ada", 2, 5, 4, 53),
                                  soldier_draft("Bob", -1, 2),
                                  soldier_draft("Cid", 2, 10, 5, 60),
                                  soldier_draft("Daniel", 1, 0, 0, 45),
                                  soldier_draft("Hal", 0),
                                  soldier_draft("Sam", 1, 3, 0, 41),
                                  soldier_draft("Eve", 0, 0, 0, 55),
                                  soldier_draft("Sam", 0, 4, 0, 42),
                                  soldier_draft("Ivy", 1, 8, 8)};

  // Cid, at index 2 in both lists, has the same rank, missions, kills and time units in each, so
  // these values alone make him changed: stamina 40 to 39, strength 30 to 34, and armour 1 in the
  // earlier roster.
  TwoRosters() {
    before[2].stamina = {40, 0};
    before[2].strength = {30, 0};
    before[2].armour = 1;
    after[2].stamina = {39, 0};
    after[2].strength = {34, 0};
  }
};

// Takes names of at most 26 characters; with a longer one the unsigned subtraction would wrap to a
// huge count.
std::string padded(const std::string& name) { return name + std::string(26 - name.size(), ' '); }

TEST(PageCompare, SoldiersPairedByPlaceAndNameOrByANameFoundOnceInEach) {
  const TwoRosters rosters;
  const Rows earlier(rosters.before);
  const Rows later(rosters.after);
  const Comparison comparison = compare_rosters(earlier.rows(), later.rows());
  struct Expected {
    std::int32_t earlier;
    std::int32_t later;
    Change change;
  };
  // The later roster's soldiers come first, in their own order, then those found only in the
  // earlier one, in theirs. An index of -1 means the soldier has no row in that roster.
  const std::vector<Expected> expected{
      {0, 0, Change::Promoted},  {1, 1, Change::Died},    {2, 2, Change::Changed},
      {-1, 3, Change::Joined},  // Dan renamed Daniel in the same place is not Dan
      {-1, 4, Change::Joined},   {5, 5, Change::Changed},  // the same place, the same name
      {4, 6, Change::Unchanged},                           // Eve moved: her name is found once
      {-1, 7, Change::Joined},  // a Sam in another place: the name is found twice
      {8, 8, Change::Demoted},   {3, -1, Change::Gone},   {6, -1, Change::Gone},
      {7, -1, Change::Gone},
  };
  ASSERT_EQ(comparison.soldiers.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("soldier " + std::to_string(i));
    EXPECT_EQ(comparison.soldiers[i].earlier, expected[i].earlier);
    EXPECT_EQ(comparison.soldiers[i].later, expected[i].later);
    EXPECT_EQ(change_text(comparison.soldiers[i].change), change_text(expected[i].change));
  }
  // In the order joined, gone, died, promoted, demoted, changed, unchanged. They add up to the 12
  // soldiers above, so each is counted under one change.
  EXPECT_EQ(comparison.counts, (std::array<std::size_t, CHANGES>{3, 3, 1, 1, 1, 2, 1}));

  // Changes, later minus earlier; none for a rank of the dead, or for a
  // soldier who joined or is gone.
  const auto change = [&](std::size_t soldier, std::size_t column) {
    // The column is a position in table_columns(), which is not the same as the slot its number is
    // kept in, hence the lookup.
    return change_of(comparison, soldier, table_columns().at(column).slot, earlier.rows(),
                     later.rows());
  };
  EXPECT_EQ(change(0, 1), 1);  // rank
  EXPECT_EQ(change(0, 2), 2);  // missions
  EXPECT_EQ(change(0, 3), 2);  // kills
  EXPECT_EQ(change(0, 5), 3);  // time units
  // Bob's rank went from 0 to -1; a plain difference of -1 would read as a demotion, the value Ivy
  // rightly gets below.
  EXPECT_EQ(change(1, 1), NO_CHANGE);
  EXPECT_EQ(change(1, 2), 1);
  EXPECT_EQ(change(2, 6), -1);  // stamina
  EXPECT_EQ(change(2, 12), 4);  // strength
  EXPECT_EQ(change(8, 1), -1);
  EXPECT_EQ(change(3, 2), NO_CHANGE);
  EXPECT_EQ(change(9, 2), NO_CHANGE);
}

TEST(PageCompare, TheTableOfTheComparisonAndItsDescription) {
  const TwoRosters rosters;
  const Rows earlier(rosters.before);
  const Rows later(rosters.after);
  const Comparison comparison = compare_rosters(earlier.rows(), later.rows());
  const ComparedTable table = compared_table(comparison, earlier.rows(), later.rows());
  // Nine soldiers of the later roster and three that are gone.
  ASSERT_EQ(table.rows, 12U);
  const auto name = [&table](std::size_t row) {
    // The names lie end to end without separators, NAME_LENGTH characters each, so row 11 starts
    // at 11 * 26 = 286.
    return std::string(table.names.data() + row * NAME_LENGTH, NAME_LENGTH);
  };
  const auto number = [&table](std::size_t slot, std::size_t row) {
    // Numbers are stored slot after slot, each slot holding one value per row: slot 2 of row 11 is
    // at 2 * 12 + 11 = 35.
    return table.numbers.at(slot * table.rows + row);
  };
  const auto text = [&table](std::size_t slot, std::size_t row) {
    // Texts take one step more: the slot and row give an index into the list of texts, so rows can
    // share a text.
    return table.texts.at(table.text_indexes.at(slot * table.rows + row));
  };
  EXPECT_EQ(name(0), padded("Ada"));
  EXPECT_EQ(text(0, 0), "promoted");
  EXPECT_EQ(number(0, 0), 2);
  EXPECT_EQ(text(1, 0), "Sergeant");
  // Slot 0 holds the rank itself, so the changes start one slot later: missions have slot 1 in the
  // listing's table and slot 2 here.
  EXPECT_EQ(number(1 + table_columns()[2].slot, 0), 2);  // missions
  // One gone: the earlier roster's name and rank, no change.
  EXPECT_EQ(name(11), padded("Gus"));
  EXPECT_EQ(text(0, 11), "gone");
  EXPECT_EQ(text(1, 11), "Captain");
  EXPECT_EQ(number(0, 11), 3);
  EXPECT_EQ(number(1 + table_columns()[2].slot, 11), NO_CHANGE);
  EXPECT_EQ(text(1, 1), "Dead");

  const std::string description = describe_comparison(comparison, table);
  SCOPED_TRACE(description);
  // Rank appears twice, once as a value whose word is in text slot 1 and once as a change. These
  // slots must agree with the ones read from the table above.
  EXPECT_NE(description.find(R"("columns":[{"heading":"Name","form":"name"},)"
                             R"({"heading":"Change","form":"text","slot":0},)"
                             R"({"heading":"Rank","form":"number","slot":0,"withText":1},)"
                             R"({"heading":"Rank","form":"change","slot":1},)"
                             R"({"heading":"Missions","form":"change","slot":2},)"),
            std::string::npos);
  // The closing bracket makes this the last column. Strength is column 12 of the listing, yet its
  // change is in slot 11.
  EXPECT_NE(description.find(R"({"heading":"Strength","form":"change","slot":11}])"),
            std::string::npos);
  // The marker for no change is the lowest signed 32-bit number, which keeps it apart from 0, a
  // value that stayed the same.
  EXPECT_NE(description.find(R"("rows":12,"noChange":-2147483648,)"
                             R"("counts":{"joined":3,"gone":3,"died":1,"promoted":1,)"
                             R"("demoted":1,"changed":2,"unchanged":1}})"),
            std::string::npos);
}

// Keeps the size of each piece beside the joined text, so a test can check both how the file was
// cut and what it says.
struct Collected final : TextReceiver {
  std::vector<std::size_t> pieces;
  std::string text;
  void take_text(std::string_view piece) override {
    pieces.push_back(piece.size());
    text += piece;
  }
};

TEST(PageCompare, TheFileOfTheComparisonInTheFormOfTheExport) {
  const TwoRosters rosters;
  const Rows earlier(rosters.before);
  const Rows later(rosters.after);
  const Comparison comparison = compare_rosters(earlier.rows(), later.rows());
  Collected file;
  write_comparison(comparison, earlier.rows(), later.rows(), file);
  // Thirteen short lines stay far below a megabyte, so they arrive in one piece.
  ASSERT_EQ(file.pieces.size(), 1U);
  std::vector<std::string> lines;
  // Cuts after each CR LF and keeps it with its line, so the comparisons below cover the line ends
  // too.
  for (std::size_t at = 0; at < file.text.size();) {
    const std::size_t end = file.text.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "a line without its line end";
    lines.push_back(file.text.substr(at, end + 2 - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), 13U);
  EXPECT_EQ(lines[0],
            "Name, Change, Rank, Rank change, Missions, Missions change, Kills, Kills change, "
            "Armour, Armour change, TimeUnits, TimeUnits change, Stamina, Stamina change, "
            "Health, Health change, Bravery, Bravery change, Reactions, Reactions change, "
            "Firing Accuracy, Firing Accuracy change, Throwing Accuracy, Throwing Accuracy "
            "change, Strength, Strength change\r\n");
  // The name, then the change, then each item and its change: the stats in
  // the export's order, time units, stamina, health, bravery, reactions,
  // firing and throwing accuracy, strength.
  const auto name = [](const std::string& text) { return "\"" + padded(text) + "\","; };
  EXPECT_EQ(lines[1], name("Ada") + R"("promoted",2,1,5,2,4,2,"None",""," 53",3," 0",0," 0",0,)"
                                    R"(" 110",0," 0",0," 0",0," 0",0," 0",0)"
                                    "\r\n");
  // No change of rank for one who died.
  EXPECT_EQ(lines[2], name("Bob") + R"("died",-1,,2,1,0,0,"None",""," 40",0," 0",0," 0",0,)"
                                    R"(" 110",0," 0",0," 0",0," 0",0," 0",0)"
                                    "\r\n");
  // The armour's change is the earlier text.
  EXPECT_EQ(lines[3], name("Cid") + R"("changed",2,0,10,0,5,0,"None","Personal Armour",)"
                                    R"(" 60",0," 39",-1," 0",0," 110",0," 0",0," 0",0," 0",0,)"
                                    R"(" 34",4)"
                                    "\r\n");
  // Who joined and who is gone: their values, no change.
  EXPECT_EQ(lines[4], name("Daniel") + R"("joined",1,,0,,0,,"None",," 45",," 0",," 0",,)"
                                       R"(" 110",," 0",," 0",," 0",," 0",)"
                                       "\r\n");
  // An empty field, with nothing between the commas, means there is no change to give; 0 would
  // claim the value stayed the same.
  EXPECT_EQ(lines[12], name("Gus") + R"("gone",3,,0,,0,,"None",," 70",," 0",," 0",,)"
                                     R"(" 110",," 0",," 0",," 0",," 0",)"
                                     "\r\n");
}

// The name has 11 characters and is padded with 15 spaces to 26 before its quotes are doubled, so
// the field is 28 characters long between its outer quotes.
TEST(PageCompare, AQuoteInANameIsWrittenTwiceAsTheExportWritesIt) {
  const std::vector<SoldierDraft> roster{soldier_draft("Farid \"Fox\"", 1)};
  const Rows earlier(roster);
  const Rows later(roster);
  Collected file;
  write_comparison(compare_rosters(earlier.rows(), later.rows()), earlier.rows(), later.rows(), file);
  // Skips the heading line; the roster's one soldier follows.
  const std::string line = file.text.substr(file.text.find("\r\n") + 2);
  const std::string expected = "\"Farid \"\"Fox\"\"" + std::string(15, ' ') + "\",\"unchanged\",";
  EXPECT_EQ(line.substr(0, expected.size()), expected);
}

TEST(PageCompare, ALargeFileIsHandedOverAMegabyteAtATime) {
  std::vector<SoldierDraft> many;
  many.reserve(20000);
  // The names all differ and both sides use the same list, so each soldier pairs with himself and
  // is unchanged. At about 120 bytes a line the file comes to some 2.4 million bytes.
  for (int i = 0; i < 20000; ++i) many.push_back(soldier_draft("S" + std::to_string(i), 1, 1));
  const Rows earlier(many);
  const Rows later(many);
  const Comparison comparison = compare_rosters(earlier.rows(), later.rows());
  EXPECT_EQ(comparison.counts[static_cast<std::size_t>(Change::Unchanged)], 20000U);
  Collected file;
  write_comparison(comparison, earlier.rows(), later.rows(), file);
  ASSERT_GT(file.pieces.size(), 1U);
  // The last piece is left out, as it holds whatever remains and may be shorter.
  for (std::size_t i = 0; i + 1 < file.pieces.size(); ++i) EXPECT_GE(file.pieces[i], 1U << 20);
  // One line for each of the 20000 soldiers and the heading: nothing is lost or repeated where the
  // pieces meet.
  EXPECT_EQ(std::count(file.text.begin(), file.text.end(), '\n'), 20001);
}

}  // namespace
}  // namespace musters::page
