// Failure numbers, their messages and the report that ends a failed run.
#ifndef MUSTERS_RUNTIME_FAILURE_H_
#define MUSTERS_RUNTIME_FAILURE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace musters {

// High byte: the class; low byte: the number within it. A plain number 1 to
// 255 (high byte 0) is read as a numbered error.
using FailureNumber = std::uint16_t;

enum class FailureClass : std::uint8_t {
  Numbered = 0x10,
  Internal = 0x90,
  Startup = 0x98,
  LowLevel = 0x9A,
};

// The place in the program from which a failing operation was called, shown
// in the report as BASE:OFFSET. Every place of call has its own fixed pair.
struct CallSite {
  std::uint16_t base = 0;
  std::uint16_t offset = 0;
  friend bool operator==(CallSite, CallSite) = default;
};

// The numbered errors, named after their messages.
namespace error {
inline constexpr FailureNumber ILLEGAL_FUNCTION_CALL = 5;
inline constexpr FailureNumber OUT_OF_MEMORY = 7;
inline constexpr FailureNumber OUT_OF_STRING_SPACE = 14;
inline constexpr FailureNumber DEVICE_TIMEOUT = 24;
inline constexpr FailureNumber DEVICE_FAULT = 25;
inline constexpr FailureNumber OUT_OF_PAPER = 27;
inline constexpr FailureNumber BAD_FILE_NAME_OR_NUMBER = 52;
inline constexpr FailureNumber FILE_NOT_FOUND = 53;
inline constexpr FailureNumber BAD_FILE_MODE = 54;
inline constexpr FailureNumber FILE_ALREADY_OPEN = 55;
inline constexpr FailureNumber DEVICE_IO_ERROR = 57;
inline constexpr FailureNumber DISK_FULL = 61;
inline constexpr FailureNumber BAD_RECORD_NUMBER = 63;
inline constexpr FailureNumber BAD_FILE_NAME = 64;
inline constexpr FailureNumber TOO_MANY_FILES = 67;
inline constexpr FailureNumber DEVICE_UNAVAILABLE = 68;
inline constexpr FailureNumber PERMISSION_DENIED = 70;
inline constexpr FailureNumber DISK_NOT_READY = 71;
inline constexpr FailureNumber DISK_MEDIA_ERROR = 72;
inline constexpr FailureNumber PATH_FILE_ACCESS_ERROR = 75;
inline constexpr FailureNumber PATH_NOT_FOUND = 76;
inline constexpr FailureNumber UNPRINTABLE_ERROR = 255;
}  // namespace error

// Not even the memory that the way out of a failure needs could be had.
inline constexpr FailureNumber STARTUP_OUT_OF_MEMORY = 0x9802;
// The stack cannot grow as far as a run takes it.
inline constexpr FailureNumber STARTUP_STACK_OVERFLOW = 0x9A00;

inline constexpr std::size_t MAX_EXPLANATION_LENGTH = 400;

// What failed, in plain words, for the line that follows the report on
// standard error: the file, what was being done and why, as in
// "soldier.txt: cannot open for writing: Permission denied". Held in the
// failure itself, without an allocation: the channel it names may be gone
// by the time it is shown, and memory may be what ran out.
class Explanation {
 public:
  // Each text is appended as it is; what does not fit is left out, never
  // part of a UTF-8 character.
  Explanation& operator<<(std::string_view text);
  std::string_view view() const { return {bytes_.data(), length_}; }
  bool empty() const { return length_ == 0; }

 private:
  std::array<char, MAX_EXPLANATION_LENGTH> bytes_{};
  std::size_t length_ = 0;
  bool cut_ = false;
};

// What raise_failure throws. run_musters catches it to report it and end
// the run; on the way out only the closing of the channels catches one, to
// close a file before raising it again (ChannelTable::close_channel) or to
// report it and close the rest (end_after_failure).
struct Failure {
  FailureNumber number = 0;
  CallSite site;
  // Empty: the failure number's own sentence says what happened.
  Explanation explanation;
  // The next step, where it is clear (compose_hint, runtime/notes.h).
  Explanation hint;
};

// Ends the operation in progress and, through the outermost frame, the run.
// Before it throws it gives back the memory set aside for the way out.
[[noreturn]] void raise_failure(FailureNumber number, CallSite site);
[[noreturn]] void raise_failure(FailureNumber number, CallSite site, const Explanation& explanation);
// The same failure again, explanation and all.
[[noreturn]] void raise_failure(const Failure& failure);

// Sets aside the memory that the way out of a failure needs (the failure
// thrown, its report, the closing of the files), before anything can fail:
// from then on an allocation that fails anywhere ends as a failure that is
// reported, never in an abort. False when not even that much memory can be
// had. After a failure has used it, a new call sets it aside again.
bool set_aside_failure_memory();

FailureClass failure_class(FailureNumber number);

// The message of a failure, by exact match; a numbered error without a row
// has the message of error 255.
std::string_view failure_message(FailureNumber number);

// The process's exit status after this failure ended it: the error number
// for a numbered error, 255 for every other class (and for the number 0,
// which names no error). Never 0, the status of a normal end.
int failure_exit_status(FailureNumber number);

// Longest report: two lines of a low-level fault or one numbered line.
inline constexpr std::size_t MAX_REPORT_LENGTH = 96;
inline constexpr std::string_view MODULE_NAME_FIELD = "MUSTERS ";

struct Report {
  char bytes[MAX_REPORT_LENGTH];
  std::size_t length = 0;
  std::string_view view() const { return {bytes, length}; }
};

// The bytes shown on standard output for a failure, in its class's form.
Report compose_report(FailureNumber number, CallSite site);

// What a failure means for the user when nothing more particular is known
// (no file, no reason of the system's): a sentence of its own, with what to
// do where there is something to do, as that is done on the system of
// `conventions`. Empty for a number that composes no report.
Explanation failure_sentence(FailureNumber number, const platform::SystemConventions& conventions);

inline constexpr std::string_view REASON_LINE_START = "musters: ";
inline constexpr std::size_t MAX_REASON_LINE_LENGTH =
    REASON_LINE_START.size() + MAX_EXPLANATION_LENGTH + 1;

struct ReasonLine {
  char bytes[MAX_REASON_LINE_LENGTH];
  std::size_t length = 0;
  std::string_view view() const { return {bytes, length}; }
  // Without "musters: " and the line end, as a page would show it.
  std::string_view sentence() const;
};

// The line written to standard error after the report of `failure`:
// "musters: ", its explanation (or the number's own sentence on the system
// of `conventions`), a line feed.
ReasonLine compose_reason_line(const Failure& failure,
                               const platform::SystemConventions& conventions);

}  // namespace musters

#endif  // MUSTERS_RUNTIME_FAILURE_H_
