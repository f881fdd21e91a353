/*
 * Turns the figures of a finished run into sentences for its user, and the hint of a failure into
 * a line ready to write. compose_notes tests the findings in a fixed order and has one builder
 * word each note that applies; the builders share number and counted for figures and plurals.
 * Notes and the summary carry no line start or line end, which the caller adds, while
 * compose_hint_line puts both into its fixed buffer. The folder must be resolved with folder_of
 * and stored in the findings before notes or summary are composed, or they say "this folder".
 */
#include "runtime/notes.h"

#include <cstring>

namespace musters {
namespace {

// The bytes of one record, as every note about the file's shape counts them.
constexpr std::uint64_t RECORD_BYTES = 68;

// Commas go in from the right, so the places still to come do not shift: 2147483647 is cut at 7,
// then 4, then 1. The loop stops at three digits or fewer, so 100 gets no leading comma.
std::string number(std::uint64_t value) {
  std::string digits = std::to_string(value);
  // Thousands set apart, as the failure sentences write 2,147,483,647.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// "1 record", "2 records".
std::string counted(std::uint64_t count, std::string_view one, std::string_view many) {
  // Only exactly 1 takes the singular, so 0 reads "0 records". The two wordings may carry their
  // verb too, as ended_early_note does.
  return number(count) + " " + std::string(count == 1 ? one : many);
}

// The folder's name comes from the system and may hold any bytes, so it passes through shown_name
// before it can reach a terminal.
std::string in_folder(const RunFindings& findings) {
  return findings.folder.empty() ? std::string("this folder") : shown_name(findings.folder);
}

std::string created_note(const RunFindings& f) {
  const std::string roster(f.roster_name);
  return "there was no " + roster + " in " + in_folder(f) +
         ": an empty one was created there, and no soldiers were read; put the roster there as " +
         roster + " and run musters again";
}

std::string ended_early_note(const RunFindings& f) {
  const bool one = f.named_after_end == 1;
  // Records count from 1 and bytes from 0: record 3 starts at byte 136. ending_record must be at
  // least 1 here, since 0 would wrap round.
  return "the roster ended at record " + number(f.ending_record) + " (at byte " +
         number((f.ending_record - 1) * RECORD_BYTES) + "), whose name is empty, but " +
         counted(f.named_after_end, "later record holds a name", "later records hold names") +
         (one ? "; it was not read" : "; they were not read");
}

std::string partial_note(const RunFindings& f) {
  // 150 bytes are 2 whole records and a rest of 14. compose_notes calls this only when the rest is
  // not 0.
  const std::uint64_t whole = f.length / RECORD_BYTES;
  const std::uint64_t rest = f.length % RECORD_BYTES;
  std::string note = std::string(f.roster_name) + " is " + counted(f.length, "byte", "bytes") +
                     ", not a whole number of 68-byte records: the last " +
                     counted(rest, "byte", "bytes");
  // A file shorter than one record has no whole record to name.
  if (whole > 0) note += ", after record " + number(whole) + ",";
  note += f.partial_read ? " were read as a partial record, the missing bytes as 0"
                         : " make a partial record, which was not read";
  return note;
}

std::string strangers_note(const RunFindings& f) {
  // Only the first records are judged (see RunFindings::judged).
  const bool first = f.judged < f.listed;
  const std::string records = (first ? "the first " : "the ") + number(f.judged) + " records read";
  std::string which;
  // Tested first, because a single stranger is also all of the judged, and would read "all 1
  // records".
  if (f.judged == 1) {
    which = "the one record read has";
  } else if (f.strangers == f.judged) {
    which = first ? "all of " + records + " have" : "all " + number(f.judged) + " records read have";
  } else {
    which = number(f.strangers) + " of " + records + " have";
  }
  return std::string(f.roster_name) + " does not look like a roster: " + which +
         " a rank code outside -1 to 255 or a name that is mostly control characters; check "
         "that it is the roster you meant";
}

std::string formula_note(const RunFindings& f) {
  // The file's name stands between noun and verb, so counted cannot choose the verb as well.
  const bool one = f.formula_names == 1;
  return counted(f.formula_names, "name", "names") + " in " + std::string(f.export_name) +
         (one ? " begins" : " begin") +
         " with =, +, - or @, which a spreadsheet may take for a formula: open it with the "
         "Name column as text and formulas off (the manual says how, for each reader)";
}

// The length of the UTF-8 sequence at `at`, 0 where the bytes are not
// one; a code point of the C1 controls (U+0080 to U+009F) counts as none.
std::size_t shown_sequence(std::string_view bytes, std::size_t at) {
  // Plain char may be signed; without the cast a byte from 0x80 up would compare as negative and
  // pass for ASCII.
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return lead < 0x20 || lead == 0x7F ? 0 : 1;
  // Leads 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only begin overlong
  // forms; they all give 0.
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  // The size test keeps the loop below from reading past the end of a name cut off in
  // mid-sequence.
  if (length == 0 || lead > 0xF4 || at + length > bytes.size()) return 0;
  // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for length 2, 3 or 4. E2 82 AC
  // gives 2, then 0x82, then 0x20AC.
  char32_t point = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(bytes[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    point = (point << 6) | (next & 0x3F);
  }
  // Indexed by length: a point below its entry was written with more bytes than it needs, as E0 80
  // 80 is for 0.
  constexpr char32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < SMALLEST[length] || point > 0x10FFFF || point <= 0x9F) return 0;
  return length;
}

}  // namespace

// The findings are independent, so one run may get several notes. The strangers test is strict: 2
// of 4 judged give no note, 3 of 4 do, and an empty roster with 0 of 0 gives none.
std::vector<std::string> compose_notes(const RunFindings& findings) {
  std::vector<std::string> notes;
  if (findings.roster_created) notes.push_back(created_note(findings));
  if (findings.named_after_end > 0) notes.push_back(ended_early_note(findings));
  if (findings.length_known && findings.length % RECORD_BYTES != 0) {
    notes.push_back(partial_note(findings));
  }
  // Most of the records read: a few odd ones are a roster's own business.
  if (findings.strangers * 2 > findings.judged) notes.push_back(strangers_note(findings));
  if (findings.formula_names > 0) notes.push_back(formula_note(findings));
  return notes;
}

std::string compose_run_summary(const RunFindings& findings) {
  return counted(findings.written, "soldier", "soldiers") + " written to " +
         std::string(findings.report_name) + " and " + std::string(findings.export_name) + " in " +
         in_folder(findings);
}

Explanation compose_hint(HintKind kind, std::string_view file) {
  Explanation hint;
  switch (kind) {
    case HintKind::None:
      // The hint stays empty, which compose_hint_line turns into a line of length 0 that is not
      // written.
      break;
    case HintKind::RosterCannotBeCreated:
      hint << "there is no " << file
           << " here, and musters cannot create files in this folder: run musters in a folder "
              "you can write to, with the roster copied there as "
           << file;
      break;
    case HintKind::OutputCannotBeCreated:
      hint << "musters cannot create files in this folder: run musters in a folder you can "
              "write to, with the roster copied there";
      break;
    case HintKind::HeldByAnotherProgram:
      hint << "another program has " << file
           << " open (a spreadsheet showing it, say): close it there, then run musters again";
      break;
    case HintKind::RosterIsAFolder:
      hint << file << " here is a folder, and musters reads the roster from a file of that name: "
           << "rename or move the folder, then run musters again";
      break;
    case HintKind::OutputIsAFolder:
      hint << file << " here is a folder, and musters writes a file of that name: "
           << "rename or move the folder, then run musters again";
      break;
  }
  return hint;
}

HintLine compose_hint_line(const Failure& failure) {
  HintLine line;
  const std::string_view hint = failure.hint.view();
  if (hint.empty()) return line;
  // The buffer has room for the start, MAX_EXPLANATION_LENGTH bytes and the line feed, so a hint
  // must not be longer than that. Bytes past length are never set.
  std::memcpy(line.bytes, HINT_LINE_START.data(), HINT_LINE_START.size());
  std::memcpy(line.bytes + HINT_LINE_START.size(), hint.data(), hint.size());
  line.length = HINT_LINE_START.size() + hint.size();
  // As the reason line above it ends.
  line.bytes[line.length++] = '\n';
  return line;
}

std::string folder_of(std::string_view full_name, std::string_view file_name) {
  // A full name equal to the file's name has no folder part, so it gives the empty answer too.
  if (full_name.size() <= file_name.size() || !full_name.ends_with(file_name)) return {};
  std::string_view folder = full_name.substr(0, full_name.size() - file_name.size());
  // "/home/a/" loses its last separator, but "/" is kept by the size test and "C:\\" by the colon.
  // The size test also makes the index size() - 2 valid.
  if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\') &&
      folder[folder.size() - 2] != ':') {
    folder.remove_suffix(1);
  }
  return std::string(folder);
}

std::string shown_name(std::string_view name) {
  std::string shown;
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = shown_sequence(name, at);
    if (length == 0) {
      // Only one byte is passed over, so reading resumes at the very next one: ESC [2J shows as
      // ?[2J, and the two bytes C2 85 as two question marks.
      shown += '?';
      ++at;
    } else {
      shown.append(name.substr(at, length));
      at += length;
    }
  }
  return shown;
}

}  // namespace musters
