// The notes on standard error after a normal run, on the real binary: each
// shape of roster that a user would want to hear of gets its own line, a
// roster of the normal shape (named records, then empty slots to the end)
// gets none, and either way the files, the listing and the status are
// those the model gives, as they were before there were notes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/clean_run.h"
#include "support/reason_line.h"
#include "support/scratch.h"
#include "support/soldier_model.h"
#include "support/tools.h"

namespace {

using musters::testing::read_file;
using musters::testing::record_bytes;
using musters::testing::roster_bytes;
using musters::testing::ScratchDir;
using musters::testing::SoldierDraft;

constexpr std::size_t RECORD = musters::testing::MODEL_RECORD_SIZE;

std::string note(const std::string& text) { return "musters: note: " + text + "\n"; }

SoldierDraft soldier(std::int16_t rank, std::string name) {
  SoldierDraft s;
  s.rank = rank;
  s.name = std::move(name);
  s.missions = 4;
  s.kills = 2;
  s.set_bases({40, 30, 50, 35, 25, 45, 40});
  return s;
}

std::string example() {
  return read_file((musters::testing::source_root() / "examples" / "soldier.dat").string())
      .value_or("<no example>");
}

std::string empty_slots(std::size_t count) { return {std::string(count * RECORD, '\0')}; }

std::vector<SoldierDraft> five_soldiers() {
  return {soldier(2, "Ada"), soldier(0, "Bram"), soldier(-1, "Carla"), soldier(1, "Dmitri"),
          soldier(3, "Eleanor")};
}

struct NoteCase {
  const char* label;
  std::function<std::string()> roster;
  // Standard error, the whole of it.
  std::string notes;
};

const std::string ENDED_AT_2 = note(
    "the roster ended at record 2 (at byte 68), whose name is empty, but 4 later records "
    "hold names; they were not read");

const NoteCase CASES[] = {
    // Quiet: the example, dead soldiers among the living, codes the tables
    // do not name (small ones are a roster's own), empty slots to the end.
    {"Example", example, ""},
    {"DeadBetweenLiving",
     [] {
       return roster_bytes({soldier(2, "Ada"), soldier(-1, "Fallen"), soldier(3, "Cy"),
                            soldier(-1, "Fallen Too"), soldier(0, "Di")});
     },
     ""},
    {"UnknownRankAndArmourCodes",
     [] {
       std::vector<SoldierDraft> unknown;
       for (const int rank : {4, 7, 100, 255, 5, 9}) {
         SoldierDraft s = soldier(static_cast<std::int16_t>(rank), "Code " + std::to_string(rank));
         s.armour = static_cast<std::uint8_t>(rank);
         unknown.push_back(s);
       }
       return roster_bytes(unknown);
     },
     ""},
    {"FiveSoldiersThen245EmptySlots", [] { return roster_bytes(five_soldiers()) + empty_slots(245); },
     ""},
    // The roster ends at an empty name while the file goes on.
    {"ZeroedRecordInTheExample",
     [] { return example().replace(RECORD, RECORD, std::string(RECORD, '\0')); }, ENDED_AT_2},
    {"OneNameAfterEmptySlots",
     [] {
       return roster_bytes(five_soldiers()) + empty_slots(245) + record_bytes(soldier(1, "Late"));
     },
     note("the roster ended at record 6 (at byte 340), whose name is empty, but 1 later record "
          "holds a name; it was not read")},
    // A length that is not a whole number of records.
    {"ExamplePlusFiveBytes", [] { return example() + "abcde"; },
     note("soldier.dat is 413 bytes, not a whole number of 68-byte records: the last 5 bytes, "
          "after record 6, were read as a partial record, the missing bytes as 0")},
    {"SixtySevenBytes", [] { return example().substr(0, 67); },
     note("soldier.dat is 67 bytes, not a whole number of 68-byte records: the last 67 bytes "
          "were read as a partial record, the missing bytes as 0")},
    {"EmptySlotsThenOneByte",
     [] { return roster_bytes(five_soldiers()) + empty_slots(245) + std::string(1, 'x'); },
     note("soldier.dat is 17,001 bytes, not a whole number of 68-byte records: the last 1 byte, "
          "after record 250, make a partial record, which was not read")},
    {"ZeroedRecordAndATail",
     [] { return example().replace(RECORD, RECORD, std::string(RECORD, '\0')) + "xyz"; },
     ENDED_AT_2 + note("soldier.dat is 411 bytes, not a whole number of 68-byte records: the last "
                       "3 bytes, after record 6, make a partial record, which was not read")},
    // Names a spreadsheet may take for formulas; the dead are not exported.
    {"FormulaNames",
     [] {
       return roster_bytes({soldier(2, "=1+1"), soldier(0, "+49 Bravo"), soldier(1, "-Dash"),
                            soldier(3, "@Home"), soldier(-1, "=Dead"), soldier(0, "Plain = 1")});
     },
     note("4 names in soldier.cdf begin with =, +, - or @, which a spreadsheet may take for a "
          "formula: open it with the Name column as text and formulas off (the manual says how, "
          "for each reader)")},
    {"OneFormulaName",
     [] {
       return roster_bytes({soldier(2, "Ada"), soldier(0, "=HYPERLINK(\"//x.io/\";\"hi\")")});
     },
     note("1 name in soldier.cdf begins with =, +, - or @, which a spreadsheet may take for a "
          "formula: open it with the Name column as text and formulas off (the manual says how, "
          "for each reader)")},
    // Rank codes far from any roster's in most records, or names of control bytes.
    {"FarRankCodes",
     [] {
       return roster_bytes({soldier(2, "Ada"), soldier(-2, "Far Below"), soldier(256, "Far Above"),
                            soldier(-32768, "Lowest")});
     },
     note("soldier.dat does not look like a roster: 3 of the 4 records read have a rank code "
          "outside -1 to 255 or a name that is mostly control characters; check that it is the "
          "roster you meant")},
    {"ControlNames",
     [] {
       return roster_bytes({soldier(1, "\x01\x02\x03x"), soldier(0,
                                                                 "\x1b\x07\x08"
                                                                 "ab")});
     },
     note("soldier.dat does not look like a roster: all 2 records read have a rank code outside "
          "-1 to 255 or a name that is mostly control characters; check that it is the roster you "
          "meant")},
};

void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.label; }

