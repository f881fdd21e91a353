// What a run tells its user besides the report: notes on what it was given,
// after a run that ended normally, and a hint after the line that says what
// failed, where the next step is clear. Their words live here, beside the
// reason lines of failure.h; the files and the page never get them.
#ifndef MUSTERS_RUNTIME_NOTES_H_
#define MUSTERS_RUNTIME_NOTES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/failure.h"

namespace musters {

inline constexpr std::string_view NOTE_LINE_START = "musters: note: ";
inline constexpr std::string_view HINT_LINE_START = "musters: hint: ";

// What a run saw of the roster it was given, as figures. The run decides
// what counts (what a record is, where the roster ends); this only says it.
struct RunFindings {
  // The names of the three files, as the run opened them.
  std::string_view roster_name;
  std::string_view report_name;
  std::string_view export_name;
  // The full name of the folder the run worked in, when a note needs it
  // (folder_of); empty when the system gave none.
  std::string folder;
  // The roster was missing, and the run created it empty.
  bool roster_created = false;
  // The records listed, and the soldiers among them written to both files.
  std::uint64_t listed = 0;
  std::uint64_t written = 0;
  // Of the first records listed, those judged, the ones that no roster
  // holds: a rank code far from any (below -1 or above 255), or a name of
  // mostly control bytes.
  std::uint64_t judged = 0;
  std::uint64_t strangers = 0;
  // Soldiers written whose name begins as a spreadsheet's formula does.
  std::uint64_t formula_names = 0;
  // The roster ended at a whole record with an empty name (K, counted from
  // 1) while the file went on; the later records that hold a name.
  std::uint64_t ending_record = 0;
  std::uint64_t named_after_end = 0;
  // The file's length in bytes, when the run read or looked as far as its
  // end; and whether the run itself read a last, partial record.
  bool length_known = false;
  std::uint64_t length = 0;
  bool partial_read = false;
};

// What a run's findings are worth a note for, each a sentence without
// "musters: note: " and the line end: the page shows them as they are.
// None for a roster of the normal shape (named records, then empty slots to
// the end of the file).
std::vector<std::string> compose_notes(const RunFindings& findings);

// How many soldiers went to which files in which folder: the last words of
// a window that closes when the run ends.
std::string compose_run_summary(const RunFindings& findings);

// Asks for the key that closes such a window.
inline constexpr std::string_view CLOSE_WINDOW_PROMPT = "Press any key to close this window.";

// The next step after a failure, where it is clear.
enum class HintKind : std::uint8_t {
  None,
  // A file was missing and this folder lets no file be created.
  RosterCannotBeCreated,
  OutputCannotBeCreated,
  // Another program holds the file open and shares it with no one.
  HeldByAnotherProgram,
  // A folder stands where the file should be.
  RosterIsAFolder,
  OutputIsAFolder,
};

// The hint's words about `file`, for Failure::hint; empty for None.
Explanation compose_hint(HintKind kind, std::string_view file);

inline constexpr std::size_t MAX_HINT_LINE_LENGTH =
    HINT_LINE_START.size() + MAX_EXPLANATION_LENGTH + 1;

struct HintLine {
  char bytes[MAX_HINT_LINE_LENGTH];
  std::size_t length = 0;
  std::string_view view() const { return {bytes, length}; }
};

// "musters: hint: ", the failure's hint, a line feed; empty without a hint.
HintLine compose_hint_line(const Failure& failure);

// The folder of a file's full name: without the file's own name and the
// separator before it (a root keeps its separator: "/", "C:\\"). Empty when
// the full name does not end in the file's name.
std::string folder_of(std::string_view full_name, std::string_view file_name);

// A name as a note may show it: control characters, which could act on a
// terminal, become '?', and so does a byte that is not UTF-8.
std::string shown_name(std::string_view name);

}  // namespace musters

#endif  // MUSTERS_RUNTIME_NOTES_H_
