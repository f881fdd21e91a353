// An earlier roster beside the one just converted: its soldiers listed by
// the program's own reading and decoding (never a second decoder), paired
// with the later roster's, and what changed, for the page's table and as a
// comma-delimited file in the form of soldier.cdf.
#ifndef MUSTERS_WEB_PAGE_COMPARE_H_
#define MUSTERS_WEB_PAGE_COMPARE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "page_table.h"
#include "platform/platform.h"
#include "roster/roster_converter.h"

namespace musters::page {

// Lists soldier.dat as a run does, record by record to the first empty
// name or the end, and writes nothing: each soldier goes to `observer`.
// False after a failure, which `observer` is told of.
bool list_roster(platform::Env& env, RunObserver& observer);

// A roster's soldiers as the table keeps them, whole: the names' bytes (26
// a soldier), a column of each number slot and of each text slot, and the
// texts the text indexes point into.
struct RosterRows {
  std::size_t rows = 0;
  std::span<const char> names;
  std::array<std::span<const std::int16_t>, NUMBER_SLOTS> numbers;
  std::array<std::span<const std::uint8_t>, TEXT_SLOTS> text_indexes;
  std::span<const std::string> texts;

  std::string_view name(std::size_t soldier) const {
    return {names.data() + soldier * NAME_LENGTH, NAME_LENGTH};
  }
  std::string_view text(std::size_t slot, std::size_t soldier) const {
    return texts[text_indexes.at(slot)[soldier]];
  }
};

// Every row handed over, kept whole: the earlier roster's.
class KeptRows final : public RowReceiver {
 public:
  void take_rows(const RowChunk& chunk) override;
  RosterRows rows(std::span<const std::string> texts) const;

 private:
  std::size_t rows_ = 0;
  std::vector<char> names_;
  std::array<std::vector<std::int16_t>, NUMBER_SLOTS> numbers_;
  std::array<std::vector<std::uint8_t>, TEXT_SLOTS> text_indexes_;
};

enum class Change : std::uint8_t { Joined, Gone, Died, Promoted, Demoted, Changed, Unchanged };
inline constexpr std::size_t CHANGES = 7;
// "joined", "gone", "died", "promoted", "demoted", "changed", "unchanged".
std::string_view change_text(Change change);

struct ComparedSoldier {
  std::int32_t earlier = -1;  // its row in each roster; -1 where it has none
  std::int32_t later = -1;
  Change change = Change::Unchanged;
};

struct Comparison {
  // The later roster's soldiers in its order, then those gone in the earlier's.
  std::vector<ComparedSoldier> soldiers;
  std::array<std::size_t, CHANGES> counts{};  // by change
};

// Two soldiers are one when they stand at the same place in both rosters
// under the same name; otherwise when their name is found once in each.
// Died: living before, dead now; promoted or demoted: living in both, the
// rank code higher or lower; changed: anything else of the two records'
// values differs (missions, kills, a stat, the armour, a return from the
// dead).
Comparison compare_rosters(const RosterRows& earlier, const RosterRows& later);

// A change where there is none to give (a soldier who joined or is gone;
// the rank of one dead in either roster).
inline constexpr std::int32_t NO_CHANGE = std::numeric_limits<std::int32_t>::min();

// The change of a number slot of a compared soldier, later minus earlier.
std::int32_t change_of(const Comparison& comparison, std::size_t soldier, std::size_t slot,
                       const RosterRows& earlier, const RosterRows& later);

// The comparison as the page's table shows it: each soldier's name, its
// change and its rank (the earlier roster's for one gone), then the change
// of each number slot. Text slot 0 is the change, 1 the rank's text; number
// slot 0 the rank code, 1 + s the change of the table's number slot s.
inline constexpr std::size_t COMPARED_NUMBER_SLOTS = 1 + NUMBER_SLOTS;
struct ComparedTable {
  std::size_t rows = 0;
  std::vector<char> names;
  std::vector<std::int32_t> numbers;  // a column of `rows` per slot
  std::vector<std::uint8_t> text_indexes;
  std::vector<std::string> texts;
};
ComparedTable compared_table(const Comparison& comparison, const RosterRows& earlier,
                             const RosterRows& later);

// The table's columns and the counts of each change, in JSON: "columns" as
// describe_run gives them (form "change" for a column of changes), "texts",
// "rankSlot", "deadRank", "nameLength", "rows", "noChange" (NO_CHANGE) and
// "counts" {change: count}.
std::string describe_comparison(const Comparison& comparison, const ComparedTable& table);

class TextReceiver {
 public:
  virtual ~TextReceiver() = default;
  virtual void take_text(std::string_view text) = 0;
};

// The comparison as a comma-delimited file in the form of soldier.cdf:
// after the name the change, then each item of the export followed by its
// change ("Missions, Missions change"); values as the export writes them
// (the earlier roster's for a soldier gone; a double quote in a name
// written twice, as there), a change as a bare number
// (an armour's as the earlier text, where it changed), nothing where there
// is none. Handed over a piece at a time.
void write_comparison(const Comparison& comparison, const RosterRows& earlier,
                      const RosterRows& later, TextReceiver& out);

}  // namespace musters::page

#endif  // MUSTERS_WEB_PAGE_COMPARE_H_
