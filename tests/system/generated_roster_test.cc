// Rosters from tools/make_roster.py: large pseudo-random ones converted by
// the real binary and checked against the model, and the committed example
// kept equal to what its description makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/scratch.h"
#include "system/roster_model.h"

namespace {

using musters::testing::read_file;
using musters::testing::run_musters;
using musters::testing::run_process;
using musters::testing::ScratchDir;
using roster_model::kRecordSize;
using roster_model::Soldier;

// The generator is started with a scratch directory as its working directory, so this path has to
// resolve from there.
const std::string kGenerator = (roster_model::source_root() / "tools" / "make_roster.py").string();

// Runs the generator in `dir` with `args`, writing dir/soldier.dat.
std::string generate(const ScratchDir& dir, std::vector<std::string> args) {
  // Callers pass the subcommand and its options; the interpreter and script go in front and the
  // output path at the end.
  args.insert(args.begin(), {"python3", kGenerator});
  args.insert(args.end(), {"-o", dir.file("soldier.dat")});
  const auto result = run_process(args, dir.path());
  // A failed run is recorded but does not stop the caller. If no file was written the result is an
  // empty string, which the callers' own size or content checks then reject.
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  return read_file(dir.file("soldier.dat")).value_or("");
}

// Splits the bytes into full records and silently drops a shorter rest, so callers that care about
// a tail must handle it or check the size themselves.
std::vector<Soldier> whole_records(const std::string& bytes) {
  std::vector<Soldier> soldiers;
  for (std::size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
    soldiers.push_back(roster_model::parse(std::string_view(bytes).substr(at, kRecordSize)));
  }
  return soldiers;
}

// `roster` is the input as it was before the run and `listed` the soldiers the program should
// report, which may include one from a partial record. The "<missing>" fallback keeps an absent
// output file from passing as an empty one.
void expect_run_matches(const ScratchDir& dir, const std::string& roster, const std::vector<Soldier>& listed) {
  const roster_model::Outputs expected = roster_model::outputs_for(listed);
  const auto result = run_musters(dir.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_output, expected.listing);
  EXPECT_EQ(read_file(dir.file("soldier.txt")).value_or("<missing>"), expected.report);
  EXPECT_EQ(read_file(dir.file("soldier.cdf")).value_or("<missing>"), expected.exported);
  // The conversion must leave its input file unchanged.
  EXPECT_EQ(read_file(dir.file("soldier.dat")).value_or("<missing>"), roster);
}

struct RandomCase {
  int count;
  int seed;
  std::size_t tail;  // bytes of one more, partial record
  bool tail_listed;  // long enough to reach the name, which is never empty
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RandomCase; without it a failing case would be printed as raw bytes.
void PrintTo(const RandomCase& c, std::ostream* os) {
  *os << c.count << " records, seed " << c.seed << ", tail " << c.tail;
}

class GeneratedRoster : public ::testing::TestWithParam<RandomCase> {};

TEST_P(GeneratedRoster, ConvertsEveryRecord) {
  const RandomCase& c = GetParam();
  ScratchDir dir;
  const std::string roster = generate(dir, {"random", std::to_string(c.count), "--seed", std::to_string(c.seed),
                                            "--tail", std::to_string(c.tail)});
  // Stops here on a wrong size, since the subtraction that finds the tail below would wrap around
  // for a roster shorter than the tail.
  ASSERT_EQ(roster.size(), kRecordSize * static_cast<std::size_t>(c.count) + c.tail);
  std::vector<Soldier> listed = whole_records(roster);
  // Every whole record is expected in the output, which rests on no name being empty. Indexing an
  // empty std::string at 0 also gives NUL, so that case is caught too.
  for (const Soldier& s : listed) ASSERT_NE(s.name[0], '\0') << "the generator made an empty name";
  if (c.tail_listed) {
    // The model expects the bytes missing from a partial record to count as zeros. With 57 records
    // and a tail of 40, the 40 bytes are padded to a full record and 58 soldiers are expected.
    std::string padded = roster.substr(roster.size() - c.tail);
    padded.resize(kRecordSize, '\0');
    listed.push_back(roster_model::parse(padded));
  }
  expect_run_matches(dir, roster, listed);
}

INSTANTIATE_TEST_SUITE_P(Seeds, GeneratedRoster,
                         ::testing::Values(RandomCase{300, 1, 0, false}, RandomCase{57, 2, 40, true},
                                           RandomCase{20, 3, 10, false}),
                         [](const auto& param_info) {
                           const RandomCase& c = param_info.param;
                           // Test names must be unique and hold only letters and digits here, as
                           // in 57RecordsSeed2Tail40.
                           return std::to_string(c.count) + "RecordsSeed" + std::to_string(c.seed) + "Tail" +
                                  std::to_string(c.tail);
                         });

TEST(Generator, SameSeedSameBytesOtherSeedOtherBytes) {
  ScratchDir a, b, c;
  const std::string first = generate(a, {"random", "25", "--seed", "9"});
  // Without this size check, two failed runs that both gave empty strings would compare as equal.
  EXPECT_EQ(first.size(), 25 * kRecordSize);
  EXPECT_EQ(generate(b, {"random", "25", "--seed", "9"}), first);
  EXPECT_NE(generate(c, {"random", "25", "--seed", "10"}), first);
}

TEST(Generator, DescriptionSetsEveryField) {
  ScratchDir dir;
  // The fields get distinct values, so that swapped ones show up. The raw string hands the JSON
  // escapes to the generator undecoded: the accented letter must become the single byte E9, and
  // the NUL must survive inside the name.
  musters::testing::write_file(dir.file("roster.json"), R"([
    {"rank": -2, "missions": 300, "kills": -32768, "name": "N\u00e9\u0000xy", "armour": 7,
     "base": [1, 2, 3, 4, 5, 6, 7], "increase": [11, 12, 13, 14, 15, 16, 17], "bravery": [20, 5],
     "filler": 255},
    {"name_hex": "41", "cut": 30}
  ])");
  const std::string bytes = generate(dir, {"describe", dir.file("roster.json")});
  ASSERT_EQ(bytes.size(), kRecordSize + 30);
  Soldier expected;
  expected.rank = -2;
  expected.missions = 300;
  expected.kills = -32768;
  // The explicit length is needed because a plain C string would end at the embedded NUL, after
  // two of the five bytes.
  expected.name = std::string("N\xe9\0xy", 5);
  expected.armour = 7;
  expected.base = {1, 2, 3, 4, 5, 6, 7};
  expected.increase = {11, 12, 13, 14, 15, 16, 17};
  expected.bravery_base = 20;
  expected.bravery_increase = 5;
  expected.filler = 255;
  EXPECT_EQ(bytes.substr(0, kRecordSize), expected.record());
  // The second entry gives only a name, as hex 41 for "A", so its other fields must match the
  // defaults of Soldier. Only the 30 bytes left by the cut are compared.
  Soldier second;
  second.name = "A";
  EXPECT_EQ(bytes.substr(kRecordSize), second.record().substr(0, 30));
}

TEST(Example, MatchesItsDescriptionAndConverts) {
  const auto root = roster_model::source_root();
  const auto committed = read_file((root / "examples" / "soldier.dat").string());
  ASSERT_TRUE(committed.has_value());
  ScratchDir dir;
  const std::string made = generate(dir, {"describe", (root / "examples" / "roster.json").string()});
  // A mismatch does not end the test; the checks below go on with the freshly made bytes, not the
  // committed ones.
  EXPECT_EQ(made, *committed) << "examples/soldier.dat is stale: remake it from examples/roster.json";

  // The example shows every kind of soldier that the program tells apart.
  const std::vector<Soldier> soldiers = whole_records(made);
  // Shows that whole_records dropped nothing, so the example ends on a record boundary.
  ASSERT_EQ(made.size(), soldiers.size() * kRecordSize);
  auto any = [&soldiers](auto predicate) { return std::any_of(soldiers.begin(), soldiers.end(), predicate); };
  for (int rank = -1; rank <= 3; ++rank) {
    EXPECT_TRUE(any([rank](const Soldier& s) { return s.rank == rank; })) << "no soldier of rank " << rank;
  }
  EXPECT_TRUE(any([](const Soldier& s) { return s.rank < -1 || s.rank > 3; })) << "no unknown rank";
  // Armour above 1 counts only on a soldier whose rank is not -1.
  EXPECT_TRUE(any([](const Soldier& s) { return s.rank != -1 && s.armour > 1; })) << "no unknown armour";
  EXPECT_TRUE(any([](const Soldier& s) { return s.name.find('\0') == std::string::npos; })) << "no 26-byte name";
  for (const Soldier& s : soldiers) EXPECT_NE(s.name[0], '\0');
  expect_run_matches(dir, made, soldiers);
}

}  // namespace