class RunNotes : public ::testing::TestWithParam<NoteCase> {};

TEST_P(RunNotes, SayWhatTheRunWasGivenAndChangeNothingElse) {
  const NoteCase& c = GetParam();
  const std::string roster = c.roster();
  ScratchDir dir;
  musters::testing::write_file(dir.file("soldier.dat"), roster);
  const auto run =
      musters::testing::expect_clean_run(dir, musters::testing::model_run(roster), roster);
  EXPECT_EQ(run.standard_error, c.notes);
}

INSTANTIATE_TEST_SUITE_P(Rosters, RunNotes, ::testing::ValuesIn(CASES),
                         [](const auto& param_info) { return param_info.param.label; });

// The folder that had no roster is named in full.
TEST(RunNotesOf, AMissingRosterName) {
  ScratchDir dir;
  const auto run = musters::testing::expect_clean_run(dir, musters::testing::model_run(""), "");
  EXPECT_EQ(run.standard_error,
            note("there was no soldier.dat in " + musters::testing::folder_as_shown(dir.path()) +
                 ": an empty one was created there, and no soldiers were read; put the roster "
                 "there as soldier.dat and run musters again"));
}

// A folder's name is the user's data: its control bytes never reach the
// terminal as controls.
TEST(RunNotesOf, AMissingRosterInAFolderNamedWithControls) {
  if (musters::testing::WINDOWS_BINARY) GTEST_SKIP() << "Windows names hold no control characters";
  ScratchDir dir;
  const std::string folder = dir.file("red\x1b[31m\x07");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const auto run = musters::testing::run_musters(folder);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_error,
            note("there was no soldier.dat in " + musters::testing::folder_as_shown(dir.path()) +
                 "/red?[31m?" +
                 ": an empty one was created there, and no soldiers were read; put the roster "
                 "there as soldier.dat and run musters again"));
}

