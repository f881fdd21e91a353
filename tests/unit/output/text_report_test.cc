/*
 * Checks the 16-line text block written for each soldier record, from the exact bytes down to the
 * place a failure is reported from. Most tests change a few fields of the worked example, encode
 * it as a record, and pass it through report_of, which decodes it and prints it to a file in a
 * fresh rig. The result is compared with fixed lines, with values computed in the test, or with a
 * separately built model block. The last test drives the rig itself, so that it can make the disk
 * fill up at a chosen line.
 */
#include "output/text_report.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/print_rig.h"
#include "support/record_rig.h"
#include "support/soldier_model.h"
#include "support/text_compare.h"
#include "support/worked_example.h"

namespace musters {
namespace {

using testing::decode;
using testing::SoldierDraft;
using testing::worked_example;

// soldier.txt after write_block of each record in turn.
std::string report_of(const std::vector<std::string>& records, std::string* console = nullptr) {
  testing::PrintRig rig;
  rig.open("soldier.txt", 2, ChannelMode::Output);
  TextReport report(rig.printer, 2);
  // One TextReport writes all the records, so the blocks follow each other in a single file.
  for (const std::string& record : records) report.write_block(decode(record));
  std::string file = rig.close_and_read(2, "soldier.txt");
  if (console != nullptr) *console = rig.console_bytes();
  return file;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Only the pair \r\n ends a line; a lone \r or \n stays inside it.
  for (std::size_t end = text.find("\r\n"); end != std::string::npos;
       end = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  // Bytes left after the last line end would be dropped from the result, so they are reported
  // here. An empty text passes and gives no lines.
  EXPECT_EQ(start, text.size()) << "text does not end with a line end";
  return lines;
}

TEST(TextReport, WorkedBlockByteForByte) {
  std::string console;
  EXPECT_EQ(report_of({testing::record_bytes(worked_example())}, &console),
            testing::WORKED_EXAMPLE_BLOCK);
  // Every line selected the channel: nothing strayed to the console.
  EXPECT_EQ(console, "");
}

TEST(TextReport, LineCases) {
  struct Case {
    const char* what;
    void (*change)(SoldierDraft&);
    std::size_t line;  // from 1
    std::string text;
  };
  const Case cases[] = {
      {"bravery -140",
       [](SoldierDraft& s) {
         // The expected number agrees with 110 - 10 * (20 + 5) = -140. The sign stands at column
         // 20 and the digits start at column 21, whatever their count.
         s.bravery = {20, 5};
       },
       10, "Bravery   :        -140"},
      {"bravery -4990",
       [](SoldierDraft& s) {
         // The lowest result from two bytes: 110 - 10 * (255 + 255) = -4990.
         s.bravery = {255, 255};
       },
       10, "Bravery   :        -4990"},
      {"stat 0",
       [](SoldierDraft& s) {
         s.time_units = {0, 0};
       },
       7, "Time Units:         0"},
      {"stat 510",
       [](SoldierDraft& s) {
         // The two parts are added without wrapping at a byte: 255 + 255 = 510.
         s.strength = {255, 255};
       },
       14, "Strength:           510"},
      {"rank 0", [](SoldierDraft& s) { s.rank = 0; }, 2, "Rank: Rookie (0)"},
      {"rank 7", [](SoldierDraft& s) { s.rank = 7; }, 2, "Rank: Unknown (7)"},
      {"rank -2", [](SoldierDraft& s) { s.rank = -2; }, 2, "Rank: Unknown (-2)"},
      {"rank -32768", [](SoldierDraft& s) { s.rank = -32768; }, 2, "Rank: Unknown (-32768)"},
      {"missions -1", [](SoldierDraft& s) { s.missions = -1; }, 3, "Missions: -1"},
      {"missions 0", [](SoldierDraft& s) { s.missions = 0; }, 3, "Missions: 0"},
      {"kills -32768", [](SoldierDraft& s) { s.kills = -32768; }, 4, "Kills: -32768"},
      {"armour 0", [](SoldierDraft& s) { s.armour = 0; }, 5, "Armour: None"},
      {"armour 2", [](SoldierDraft& s) { s.armour = 2; }, 5, "Armour: Unknown"},
      {"armour 255", [](SoldierDraft& s) { s.armour = 255; }, 5, "Armour: Unknown"},
      {"full name", [](SoldierDraft& s) { s.name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"; }, 1,
       "Name: ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {"odd name bytes", [](SoldierDraft& s) { s.name = "\x80\xFE\x01\x1A\t\"x"; }, 1,
       "Name: \x80\xFE\x01\x1A\t\"x" + std::string(19, ' ')},
  };
  for (const Case& c : cases) {
    // Each case starts from a new draft, so one change can't leak into the next.
    SoldierDraft draft = worked_example();
    c.change(draft);
    const std::vector<std::string> lines = lines_of(report_of({testing::record_bytes(draft)}));
    // This must stop the test on a mismatch, because the next line indexes into the block.
    ASSERT_EQ(lines.size(), 16u) << c.what;
    EXPECT_EQ(lines[c.line - 1], c.text) << c.what;
  }
}

TEST(TextReport, EveryRankMissionsAndKillsValueIsWrittenBare) {
  std::vector<std::string> records;
  for (int v = -32768; v <= 32767; ++v) {
    SoldierDraft draft = worked_example();
    // All three fields take the same value, so one block per value covers them together.
    draft.rank = draft.missions = draft.kills = static_cast<std::int16_t>(v);
    records.push_back(testing::record_bytes(draft));
  }
  const std::vector<std::string> lines = lines_of(report_of(records));
  ASSERT_EQ(lines.size(), 16u * 65536);
  for (int v = -32768; v <= 32767; ++v) {
    const std::size_t block = static_cast<std::size_t>(v + 32768) * 16;
    const char* rank_text = v == -1  ? "Dead"
                            : v == 0 ? "Rookie"
                            : v == 1 ? "Squaddie"
                            : v == 2 ? "Sergeant"
                            : v == 3 ? "Captain"
                                     : "Unknown";
    const std::string digits = std::to_string(v);
    ASSERT_EQ(lines[block + 1], "Rank: " + std::string(rank_text) + " (" + digits + ")");
    ASSERT_EQ(lines[block + 2], "Missions: " + digits);
    ASSERT_EQ(lines[block + 3], "Kills: " + digits);
  }
}

TEST(TextReport, NameWithLineEndBytesIsWrittenRaw) {
  SoldierDraft draft = worked_example();
  draft.name = "A\rB\nC";
  const std::string report = report_of({testing::record_bytes(draft)});
  // The name field is filled with spaces to 26 bytes, here 5 + 21. With the 6 of the label and the
  // 2 of the line end, that makes the 34 bytes compared.
  EXPECT_EQ(report.substr(0, 34), "Name: A\rB\nC" + std::string(21, ' ') + "\r\n");
}

TEST(TextReport, RandomRecordsMatchAnIndependentRendering) {
  // The fixed seed gives the same records on every run, so a mismatch can be repeated.
  std::mt19937 random(7);
  std::vector<std::string> records;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    records.push_back(testing::random_record(random));
    expected += testing::model_block(records.back());
  }
  const std::string report = report_of(records);
  ASSERT_TRUE(testing::same_text("the report", expected, report));
  // The last text line's end is followed by two empty lines.
  EXPECT_EQ(report.substr(report.size() - 6), "\r\n\r\n\r\n");
}

// A failure raised while a line is handed over is reported at that line's
// place of call, 1100:0100 + 10n in hexadecimal for line n, as the manual
// lists them: the disk fills up just as line n's first byte arrives.
TEST(TextReport, EachLineFailsAtItsOwnPlace) {
  const std::string record = testing::record_bytes(worked_example());
  const std::string block = testing::model_block(record);
  std::size_t line_start = 0;
  for (std::uint16_t line = 1; line <= REPORT_BLOCK_LINES; ++line) {
    SCOPED_TRACE("line " + std::to_string(line));
    testing::PrintRig rig;
    rig.open("soldier.txt", 2, ChannelMode::Output);
    // The buffer full right before the line: its first byte makes it go
    // out, and the system stores only part of it.
    rig.channels.write_bytes(2, std::string(512 - line_start, '.'), testing::TEST_SITE);
    // The write stores 100 bytes and gives no refusal; coming up short is enough to be reported as
    // a full disk.
    rig.env.inject(
        {platform::Operation::Write, "soldier.txt", 1, platform::Refusal::None, std::size_t{100}});
    TextReport report(rig.printer, 2);
    try {
      report.write_block(decode(record));
      ADD_FAILURE() << "the block went out whole";
    } catch (const Failure& failure) {
      std::array<char, 10> place{};
      std::snprintf(place.data(), place.size(), "1100:%04X", 0x0100 + 0x10 * line);
      EXPECT_EQ(compose_report(failure.number, failure.site).view(),
                "\r\nDisk full in module MUSTERS  at address " + std::string(place.data()) + "\r\n");
    }
    line_start = block.find("\r\n", line_start) + 2;
  }
  // Reaching the end exactly shows that REPORT_BLOCK_LINES covers the whole model block, with no
  // line left untried.
  EXPECT_EQ(line_start, block.size());
}

}  // namespace
}  // namespace musters
