// Rosters from tools/make_roster.py: large pseudo-random ones converted by
// the real binary and checked against the model, and the committed example
// kept equal to what its description makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "output/terminal_glyphs.h"
#include "support/clean_run.h"
#include "support/scratch.h"
#include "support/soldier_model.h"
#include "support/tools.h"

namespace {

using musters::testing::expect_clean_run;
using musters::testing::model_fields;
using musters::testing::model_listed;
using musters::testing::ModelFields;
using musters::testing::read_file;
using musters::testing::run_process;
using musters::testing::ScratchDir;
using musters::testing::SoldierDraft;

// The step by which rosters are cut up here and the factor in the size checks.
constexpr std::size_t RECORD_SIZE = musters::testing::MODEL_RECORD_SIZE;

// Built from the source root because the tool is started in a scratch directory, where a path
// relative to the tests would lead nowhere.
const std::string GENERATOR = (musters::testing::source_root() / "tools" / "make_roster.py").string();

// Runs the generator in `dir` with `args`, writing dir/soldier.dat.
std::string generate(const ScratchDir& dir, std::vector<std::string> args) {
  // The caller's arguments go between the interpreter with its script and the output option:
  // python3, the script, random 25 --seed 9, -o and the path. The tool check comes first, before
  // anything is started.
  musters::testing::require_tools({"python3"});
  args.insert(args.begin(), {"python3", GENERATOR});
  args.insert(args.end(), {"-o", dir.file("soldier.dat")});
  const auto result = run_process(args, dir.path());
  // An EXPECT, since an ASSERT cannot be used in a function that returns a value. After a failure
  // the caller gets what was written, or an empty string, and its own comparisons have to catch
  // that.
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  return read_file(dir.file("soldier.dat")).value_or("");
}

// Bytes after the last whole record are dropped: 3916 bytes give 57 records and leave out the last
// 40. Callers that care about such a tail handle it themselves.
std::vector<std::string> whole_records(const std::string& bytes) {
  std::vector<std::string> records;
  for (std::size_t at = 0; at + RECORD_SIZE <= bytes.size(); at += RECORD_SIZE) {
    records.push_back(bytes.substr(at, RECORD_SIZE));
  }
  return records;
}

// A tail is listed only when it holds at least the first byte of the name, at offset 16: 40 bytes
// do, 10 do not. tail_listed must be kept in agreement with tail by hand.
struct RandomCase {
  int count;
  int seed;
  std::size_t tail;  // bytes of one more, partial record
  bool tail_listed;  // long enough to reach the name, which is never empty
};

void PrintTo(const RandomCase& c, std::ostream* os) {
  *os << c.count << " records, seed " << c.seed << ", tail " << c.tail;
}

class GeneratedRoster : public ::testing::TestWithParam<RandomCase> {};

TEST_P(GeneratedRoster, ConvertsEveryRecord) {
  const RandomCase& c = GetParam();
  ScratchDir dir;
  const std::string roster =
      generate(dir, {"random", std::to_string(c.count), "--seed", std::to_string(c.seed), "--tail",
                     std::to_string(c.tail)});
  // Stops the test before the slicing below, which relies on this size: for 57 records and a tail
  // of 40 it is 57 * 68 + 40 = 3916.
  ASSERT_EQ(roster.size(), RECORD_SIZE * static_cast<std::size_t>(c.count) + c.tail);
  std::vector<std::string> listed = whole_records(roster);
  // An empty name would end the roster early and make the list built here wrong. Checked first, so
  // that the generator is blamed and not the program.
  for (const std::string& r : listed) {
    ASSERT_NE(model_fields(r).name_field[0], '\0') << "the generator made an empty name";
  }
  if (c.tail_listed) {
    // The tail is filled up with zeros to a whole record, which is how the program reads it, so
    // the model can treat it like the others.
    std::string padded = roster.substr(roster.size() - c.tail);
    padded.resize(RECORD_SIZE, '\0');
    listed.push_back(padded);
  }
  // soldier.dat is already in dir, where generate wrote it.
  expect_clean_run(dir, model_listed(listed), roster);
}

// A roster of whole records only, one whose tail is listed, and one whose tail is too short to be.
INSTANTIATE_TEST_SUITE_P(Seeds, GeneratedRoster,
                         ::testing::Values(RandomCase{300, 1, 0, false}, RandomCase{57, 2, 40, true},
                                           RandomCase{20, 3, 10, false}),
                         [](const auto& param_info) {
                           // Gives names such as 57RecordsSeed2Tail40, which stay unique as long
                           // as no two cases share all three numbers.
                           const RandomCase& c = param_info.param;
                           return std::to_string(c.count) + "RecordsSeed" + std::to_string(c.seed) +
                                  "Tail" + std::to_string(c.tail);
                         });

TEST(Generator, SameSeedSameBytesOtherSeedOtherBytes) {
  // A directory for each run, so a run that wrote nothing cannot pass by leaving an earlier run's
  // file to be read.
  ScratchDir a;
  ScratchDir b;
  ScratchDir c;
  const std::string first = generate(a, {"random", "25", "--seed", "9"});
  // 1700 bytes. Without this, two failed runs would both give an empty string and count as equal.
  EXPECT_EQ(first.size(), 25 * RECORD_SIZE);
  EXPECT_EQ(generate(b, {"random", "25", "--seed", "9"}), first);
  EXPECT_NE(generate(c, {"random", "25", "--seed", "10"}), first);
}

TEST(Generator, DescriptionSetsEveryField) {
  ScratchDir dir;
  musters::testing::write_file(dir.file("roster.json"), R"([
    {"rank": -2, "missions": 300, "kills": -32768, "name": "N\u00e9\u0000xy", "armour": 7,
     "base": [1, 2, 3, 4, 5, 6, 7], "increase": [11, 12, 13, 14, 15, 16, 17], "bravery": [20, 5],
     "filler": 255},
    {"name_hex": "41", "cut": 30}
  ])");
  const std::string bytes = generate(dir, {"describe", dir.file("roster.json")});
  ASSERT_EQ(bytes.size(), RECORD_SIZE + 30);
  // The stats are 1 to 7 and 11 to 17, so a field written in another's place would show.
  SoldierDraft expected;
  expected.rank = -2;
  expected.missions = 300;
  expected.kills = -32768;
  // The length is given because of the zero inside. The two letters after it must be in the record
  // too, although a reader of the name stops before them.
  expected.name = std::string("N\x82\0xy", 5);  // é in code page 437
  expected.armour = 7;
  expected.set_bases({1, 2, 3, 4, 5, 6, 7});
  expected.set_increases({11, 12, 13, 14, 15, 16, 17});
  expected.bravery = {20, 5};
  expected.filler = 255;
  EXPECT_EQ(bytes.substr(0, RECORD_SIZE), musters::testing::record_bytes(expected));
  // Fields left out of the description must match the draft's defaults. The name was given as the
  // hex byte 41, and the cut keeps the first 30 bytes of the record.
  SoldierDraft second;
  second.name = "A";
  EXPECT_EQ(bytes.substr(RECORD_SIZE), musters::testing::record_bytes(second).substr(0, 30));
}