// The records a run lists, as the model reads them: up to the first empty
// name, or a last one the file cuts short.
std::vector<std::string> listed_records(const std::string& bytes) {
  std::vector<std::string> records;
  for (std::size_t at = 0;; at += RECORD) {
    std::string record = at < bytes.size() ? bytes.substr(at, RECORD) : std::string();
    const bool short_read = record.size() < RECORD;
    record.resize(RECORD, '\0');
    if (record[16] == '\0') break;
    records.push_back(record);
    if (short_read) break;
  }
  return records;
}

// The rule the note follows, written out plainly: a rank code below -1 or
// above 255, or a name of more control bytes than others.
bool stranger(const std::string& record) {
  const int rank = musters::testing::model_fields(record).rank;
  if (rank < -1 || rank > 255) return true;
  const std::string name = record.substr(16, 26).substr(0, record.substr(16, 26).find('\0'));
  std::size_t controls = 0;
  for (const char byte : name) {
    const auto value = static_cast<unsigned char>(byte);
    if (value < 0x20 || value == 0x7F) ++controls;
  }
  return controls * 2 > name.size();
}

std::string strangers_note(std::size_t strangers, std::size_t read) {
  const std::string which = read == 1           ? "the one record read has"
                            : strangers == read ? "all " + std::to_string(read) + " records read have"
                                                : std::to_string(strangers) + " of the " +
                                                      std::to_string(read) + " records read have";
  return note("soldier.dat does not look like a roster: " + which +
              " a rank code outside -1 to 255 or a name that is mostly control characters; check "
              "that it is the roster you meant");
}

struct StrangerCase {
  const char* what;
  std::function<std::string(const ScratchDir&)> file;
};

// Files that are not rosters at all, each converted as the rules say, with
// the note that it does not look like one among the notes on its shape.
TEST(RunNotesOf, FilesThatAreNoRosters) {
  const auto source = [](const char* path) {
    return read_file((musters::testing::source_root() / path).string()).value_or("");
  };
  const StrangerCase cases[] = {
      {"text", [&](const ScratchDir&) { return source("README.md"); }},
      {"JSON", [&](const ScratchDir&) { return source("examples/roster.json"); }},
      // The host's shell, not this test: a big-endian program (s390x under
      // qemu) has a 0 where a record's name begins, which ends the roster
      // before anything is judged.
      {"an executable", [](const ScratchDir&) { return read_file("/bin/sh").value_or(""); }},
      {"random bytes",
       [](const ScratchDir&) {
         std::mt19937 random(29);
         std::string bytes(1 << 20, '\0');
         for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
         return bytes;
       }},
      {"a zip archive",
       [](const ScratchDir& dir) {
         musters::testing::require_tools({"python3"});
         const std::string readme = (musters::testing::source_root() / "README.md").string();
         EXPECT_EQ(
             musters::testing::shell("cd '" + dir.path() +
                                     "' && python3 -c 'import sys, zipfile; "
                                     "zipfile.ZipFile(\"soldier.zip\", \"w\", "
                                     "zipfile.ZIP_DEFLATED).write(sys.argv[1], \"README.md\")' '" +
                                     readme + "'"),
             0);
         return read_file(dir.file("soldier.zip")).value_or("");
       }},
  };
  for (const StrangerCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string bytes = c.file(dir);
    ASSERT_GT(bytes.size(), RECORD);
    musters::testing::write_file(dir.file("soldier.dat"), bytes);
    const auto run =
        musters::testing::expect_clean_run(dir, musters::testing::model_run(bytes), bytes);
    const std::vector<std::string> records = listed_records(bytes);
    ASSERT_FALSE(records.empty());
    ASSERT_LT(records.size(), 4096u) << "only the first 4,096 records are judged";
    std::size_t strangers = 0;
    for (const std::string& record : records) {
      if (stranger(record)) ++strangers;
    }
    const std::string expected = strangers_note(strangers, records.size());
    EXPECT_NE(run.standard_error.find(expected), std::string::npos)
        << run.standard_error << "without\n"
        << expected;
    // Every other line a note too, on its shape.
    for (std::size_t at = 0; at < run.standard_error.size();
         at = run.standard_error.find('\n', at) + 1) {
      EXPECT_EQ(run.standard_error.compare(at, 15, "musters: note: "), 0)
          << run.standard_error.substr(at);
    }
  }
}

}  // namespace
