/*
 * Checks, byte for byte, the header and rows that DelimitedExport writes to soldier.cdf. Records
 * come from hand-made drafts or from a seeded random generator; export_of decodes them, prints
 * them on channel 3 and returns what the closed file holds. The expected text is partly spelled
 * out here and partly built by a model from the same raw records. Two further tests cover every
 * value of the 16-bit numbers and the length of a row.
 */
#include "output/delimited_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/print_rig.h"
#include "support/record_rig.h"
#include "support/soldier_model.h"
#include "support/worked_example.h"

namespace musters {
namespace {

using testing::decode;
using testing::SoldierDraft;
using testing::worked_example;

// soldier.cdf after the header (when asked) and a row for each record.
std::string export_of(const std::vector<std::string>& records, bool header = false) {
  testing::PrintRig rig;
  rig.open("soldier.cdf", 3, ChannelMode::Output);
  DelimitedExport exporter(rig.printer, 3);
  if (header) exporter.write_export_header();
  for (const std::string& record : records) exporter.write_export_row(decode(record));
  std::string file = rig.close_and_read(3, "soldier.cdf");
  // EXPECT and not ASSERT, because a fatal assertion cannot stand in a function that returns a
  // value.
  EXPECT_EQ(rig.console_bytes(), "") << "a row strayed to the console";
  return file;
}

// No header is asked for, so the result is one row with its CR LF and can be compared whole.
std::string row_of(const SoldierDraft& draft) { return export_of({testing::record_bytes(draft)}); }

TEST(DelimitedExport, HeaderLine) {
  EXPECT_EQ(export_of({}, true),
            "Name, Rank, Missions, Kills, Armour, TimeUnits, Stamina, Health, Bravery, Reactions, "
            "Firing Accuracy, Throwing Accuracy, Strength\r\n");
}

TEST(DelimitedExport, WorkedRow) { EXPECT_EQ(row_of(worked_example()), testing::WORKED_EXAMPLE_ROW); }

// The worked example with one field or two changed.
TEST(DelimitedExport, RowCases) {
  // Rank, missions and kills of the worked example, bare, then its armour in quotes. Cases that
  // leave these fields alone share this piece.
  const std::string numbers = ",2,14,9,\"Personal Armour\",";
  // Time units, stamina, health, bravery, reactions, firing, throwing, strength. The blank inside
  // each pair of quotes is the sign position, which a minus takes for a negative value.
  const std::string stats = "\" 58\",\" 62\",\" 36\",\" 60\",\" 52\",\" 63\",\" 50\",\" 32\"";
  // The name is padded to 26 bytes inside its quotes: 3 letters and 23 blanks.
  const std::string ada = "\"Ada" + std::string(23, ' ') + "\"";
  struct Case {
    const char* what;
    void (*change)(SoldierDraft&);
    std::string row;
  };
  // Padding is counted on the name before its quotes are doubled. Jo"e has 4 bytes and gets 22
  // blanks, so its quoted text is 27 bytes long, and 26 quotes become 52 with no blanks at all.
  const Case cases[] = {
      {"a quote in the name, written twice", [](SoldierDraft& s) { s.name = "Jo\"e"; },
       "\"Jo\"\"e" + std::string(22, ' ') + "\"" + numbers + stats},
      {"two quotes", [](SoldierDraft& s) { s.name = "Farid \"Fox\" Haddad"; },
       "\"Farid \"\"Fox\"\" Haddad" + std::string(8, ' ') + "\"" + numbers + stats},
      {"a name that is only a quote", [](SoldierDraft& s) { s.name = "\""; },
       "\"\"\"" + std::string(25, ' ') + "\"" + numbers + stats},
      {"quotes around the whole name", [](SoldierDraft& s) { s.name = "\"Jo\""; },
       "\"\"\"Jo\"\"" + std::string(22, ' ') + "\"" + numbers + stats},
      {"quotes beside a comma", [](SoldierDraft& s) { s.name = "Say \"Hi\", Bob"; },
       "\"Say \"\"Hi\"\", Bob" + std::string(13, ' ') + "\"" + numbers + stats},
      {"26 quotes", [](SoldierDraft& s) { s.name = std::string(26, '"'); },
       "\"" + std::string(52, '"') + "\"" + numbers + stats},
      {"a comma in the name", [](SoldierDraft& s) { s.name = "Smith, J"; },
       "\"Smith, J" + std::string(18, ' ') + "\"" + numbers + stats},
      {"two letters and 24 blanks", [](SoldierDraft& s) { s.name = "Bo"; },
       "\"Bo" + std::string(24, ' ') + "\"" + numbers + stats},
      {"control and high bytes", [](SoldierDraft& s) { s.name = "\x01\x1A\xFF\r\n"; },
       "\"\x01\x1A\xFF\r\n" + std::string(21, ' ') + "\"" + numbers + stats},
      {"zeros are single digits", [](SoldierDraft& s) { s.rank = s.missions = s.kills = 0; },
       ada + ",0,0,0,\"Personal Armour\"," + stats},
      {"extreme numbers",
       [](SoldierDraft& s) {
         // Both ends of the signed 16-bit range. The -1 in missions would show as 65535 if the
         // field were taken as unsigned.
         s.rank = 32767;
         s.missions = -1;
         s.kills = -32768;
       },
       ada + ",32767,-1,-32768,\"Personal Armour\"," + stats},
      {"negative kills, time units 62, bravery -140",
       [](SoldierDraft& s) {
         s.kills = -3;
         s.time_units = {60, 2};
         // Bravery is (11 - base - increase) * 10, here (11 - 20 - 5) * 10 = -140. The minus
         // replaces the leading blank.
         s.bravery = {20, 5};
       },
       ada + ",2,14,-3,\"Personal Armour\",\" 62\",\" 62\",\" 36\",\"-140\",\" 52\",\" 63\",\" 50\","
             "\" 32\""},
      {"armour 0",
       [](SoldierDraft& s) {
         s.armour = 0;
         s.name = "A";
       },
       "\"A" + std::string(25, ' ') + "\",2,14,9,\"None\"," + stats},
      {"unknown armour", [](SoldierDraft& s) { s.armour = 2; }, ada + ",2,14,9,\"Unknown\"," + stats},
      {"stat sums 0 and 510, bravery -4990",
       [](SoldierDraft& s) {
         s.time_units = {0, 0};
         // 255 + 255 = 510 does not fit in a byte, so a sum kept in eight bits would show 254.
         s.strength = {255, 255};
         s.bravery = {255, 255};
       },
       ada + numbers + "\" 0\",\" 62\",\" 36\",\"-4990\",\" 52\",\" 63\",\" 50\",\" 510\""},
      {"bravery 110",
       [](SoldierDraft& s) {
         // Two zero bytes give the highest bravery, 11 * 10 = 110, and not 0.
         s.bravery = {0, 0};
       },
       ada + numbers + "\" 58\",\" 62\",\" 36\",\" 110\",\" 52\",\" 63\",\" 50\",\" 32\""},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that no change carries over into the next.
    SoldierDraft draft = worked_example();
    c.change(draft);
    EXPECT_EQ(row_of(draft), c.row + "\r\n") << c.what;
  }
}

TEST(DelimitedExport, EveryNumberItemIsBare) {
  std::vector<std::string> records;
  // The counter is an int: a 16-bit one could never exceed 32767, and the loop would not end.
  for (int v = -32768; v <= 32767; ++v) {
    SoldierDraft draft = worked_example();
    draft.rank = draft.missions = draft.kills = static_cast<std::int16_t>(v);
    // All 65536 records go through one export, so the check below also proves their order.
    records.push_back(testing::record_bytes(draft));
  }
  const std::string file = export_of(records);
  std::size_t at = 0;
  for (int v = -32768; v <= 32767; ++v) {
    const std::string digits = std::to_string(v);
    // For -5 this is ,-5,-5,-5,"Personal and so allows neither quotes nor a sign blank around the
    // three numbers. Running on into the armour text fixes where the last number ends.
    std::string numbers;
    for (int item = 0; item < 3; ++item) numbers.append(",").append(digits);
    numbers += ",\"Personal";
    // 28 bytes skip the quoted name: 26 for the padded name and 2 for its quotes.
    ASSERT_EQ(file.substr(at + 28, numbers.size()), numbers) << v;
    // Moves to the start of the next row. The name in these rows holds no line break, so the first
    // CR LF found is the row's own end.
    at = file.find("\r\n", at) + 2;
  }
  // Nothing may follow the last row.
  EXPECT_EQ(at, file.size());
}

TEST(DelimitedExport, LongestAndShortestRows) {
  // The upper bound reached exactly: 28 for the name, 21 for the numbers, 18 for the armour, 7 * 7
  // for the stats and 8 for bravery make 124 bytes before the line end.
  SoldierDraft longest;
  longest.name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  longest.rank = longest.missions = longest.kills = -32768;
  longest.armour = 1;
  for (testing::StatBytes* stat :
       {&longest.time_units, &longest.stamina, &longest.health, &longest.reactions,
        &longest.firing_accuracy, &longest.throwing_accuracy, &longest.strength}) {
    *stat = {255, 255};
  }
  longest.bravery = {255, 255};
  const std::string long_row = row_of(longest);
  EXPECT_EQ(long_row,
            "\"ABCDEFGHIJKLMNOPQRSTUVWXYZ\",-32768,-32768,-32768,\"Personal Armour\",\" 510\","
            "\" 510\",\" 510\",\"-4990\",\" 510\",\" 510\",\" 510\",\" 510\"\r\n");

  SoldierDraft shortest;
  shortest.name = "Z";
  // 11 - 6 - 5 leaves bravery 0, a single digit; zero bytes would give 110 and a longer row. The
  // sum is 28 + 6 + 7 + 8 * 5 = 81 bytes.
  shortest.bravery = {6, 5};
  const std::string short_row = row_of(shortest);
  EXPECT_EQ(short_row,
            "\"Z" + std::string(25, ' ') +
                "\",0,0,0,\"None\",\" 0\",\" 0\",\" 0\",\" 0\",\" 0\",\" 0\",\" 0\",\" 0\"\r\n");
}

TEST(DelimitedExport, RandomRowsMatchAnIndependentRendering) {
  // The fixed seed makes a failing run repeatable.
  std::mt19937 random(2024);
  std::vector<std::string> records;
  std::string expected = std::string(testing::MODEL_HEADER_LINE);
  for (int i = 0; i < 3000; ++i) {
    records.push_back(testing::random_record(random));
    expected += testing::model_row(records.back());
  }
  ASSERT_EQ(export_of(records, true), expected);
}

// 81 to 124 bytes before the line end, whatever the record, a doubled quote
// of the name lengthening it by one: what the writer's storage is sized for.
TEST(DelimitedExport, EveryRowStaysInItsBounds) {
  std::mt19937 random(2025);
  for (int i = 0; i < 3000; ++i) {
    const std::string record = testing::random_record(random);
    // Exported alone, so the row is the whole file and its length needs no search for a line end,
    // which a CR LF inside a name could mislead.
    const std::string row = export_of({record});
    ASSERT_EQ(row.substr(row.size() - 2), "\r\n");
    const DecodedSoldier soldier = decode(record);
    const auto quotes = static_cast<std::size_t>(std::ranges::count(soldier.name_text(), '"'));
    // Takes off the CR LF and the one extra byte that each quote in the name costs.
    const std::size_t length = row.size() - 2 - quotes;
    ASSERT_GE(length, 81u) << row;
    ASSERT_LE(length, 124u) << row;
  }
}

}  // namespace
}  // namespace musters
