/*
 * Reads the roster record by record until its data ends or a record has an empty name, and hands
 * each decoded soldier to the console listing, the survey and any observer, then to the report and
 * export unless the rank is DEAD_RANK. run_musters owns the console, channels and printer that the
 * converter borrows, and turns a normal end or an exception into the exit status.
 */
#include "roster/roster_converter.h"

#include <array>
#include <new>

#include "roster/soldier_decoding.h"
#include "roster/soldier_record.h"
#include "runtime/failure_rules.h"
#include "runtime/process_end.h"

namespace musters {
namespace {

// The way out of a failed run: its report and line, the files closed.
int end_failed_run(platform::Env& env, ChannelTable& channels, Printer& printer, Console& console,
                   Failure failure, Failure* last_failure, RunObserver* observer) {
  printer.abandon_statement();
  console.flush();
  // The failure that comes back may differ from the one passed in; it is the one the caller
  // receives and the exit status is taken from.
  failure = end_after_failure(env, channels, failure, observer);
  console.finish();
  if (last_failure != nullptr) *last_failure = failure;
  return failure_exit_status(failure.number);
}

// The findings carry these names out to the caller after the converter is gone, so they must have
// static storage.
constexpr std::string_view ROSTER_NAME = "soldier.dat";
constexpr std::string_view REPORT_NAME = "soldier.txt";
constexpr std::string_view EXPORT_NAME = "soldier.cdf";

}  // namespace

RosterConverter::RosterConverter(ChannelTable& channels, Printer& printer, Console& console,
                                 RunObserver* observer)
    : channels_(channels),
      console_(console),
      listing_(printer),
      report_(printer, REPORT_CHANNEL),
      export_(printer, EXPORT_CHANNEL),
      survey_(ROSTER_NAME, REPORT_NAME, EXPORT_NAME),
      observer_(observer) {}

void RosterConverter::run() {
  console_.clear();
  // The roster comes first: if opening it fails, the exception leaves before either output is
  // opened.
  channels_.open_channel(ROSTER_NAME, ROSTER_CHANNEL, ChannelMode::Record, site::OPEN_ROSTER);
  survey_.opened(channels_, ROSTER_CHANNEL);
  channels_.open_channel(REPORT_NAME, REPORT_CHANNEL, ChannelMode::Output, site::OPEN_REPORT);
  channels_.open_channel(EXPORT_NAME, EXPORT_CHANNEL, ChannelMode::Output, site::OPEN_EXPORT);
  // Written before the first read, so an empty roster still yields an export with its header.
  export_.write_export_header();
  std::array<char, SOLDIER_RECORD_SIZE> area;
  while (channels_.at_end_of_data(ROSTER_CHANNEL, site::END_OF_ROSTER) == 0) {
    channels_.read_record(ROSTER_CHANNEL, area.data(), SOLDIER_RECORD_SIZE, site::READ_RECORD);
    const SoldierRecord record = parse_soldier_record(area);
    // An empty name ends the roster rather than being skipped: later records are not converted,
    // and this one is neither listed nor counted.
    if (record.name_is_empty()) break;
    const DecodedSoldier soldier = decode_soldier(record);
    listing_.list(soldier);
    survey_.listed(record);
    if (observer_ != nullptr) observer_->soldier_listed(soldier);
    if (soldier.rank == DEAD_RANK) continue;
    report_.write_block(soldier);
    export_.write_export_row(soldier);
  }
  // Must precede the closing of the roster, because the survey takes the channel's position and
  // may look ahead through it.
  survey_.ended(channels_, ROSTER_CHANNEL,
                channels_.at_end_of_data(ROSTER_CHANNEL, site::END_OF_ROSTER) != 0);
  channels_.close_channels({ROSTER_CHANNEL}, site::CLOSE_ROSTER);
  channels_.close_channels({REPORT_CHANNEL}, site::CLOSE_REPORT);
  channels_.close_channels({EXPORT_CHANNEL}, site::CLOSE_EXPORT);
}

int run_musters(platform::Env& env, Failure* last_failure, RunObserver* observer,
                RunFindings* findings) {
  // Declared outside the try block so that the handlers can still use them, and in this order
  // because each later object borrows earlier ones.
  Console console(env);
  ChannelTable channels(env);
  Printer printer(channels, console);
  RosterConverter converter(channels, printer, console, observer);
  try {
    converter.run();
    // Inside the try block, so a failure raised while ending takes the same way out as one from
    // the run.
    const int status = end_program(channels);
    console.finish();
    // Figures and names of static storage: nothing is allocated.
    if (findings != nullptr) *findings = converter.findings();
    return status;
  } catch (const Failure& failure) {
    return end_failed_run(env, channels, printer, console, failure, last_failure, observer);
  } catch (const std::bad_alloc&) {
    // An allocation failure carries no Failure of its own, so one is made here to share the same
    // report and exit status path.
    return end_failed_run(env, channels, printer, console,
                          Failure{error::OUT_OF_MEMORY, site::OUT_OF_MEMORY, {}, {}}, last_failure,
                          observer);
  }
}

}  // namespace musters
