// The failure rules as data: which failure each refusal of the system ends
// in, by the channel operation that met it; which refusals make a roster's
// open ask again with less access; and every place of call that a report
// names. The channels read them here, and so do the tests: a rule is stated
// once in the program and once in tests/unit/runtime/failure_rules_test.cc.
#ifndef MUSTERS_RUNTIME_FAILURE_RULES_H_
#define MUSTERS_RUNTIME_FAILURE_RULES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/platform.h"
#include "runtime/failure.h"

namespace musters {

// The channel operations that can meet a refusal of the system. An open and
// a creation answer some refusals by the channel's mode.
enum class ChannelStep : std::uint8_t {
  OpenRecord,    // an existing file, also the open after creating it
  OpenOutput,    // the same, and holding the file for the run
  CreateRecord,  // a missing file created empty and closed again
  CreateOutput,
  Read,   // positioning and reading a record, in one request
  Write,  // emptying the file and writing a block
  Close,  // last: the count follows it
};
inline constexpr std::size_t CHANNEL_STEPS = static_cast<std::size_t>(ChannelStep::Close) + 1;

// What a Record open asks next after a refusal: an access that reading
// can still be had with, or nothing, when the refusal counts at once.
enum class Lowering : std::uint8_t {
  Never,
  // Read and write, then write only, then read only.
  Stepwise,
  // Read only next: a medium that refuses writing refuses writing only too.
  ToReadOnly,
};

struct FailureRule {
  platform::Refusal refusal;
  std::array<FailureNumber, CHANNEL_STEPS> failure;  // by ChannelStep
  Lowering lowering = Lowering::Never;
};

// One row per refusal, in the order of Refusal. A refusal that an operation
// cannot mean (a missing directory in a read) is "refused otherwise": 67
// for an output's open or creation, 75 anywhere else. 25 Device fault,
// 53 File not found, 54 Bad file mode, 57 Device I/O error, 61 Disk full,
// 63 Bad record number, 64 Bad file name, 67 Too many files, 68 Device
// unavailable, 70 Permission denied, 71 Disk not ready, 72 Disk-media
// error, 75 Path/File access error, 76 Path not found.
// clang-format off
inline constexpr std::array FAILURE_RULES{
    //                                               open R/O  create R/O  read write close
    // No refusal: asked of one, it reads as refused otherwise.
    FailureRule{platform::Refusal::None,             {75, 67,    75, 67,      75,  75,   75}},
    FailureRule{platform::Refusal::AccessDenied,     {75, 75,    75, 75,      75,  75,   75}, Lowering::Stepwise},
    FailureRule{platform::Refusal::LockViolation,    {70, 70,    70, 70,      70,  70,   70}, Lowering::Stepwise},
    FailureRule{platform::Refusal::WriteProtected,   {70, 70,    70, 70,      70,  70,   70}, Lowering::ToReadOnly},
    FailureRule{platform::Refusal::PathNotFound,     {76, 76,    76, 76,      75,  75,   75}},
    // The open after the creation finds the file gone (the first open found it
    // missing and created it).
    FailureRule{platform::Refusal::FileNotFound,     {53, 53,    75, 67,      75,  75,   75}},
    FailureRule{platform::Refusal::NoFreeHandle,     {75, 67,    75, 67,      75,  75,   75}},
    FailureRule{platform::Refusal::DirectoryFull,    {75, 67,    67, 67,      75,  75,   75}},
    // An open for writing may need room to copy the file into first (an
    // overlay's upper layer), which an open for reading never does.
    FailureRule{platform::Refusal::DiskFull,         {75, 67,    75, 67,      75,  61,   61}, Lowering::Stepwise},
    FailureRule{platform::Refusal::DeviceNotReady,   {71, 71,    71, 71,      71,  71,   71}},
    FailureRule{platform::Refusal::MediaError,       {72, 72,    72, 72,      72,  72,   72}},
    FailureRule{platform::Refusal::DeviceFault,      {25, 25,    25, 25,      25,  25,   25}},
    FailureRule{platform::Refusal::DeviceUnavailable,{68, 68,    68, 68,      68,  68,   68}},
    FailureRule{platform::Refusal::DeviceIo,         {57, 57,    57, 57,      57,  57,   57}},
    FailureRule{platform::Refusal::BadName,          {64, 64,    64, 64,      75,  75,   75}},
    // Only a read is positioned.
    FailureRule{platform::Refusal::BadPosition,      {75, 67,    75, 67,      63,  75,   75}},
    // Only ordinary files take a channel.
    FailureRule{platform::Refusal::SpecialFile,      {54, 54,    54, 54,      75,  75,   75}},
    FailureRule{platform::Refusal::Other,            {75, 67,    75, 67,      75,  75,   75}},
};
// clang-format on

constexpr bool rules_follow_refusals() {
  for (std::size_t i = 0; i < FAILURE_RULES.size(); ++i) {
    if (static_cast<std::size_t>(FAILURE_RULES[i].refusal) != i) return false;
  }
  return FAILURE_RULES.size() == static_cast<std::size_t>(platform::Refusal::Other) + 1;
}
static_assert(rules_follow_refusals(), "a row for each refusal, in the order of Refusal");

constexpr const FailureRule& rule_of(platform::Refusal refusal) {
  return FAILURE_RULES[static_cast<std::size_t>(refusal)];
}

// The failure that `refusal` ends `step` in.
constexpr FailureNumber failure_of(platform::Refusal refusal, ChannelStep step) {
  return rule_of(refusal).failure[static_cast<std::size_t>(step)];
}

// The access a Record open asks for after `asked` was refused so; none when
// the refusal counts at once.
constexpr std::optional<platform::Access> lowered_access(platform::Access asked,
                                                         platform::Refusal refusal) {
  const Lowering lowering = rule_of(refusal).lowering;
  if (lowering == Lowering::Never || asked == platform::Access::ReadOnly) return std::nullopt;
  if (asked == platform::Access::ReadWrite && lowering == Lowering::Stepwise) {
    return platform::Access::WriteOnly;
  }
  return platform::Access::ReadOnly;
}

// Every place of call that a report can name, each its own fixed pair.
namespace site {
// The conversion run's steps (roster/roster_converter.cc).
inline constexpr CallSite OPEN_ROSTER{0x1000, 0x0010};
inline constexpr CallSite OPEN_REPORT{0x1000, 0x0020};
inline constexpr CallSite OPEN_EXPORT{0x1000, 0x0030};
inline constexpr CallSite END_OF_ROSTER{0x1000, 0x0050};
inline constexpr CallSite READ_RECORD{0x1000, 0x0060};
inline constexpr CallSite CLOSE_ROSTER{0x1000, 0x0110};
inline constexpr CallSite CLOSE_REPORT{0x1000, 0x0120};
inline constexpr CallSite CLOSE_EXPORT{0x1000, 0x0130};
// The normal end, closing what is still open (runtime/process_end.cc).
inline constexpr CallSite END_PROGRAM{0x1000, 0x0200};
// Line n (1 to 16) of a report block (output/text_report.cc).
constexpr CallSite report_line(std::uint16_t line) {
  return CallSite{0x1100, static_cast<std::uint16_t>(0x0100 + 0x10 * line)};
}
// The export's header line and each row (output/delimited_export.cc).
inline constexpr CallSite EXPORT_HEADER{0x1200, 0x0010};
inline constexpr CallSite EXPORT_ROW{0x1200, 0x0040};
// The clean-up after a failure, closing what is still open
// (runtime/process_end.cc).
inline constexpr CallSite FAILURE_CLEAN_UP{0x1300, 0x0010};
// A failed allocation that no operation of its own met
// (roster/roster_converter.cc).
inline constexpr CallSite OUT_OF_MEMORY{0x1300, 0x0020};
}  // namespace site

}  // namespace musters

#endif  // MUSTERS_RUNTIME_FAILURE_RULES_H_
