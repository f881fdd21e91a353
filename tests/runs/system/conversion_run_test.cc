// Runs of the real binary in scratch directories: standard output,
// soldier.txt and soldier.cdf byte for byte, soldier.dat never changed.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/clean_run.h"
#include "support/reason_line.h"
#include "support/scratch.h"
#include "support/soldier_model.h"
#include "support/worked_example.h"

namespace {

using musters::testing::expect_clean_run;
using musters::testing::ModelOutputs;
using musters::testing::record_bytes;
using musters::testing::roster_bytes;
using musters::testing::ScratchDir;
using musters::testing::SoldierDraft;
using musters::testing::worked_example;
using musters::testing::write_file;

// The same value for each of the seven summed stats.
std::array<std::uint8_t, 7> all_seven(std::uint8_t value) {
  std::array<std::uint8_t, 7> values;
  values.fill(value);
  return values;
}

// Builds an ordinary soldier that a case then alters in the few fields it is about. The seven sums
// of base and increase are 42, 34, 56, 43, 35, 57 and 54, all different, so two stats written in
// each other's place would show. Bravery falls by 10 from 110 for each point of its two parts: 4
// and 1 give 60.
SoldierDraft soldier(std::int16_t rank, std::string name, std::uint8_t armour = 0) {
  SoldierDraft s;
  s.rank = rank;
  s.name = std::move(name);
  s.armour = armour;
  s.missions = 3;
  s.kills = 1;
  s.set_bases({40, 30, 50, 35, 25, 45, 40});
  s.set_increases({2, 4, 6, 8, 10, 12, 14});
  s.bravery = {4, 1};
  return s;
}

// Ties the model to fixed texts. An error shared by the model and the program would pass unseen in
// the parametrised runs, which have nothing but the model to compare with.
TEST(WorkedExample, AdaGivesTheKnownBytes) {
  const std::string block(musters::testing::WORKED_EXAMPLE_BLOCK);
  const std::string row(musters::testing::WORKED_EXAMPLE_ROW);
  const std::string listing(musters::testing::WORKED_EXAMPLE_LISTING);
  // The model that the other runs are checked against must agree.
  const std::string roster = record_bytes(worked_example());
  EXPECT_EQ(musters::testing::model_block(roster), block);
  EXPECT_EQ(musters::testing::model_row(roster), row);
  EXPECT_EQ(musters::testing::model_listing(roster), listing);

  ScratchDir dir;
  write_file(dir.file("soldier.dat"), roster);
  // Built from the constants and not from the model, so the binary is judged on its own even when
  // a check above has failed. The fixed row comes without the header line that begins the export.
  const ModelOutputs known{.report = block,
                           .exported = std::string(musters::testing::MODEL_HEADER_LINE) + row,
                           .listing = listing};
  expect_clean_run(dir, known, roster);
}

// One run: the bytes put in place and the soldiers that must come out. The two are given
// separately because a roster may hold more than is listed, such as records after an empty name.
// Cases fill the fields by position, so one with a note must also spell out the three fields
// before it.
struct RunCase {
  std::string label;
  std::optional<std::string> roster;  // soldier.dat; none: the file is missing
  std::vector<SoldierDraft> listed;   // what the run must list, in order
  bool stale_outputs = false;         // 10,000-byte soldier.txt and soldier.cdf beforehand
  std::size_t report_size = 0;        // when not 0, the fixture's soldier.txt size
  std::size_t export_size = 0;        // when not 0, the fixture's soldier.cdf size
  // Standard error: the note on a roster of another shape than named
  // records and then empty slots, FOLDER standing for the folder's name.
  const char* note = nullptr;
};

// Found by GoogleTest through the argument's type; a failure then names the case by its label and
// not by a dump of its bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.label; }

// Each line is 98 fill characters and CR LF, 100 bytes, so a hundred lines make exactly 10,000.
// The resize matters only if the line length is changed to one that does not divide the total.
std::string stale_text(char fill) {
  std::string text;
  while (text.size() < 10'000) text += std::string(98, fill) + "\r\n";
  text.resize(10'000);
  return text;
}

// Labels become test names, so each must be unique and hold only letters, digits and underscores.
std::vector<RunCase> run_cases() {
  std::vector<RunCase> cases;
  // An empty string is a soldier.dat of no bytes; std::nullopt in the next case means that no file
  // is written at all. Only the second earns a note.
  cases.push_back({"EmptyRoster", std::string(), {}});
  cases.push_back({"MissingRoster",
                   std::nullopt,
                   {},
                   false,
                   0,
                   0,
                   "there was no soldier.dat in FOLDER: an empty one was created there, and "
                   "no soldiers were read; put the roster there as soldier.dat and run "
                   "musters again"});
  cases.push_back({"OneRecord", roster_bytes({worked_example()}), {worked_example()}});

  // Whole records across the value ranges: every rank text, every armour
  // text, stat sums 0 and 510, bravery 110, -140 and -4990, 16-bit extremes.
  std::vector<SoldierDraft> varied;
  // Paired by index with the armours below; the loop's 8 must match the length of both arrays.
  // Rank -1, the fallen, is left to cases of its own.
  const std::int16_t ranks[] = {0, 1, 2, 3, 7, -2, 32767, -32768};
  const std::uint8_t armours[] = {0, 1, 2, 255, 1, 0, 128, 1};
  for (std::size_t i = 0; i < 8; ++i)
    varied.push_back(soldier(ranks[i], "Rank " + std::to_string(ranks[i]), armours[i]));
  // 255 + 255 is 510, which a sum kept in one byte would turn into 254. The bravery parts also add
  // up to 510, giving 110 - 5100 = -4990.
  varied[1].set_bases(all_seven(255));
  varied[1].set_increases(all_seven(255));
  varied[1].bravery = {255, 255};
  varied[2].set_bases(all_seven(0));
  varied[2].set_increases(all_seven(0));
  varied[2].bravery = {0, 0};
  // The parts add up to 25, so bravery is 110 - 250 = -140: below zero without being at the end of
  // the range.
  varied[3].bravery = {20, 5};
  varied[4].missions = -1;
  varied[4].kills = -32768;
  varied[5].missions = 32767;
  varied[5].kills = 0;
  varied[6].filler = 0xFF;
  cases.push_back({"VariedRecords", roster_bytes(varied), varied});

  // Enough records for soldier.txt to pass through the buffer many times.
  std::vector<SoldierDraft> many;
  // Every field follows from i, so a record that is lost, repeated or read from the wrong offset
  // gives visibly different output. Ranks run from 0 to 4 and armours from 0 to 2, each one step
  // past the known values. Kills start at -100 and turn positive at i = 15, where they are 5.
  for (int i = 0; i < 40; ++i) {
    SoldierDraft s = soldier(static_cast<std::int16_t>(i % 5), "Trooper " + std::to_string(i),
                             static_cast<std::uint8_t>(i % 3));
    s.missions = static_cast<std::int16_t>(i * 11);
    s.kills = static_cast<std::int16_t>(i * 7 - 100);
    std::array<std::uint8_t, 7> bases;
    // The step of 29 gives the seven stats of a record different bases, and the remainder keeps
    // them in a byte: for i = 20 and k = 1, 260 + 29 = 289 becomes 33.
    for (std::size_t k = 0; k < 7; ++k)
      bases[k] = static_cast<std::uint8_t>((i * 13 + static_cast<int>(k) * 29) % 256);
    s.set_bases(bases);
    // Bases 0 to 11 with the increase of 1 take bravery from 100 down through 0 to -10.
    s.bravery.base = static_cast<std::uint8_t>(i % 12);
    s.filler = static_cast<std::uint8_t>(i);
    many.push_back(s);
  }
  cases.push_back({"FortyRecords", roster_bytes(many), many});

  // The fallen stand first, between two living soldiers, and twice in a row at the end, so passing
  // from one kind to the other is tried in both directions. All six go to the model as listed; how
  // rank -1 is shown is left to it.
  const std::vector<SoldierDraft> with_dead = {
      soldier(-1, "Fallen First", 1), worked_example(),
      soldier(-1, "Fallen Between"),  soldier(3, "Survivor", 1),
      soldier(-1, "Fallen Too", 2),   soldier(-1, "Fallen Last")};
  cases.push_back({"DeadAmongLiving", roster_bytes(with_dead), with_dead});
  const std::vector<SoldierDraft> all_dead = {soldier(-1, "One"), soldier(-1, "Two", 1)};
  cases.push_back({"AllDead", roster_bytes(all_dead), all_dead});

  // An empty name ends the roster although its other fields are filled.
  SoldierDraft ghost = soldier(1, std::string("\0Ghost Name", 11), 1);
  // The name was built with its length, 11, because a plain literal would stop at the leading zero
  // and lose the ten characters after it. Those characters make sure that the first byte alone
  // decides whether a name is empty.
  ghost.filler = 0x41;
  // Two records of 68 bytes come before the ghost, hence byte 136. The one later name in the note
  // is After, which must not be listed.
  cases.push_back({"EmptyNameInTheMiddle",
                   roster_bytes({worked_example(), soldier(0, "Second"), ghost, soldier(3, "After")}),
                   {worked_example(), soldier(0, "Second")},
                   false,
                   0,
                   0,
                   "the roster ended at record 3 (at byte 136), whose name is empty, but 1 "
                   "later record holds a name; it was not read"});
  cases.push_back({"EmptyNameFirst",
                   roster_bytes({ghost, worked_example()}),
                   {},
                   false,
                   0,
                   0,
                   "the roster ended at record 1 (at byte 0), whose name is empty, but 1 "
                   "later record holds a name; it was not read"});

  // A trailing partial record is read with its missing bytes as 0.
  SoldierDraft long_named = soldier(3, "Christopher Columbus Jones", 1);
  long_named.missions = 77;
  long_named.kills = -12;
  long_named.filler = 0x5A;
  // The name field begins at byte 16, so 30 bytes keep 14 characters of it. Armour, stats, bravery
  // and filler lie past the cut and stay at the draft's defaults.
  SoldierDraft cut_short;  // what survives of its first 30 bytes
  cut_short.rank = 3;
  cut_short.missions = 77;
  cut_short.kills = -12;
  cut_short.name = "Christopher Co";
  // 2 * 68 + 10 = 146. Ten bytes end before the name begins, so the padded record has an empty
  // name: it is reported in the note but not listed.
  cases.push_back(
      {"PartialRecordOf10Bytes",
       roster_bytes({worked_example(), soldier(1, "Bo")}) + record_bytes(long_named).substr(0, 10),
       {worked_example(), soldier(1, "Bo")},
       false,
       0,
       0,
       "soldier.dat is 146 bytes, not a whole number of 68-byte records: the last 10 bytes, "
       "after record 2, were read as a partial record, the missing bytes as 0"});
  cases.push_back({"PartialRecordOf30Bytes",
                   roster_bytes({worked_example()}) + record_bytes(long_named).substr(0, 30),
                   {worked_example(), cut_short},
                   false,
                   0,
                   0,
                   "soldier.dat is 98 bytes, not a whole number of 68-byte records: the last "
                   "30 bytes, after record 1, were read as a partial record, the missing "
                   "bytes as 0"});
  // Here the cut does reach the name, but its first byte is 0, so the roster ends there. The note
  // is the same as for the listed partial record, since it speaks only of the file's size.
  cases.push_back({"PartialRecordOf30BytesWithEmptyName",
                   roster_bytes({worked_example()}) + record_bytes(ghost).substr(0, 30),
                   {worked_example()},
                   false,
                   0,
                   0,
                   "soldier.dat is 98 bytes, not a whole number of 68-byte records: the last "
                   "30 bytes, after record 1, were read as a partial record, the missing "
                   "bytes as 0"});

  // Name bytes go through untouched; only the listing's CR and LF become
  // CR LF on standard output. Bytes after the first 0 are dropped.
  const std::vector<SoldierDraft> names = {
      soldier(1, "Say \"Cheese\", Sir"),
      soldier(2, "Tab\tCR\rLF\nSub\x1a\x01"),
      soldier(3, "\xe9l\xe8ve \x7f\xff\x80"),
      soldier(0, "Twenty Six Letters Exactly"),
      soldier(0, std::string("Twenty Five Then Zero....\0", 26)),
      soldier(1, std::string("Four\0Gone\0Also Gone Here!", 25)),
      soldier(2, "Trailing Blanks   "),
  };
  // Twenty Six Letters Exactly fills the 26-byte field and leaves no zero to stop at, so a reader
  // that relied on one would run into the armour. The next name is one character shorter and has
  // its zero in the last byte.
  cases.push_back({"NameBytes", roster_bytes(names), names});

  // An empty roster gives the shortest outputs, so anything left of the 10,000 old bytes would
  // show in the comparison.
  cases.push_back({"StaleOutputsEmptyRoster", std::string(), {}, true});
  cases.push_back({"StaleOutputsReplaced",
                   roster_bytes({worked_example(), soldier(0, "Bo")}),
                   {worked_example(), soldier(0, "Bo")},
                   true});

  // soldier.txt around a multiple of the 512-byte buffer: three blocks of
  // 1023, 1024 and 1025 bytes in all (one alone never reaches 512).
  SoldierDraft bo = soldier(0, "Bo");
  // Values chosen to bring the three blocks to the wanted total together with Cy's shorter stats
  // below. Changing a field here, or in the worked example, moves the sizes of both groups of
  // boundary cases.
  bo.missions = 0;
  bo.kills = 0;
  bo.set_increases(all_seven(0));
  bo.bravery = {3, 2};
  SoldierDraft cy = bo;
  cy.name = "Cy";
  cy.set_bases({9, 8, 7, 6, 5, 45, 40});
  // Shared by both loops: size is that of soldier.txt in the first and of soldier.cdf in the
  // second.
  struct Boundary {
    int kills;
    std::size_t size;
    const char* label;
  };
  for (const Boundary& b :
       {Boundary{0, 1023, "ReportJustUnder1024"}, Boundary{10, 1024, "ReportAt1024"},
        Boundary{100, 1025, "ReportOver1024"}}) {
    SoldierDraft last = cy;
    // Only the number of digits in kills varies, one byte for each: 0 gives 1023, 10 gives 1024
    // and 100 gives 1025.
    last.kills = static_cast<std::int16_t>(b.kills);
    const std::vector<SoldierDraft> three = {worked_example(), bo, last};
    // The exact fit also runs over longer old files, so a last full buffer that was not written,
    // or an old tail that was kept, cannot go unnoticed.
    cases.push_back({b.label, roster_bytes(three), three, b.size == 1024, b.size, 0});
  }
  // soldier.cdf at 511, 512 and 513 bytes.
  for (const Boundary& b :
       {Boundary{1000, 511, "ExportJustUnder512"}, Boundary{10000, 512, "ExportAt512"},
        Boundary{-10000, 513, "ExportOver512"}}) {
    SoldierDraft last = bo;
    last.missions = 10;
    // The same lever for the export, where the minus sign counts as well: 1000 gives 511 bytes,
    // 10000 gives 512 and -10000 gives 513.
    last.kills = static_cast<std::int16_t>(b.kills);
    const std::vector<SoldierDraft> four = {worked_example(), bo, bo, last};
    cases.push_back({b.label, roster_bytes(four), four, b.size == 512, 0, b.size});
  }
  return cases;
}

class ConversionRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(ConversionRun, WritesExactlyTheExpectedBytes) {
  const RunCase& c = GetParam();
  // The model is given the listed soldiers and not the roster's bytes. Where the roster ends is
  // therefore stated by hand in each case, and the program has to find it by itself.
  const ModelOutputs expected = musters::testing::model_listed(c.listed);
  // Checked before the run: a fixture that had drifted off its boundary would still convert
  // correctly and pass, while no longer testing the boundary.
  if (c.report_size != 0) {
    ASSERT_EQ(expected.report.size(), c.report_size) << "fixture is off its size";
  }
  if (c.export_size != 0) {
    ASSERT_EQ(expected.exported.size(), c.export_size) << "fixture is off its size";
  }

  ScratchDir dir;
  if (c.roster) write_file(dir.file("soldier.dat"), *c.roster);
  if (c.stale_outputs) {
    // The two fills differ, so a leftover byte tells which old file it came from.
    write_file(dir.file("soldier.txt"), stale_text('t'));
    write_file(dir.file("soldier.cdf"), stale_text('c'));
  }
  // soldier.dat is never written; created empty when it was missing.
  const auto result = expect_clean_run(dir, expected, c.roster.value_or(""));
  // A case without a note expects nothing at all on standard error. The null test must come first,
  // as a std::string cannot be made from a null pointer.
  std::string notes = c.note == nullptr ? "" : "musters: note: " + std::string(c.note) + "\n";
  // The folder's name is known only once the scratch directory exists, so it is put in here and
  // not in the table. Only the first FOLDER is replaced; 6 is the length of that word.
  if (const std::size_t at = notes.find("FOLDER"); at != std::string::npos) {
    notes.replace(at, 6, musters::testing::folder_as_shown(dir.path()));
  }
  EXPECT_EQ(result.standard_error, notes);
}

INSTANTIATE_TEST_SUITE_P(Rosters, ConversionRun, ::testing::ValuesIn(run_cases()),
                         [](const auto& param_info) { return param_info.param.label; });

}  // namespace
