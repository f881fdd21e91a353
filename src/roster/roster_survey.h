// What a run learns of its roster besides converting it, for the notes
// (runtime/notes.h): each record as it is listed, and, when the roster ends
// before its file does, a look at the rest of the file. None of it changes
// what the run reads, writes or lists.
#ifndef MUSTERS_ROSTER_ROSTER_SURVEY_H_
#define MUSTERS_ROSTER_ROSTER_SURVEY_H_

#include <cstdint>

#include "roster/soldier_decoding.h"
#include "roster/soldier_record.h"
#include "runtime/channels.h"
#include "runtime/notes.h"

namespace musters {

// A record that no roster holds: a rank code far from any a roster uses
// (below -1 or above 255; the small codes the rank table does not name are
// a roster's own), or a name whose bytes are mostly control bytes (below 32,
// or 127). Text, archives, programs and random bytes give such records.
bool looks_like_no_roster(const SoldierRecord& record);

// A name that a spreadsheet reading the export may take for a formula.
bool begins_like_a_formula(const SoldierRecord& record);

// A file shows what it is in its first records; judging every record of a
// large roster repeats that judgement at a cost (doc/benchmarks.md, "Names
// judged on the first records": 7% of a run's instructions).
inline constexpr std::uint64_t JUDGED_RECORDS = 4096;

class RosterSurvey {
 public:
  RosterSurvey(std::string_view roster_name, std::string_view report_name,
               std::string_view export_name);

  // The roster's channel is open: whether the open created the file.
  void opened(const ChannelTable& channels, std::int16_t roster);

  // A record the run listed, read from its own bytes.
  void listed(const SoldierRecord& record) {
    ++findings_.listed;
    if (findings_.judged < JUDGED_RECORDS) {
      ++findings_.judged;
      if (looks_like_no_roster(record)) ++findings_.strangers;
    }
    if (record.rank() == DEAD_RANK) return;
    ++findings_.written;
    if (begins_like_a_formula(record)) ++findings_.formula_names;
  }

  // The loop has ended, its channel still open: the file's length where the
  // last read came up short (`at_end`), else a look at what follows the
  // empty name.
  void ended(ChannelTable& channels, std::int16_t roster, bool at_end);

  const RunFindings& findings() const { return findings_; }

 private:
  RunFindings findings_;
};

}  // namespace musters

#endif  // MUSTERS_ROSTER_ROSTER_SURVEY_H_
