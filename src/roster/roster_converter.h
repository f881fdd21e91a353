// The conversion run: soldier.dat in, soldier.txt, soldier.cdf and the
// listing out.
#ifndef MUSTERS_ROSTER_ROSTER_CONVERTER_H_
#define MUSTERS_ROSTER_ROSTER_CONVERTER_H_

#include <cstdint>

#include "output/console.h"
#include "output/console_listing.h"
#include "output/delimited_export.h"
#include "output/print.h"
#include "output/text_report.h"
#include "roster/roster_survey.h"
#include "runtime/channels.h"
#include "runtime/notes.h"
#include "runtime/process_end.h"

namespace musters {

inline constexpr std::int16_t ROSTER_CHANNEL = 1;
inline constexpr std::int16_t REPORT_CHANNEL = 2;
inline constexpr std::int16_t EXPORT_CHANNEL = 3;

// What a caller can follow of a run as it goes (the web page fills its
// table so): every soldier as it is listed, and every failure reported.
class RunObserver : public FailureWitness {
 public:
  virtual void soldier_listed(const DecodedSoldier& soldier) = 0;
};

class RosterConverter {
 public:
  RosterConverter(ChannelTable& channels, Printer& printer, Console& console,
                  RunObserver* observer = nullptr);

  // Returns only after a normal end; a failure leaves by raise_failure.
  void run();

  // What the run found of its roster, for the notes.
  const RunFindings& findings() const { return survey_.findings(); }

 private:
  ChannelTable& channels_;
  Console& console_;
  ConsoleListing listing_;
  TextReport report_;
  DelimitedExport export_;
  RosterSurvey survey_;
  RunObserver* observer_;
};

// The whole program on the given system: the run, then its end. Returns the
// exit status; after a failure `last_failure`, when given, receives the last
// one reported (compose_reason_line says what failed), after a normal end
// `findings`, when given, what the run found of its roster (tell_findings
// says it: the caller's part, so that the words' code stays out of the
// run's), and `observer`, when given, follows the run. The caller sets
// aside the memory for the way out first (set_aside_failure_memory), as
// main does, so that an allocation that fails is reported too.
int run_musters(platform::Env& env, Failure* last_failure = nullptr, RunObserver* observer = nullptr,
                RunFindings* findings = nullptr);

}  // namespace musters

#endif  // MUSTERS_ROSTER_ROSTER_CONVERTER_H_