// A name written with the characters the terminal shows gets the bytes that
// show as those characters, for every byte but 0.
TEST(Generator, NamesAreWrittenInTheTerminalsCharacters) {
  std::vector<std::string> names;  // JSON strings
  std::vector<std::string> bytes;
  for (unsigned byte = 1; byte < 256; ++byte) {
    // A new name is begun at 26 bytes of the record's own encoding, not of the glyphs, which may
    // take several bytes each. The 255 values fill nine names and put 21 in a tenth. The empty
    // test must come first, as back() needs an element.
    if (names.empty() || bytes.back().size() == 26) {
      names.emplace_back();
      bytes.emplace_back();
    }
    const std::string_view glyph =
        musters::terminal_glyph(musters::GlyphSet::Cp437Utf8, static_cast<unsigned char>(byte));
    // Quote and backslash are the two glyphs that JSON does not take as they are inside a string.
    if (glyph == "\"" || glyph == "\\") names.back() += '\\';
    names.back() += glyph;
    bytes.back() += static_cast<char>(byte);
  }
  std::string description = "[";
  // Only the opening bracket is there before the first name, so that one gets no comma.
  for (const std::string& name : names)
    description += (description.size() > 1 ? ",{\"name\":\"" : "{\"name\":\"") + name + "\"}";
  description += ",{\"name\":\"Ren\u00e9e M\u00fcller\"}]";
  // The literal is split because a hex escape takes every hex digit that follows: the e would
  // become part of \x82.
  bytes.emplace_back(
      "Ren\x82"
      "e M\x81ller");
  ScratchDir dir;
  musters::testing::write_file(dir.file("roster.json"), description);
  const std::string made = generate(dir, {"describe", dir.file("roster.json")});
  const std::vector<std::string> records = whole_records(made);
  ASSERT_EQ(records.size(), bytes.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    // Short names are filled with zeros to the field's 26 bytes; the nine full ones are unchanged.
    std::string expected = bytes[i];
    expected.resize(26, '\0');
    EXPECT_EQ(model_fields(records[i]).name_field, expected) << "record " << i;
  }
}

struct GeneratorFailure {
  const char* what;
  std::string command;  // run by bash with the tool as $0
  int status;
  std::string message;  // the start of its one line on standard error
};

TEST(Generator, FailsWithOneLine) {
  // Status 1 stands for output that could not be written and 2 for a description that could not be
  // used. Five records are only 340 bytes, so on a full device the error may come no earlier than
  // the flush or close. In the piped case the status is still the tool's, as the last command of
  // the pipeline.
  const std::vector<GeneratorFailure> cases = {
      {"the output on a full disk", R"(exec python3 "$0" random 5 -o /dev/full)", 1,
       "make_roster: cannot write /dev/full: "},
      {"standard output on a full disk", R"(exec python3 "$0" random 5 > /dev/full)", 1,
       "make_roster: cannot write standard output: "},
      {"the output in a missing directory", R"(exec python3 "$0" random 5 -o missing/soldier.dat)", 1,
       "make_roster: cannot write missing/soldier.dat: "},
      {"a missing description", R"(exec python3 "$0" describe missing.json -o soldier.dat)", 2,
       "make_roster: cannot read missing.json: "},
      {"a name character outside code page 437",
       R"(echo '[{"name": "€"}]' | exec python3 "$0" describe - -o soldier.dat)", 2,
       "make_roster: record 0: name: "},
  };
  musters::testing::require_tools({"python3"});
  for (const GeneratorFailure& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const auto run = run_process({"bash", "-c", c.command, GENERATOR}, dir.path());
    EXPECT_EQ(run.exit_status, c.status);
    // Searching backwards from position 0 tests for a prefix. What follows the prefix is left
    // open, as it may be the system's own wording.
    EXPECT_EQ(run.standard_error.rfind(c.message, 0), 0u) << run.standard_error;
    // Exactly one line also rules out a Python traceback, which takes several.
    EXPECT_EQ(std::count(run.standard_error.begin(), run.standard_error.end(), '\n'), 1)
        << run.standard_error;
  }
}

TEST(Example, MatchesItsDescriptionAndConverts) {
  const auto root = musters::testing::source_root();
  const auto committed = read_file((root / "examples" / "soldier.dat").string());
  ASSERT_TRUE(committed.has_value());
  ScratchDir dir;
  const std::string made = generate(dir, {"describe", (root / "examples" / "roster.json").string()});
  EXPECT_EQ(made, *committed) << "examples/soldier.dat is stale: remake it from examples/roster.json";

  // The example shows every kind of soldier that the program tells apart.
  const std::vector<std::string> records = whole_records(made);
  // No partial record at the end, or whole_records would have dropped it and the checks below
  // would not see it.
  ASSERT_EQ(made.size(), records.size() * RECORD_SIZE);
  std::vector<ModelFields> soldiers;
  soldiers.reserve(records.size());
  for (const std::string& r : records) soldiers.push_back(model_fields(r));
  // False for an empty list, so an example without soldiers fails each check made through it.
  auto any = [&soldiers](auto predicate) {
    return std::any_of(soldiers.begin(), soldiers.end(), predicate);
  };
  for (int rank = -1; rank <= 3; ++rank) {
    EXPECT_TRUE(any([rank](const ModelFields& s) { return s.rank == rank; }))
        << "no soldier of rank " << rank;
  }
  EXPECT_TRUE(any([](const ModelFields& s) { return s.rank < -1 || s.rank > 3; }))
      << "no unknown rank";
  // An odd armour on a fallen soldier does not count; a living one must have it.
  EXPECT_TRUE(any([](const ModelFields& s) { return s.rank != -1 && s.armour > 1; }))
      << "no unknown armour";
  EXPECT_TRUE(any([](const ModelFields& s) { return s.name_field.find('\0') == std::string::npos; }))
      << "no 26-byte name";
  // An empty name would end the roster there, and the run below expects every record to be listed.
  for (const ModelFields& s : soldiers) EXPECT_NE(s.name_field[0], '\0');
  expect_clean_run(dir, model_listed(records), made);
}

}  // namespace
