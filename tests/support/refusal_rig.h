// One operation of a channel on a fresh in-memory system whose system
// calls answer as a test says, call after call: for the tests of the
// failure rules, what a refusal of the system ends in.
#ifndef MUSTERS_TESTS_SUPPORT_REFUSAL_RIG_H_
#define MUSTERS_TESTS_SUPPORT_REFUSAL_RIG_H_

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/channels.h"
#include "runtime/failure.h"
#include "runtime/failure_rules.h"
#include "support/fake_env.h"
#include "support/print_rig.h"

namespace musters::testing {

// The operation of a channel that meets the system's answers.
enum class Doing : std::uint8_t {
  OpenRecord,  // an existing file
  OpenOutput,
  CreateRecord,  // a missing file, which the open creates
  CreateOutput,
  ReopenRecord,  // the open after the missing file was created
  ReopenOutput,
  HoldOutput,  // the hold of an output file that opened
  Read,
  Empty,  // the first transfer of an output empties the file
  Write,  // a block written
  CloseRecord,
  CloseOutput,
};

inline const char* doing_name(Doing doing) {
  constexpr std::array NAMES{"open Record",   "open Output",   "create Record", "create Output",
                             "reopen Record", "reopen Output", "hold Output",   "read",
                             "empty",         "write",         "close Record",  "close Output"};
  return NAMES[static_cast<std::size_t>(doing)];
}

// The system call each operation makes, which answers in turn.
inline platform::Operation call_of(Doing doing) {
  switch (doing) {
    case Doing::OpenRecord:
    case Doing::OpenOutput:
    case Doing::ReopenRecord:
    case Doing::ReopenOutput:
      return platform::Operation::Open;
    case Doing::CreateRecord:
    case Doing::CreateOutput:
      return platform::Operation::Create;
    case Doing::HoldOutput:
      return platform::Operation::Hold;
    case Doing::Read:
      return platform::Operation::Read;
    case Doing::Empty:
      return platform::Operation::Truncate;
    case Doing::Write:
      return platform::Operation::Write;
    case Doing::CloseRecord:
    case Doing::CloseOutput:
      return platform::Operation::Close;
  }
  return platform::Operation::Open;
}

inline ChannelMode mode_of(Doing doing) {
  switch (doing) {
    case Doing::OpenRecord:
    case Doing::CreateRecord:
    case Doing::ReopenRecord:
    case Doing::Read:
    case Doing::CloseRecord:
      return ChannelMode::Record;
    default:
      return ChannelMode::Output;
  }
}

// The channel operation of the failure rules that each one is.
inline ChannelStep step_of(Doing doing) {
  switch (doing) {
    case Doing::OpenRecord:
    case Doing::ReopenRecord:
      return ChannelStep::OpenRecord;
    case Doing::OpenOutput:
    case Doing::ReopenOutput:
    case Doing::HoldOutput:
      return ChannelStep::OpenOutput;
    case Doing::CreateRecord:
      return ChannelStep::CreateRecord;
    case Doing::CreateOutput:
      return ChannelStep::CreateOutput;
    case Doing::Read:
      return ChannelStep::Read;
    case Doing::Empty:
    case Doing::Write:
      return ChannelStep::Write;
    case Doing::CloseRecord:
    case Doing::CloseOutput:
      return ChannelStep::Close;
  }
  return ChannelStep::OpenRecord;
}

// What an operation played on a fresh system came to.
struct Played {
  // None: the operation succeeded.
  std::optional<FailureNumber> failure;
  // The answer to the last call of its kind that the operation made among
  // those answered: the refusal that the failure is that of.
  std::optional<platform::Refusal> last_answered;
  // The accesses its opens asked for, in order.
  std::vector<platform::Access> accesses;
  bool bound = false;  // its channel, afterwards
  std::size_t open_handles = 0;
  // What the file holds afterwards; none when it is not there.
  std::optional<std::string> file;
};

// The operation on a fresh system whose calls of its kind get `answers`,
// one each, in order (the calls after them succeed).
inline Played play(Doing doing, const std::vector<platform::Refusal>& answers) {
  FakeEnv env;
  ChannelTable table(env);
  const ChannelMode mode = mode_of(doing);
  const std::int16_t number = mode == ChannelMode::Record ? 1 : 2;
  const bool missing = doing == Doing::CreateRecord || doing == Doing::CreateOutput ||
                       doing == Doing::ReopenRecord || doing == Doing::ReopenOutput;
  if (!missing) env.put_file("file", std::string(100, 'r'));
  // A reopen is the second open: the first found the file missing.
  const int first = doing == Doing::ReopenRecord || doing == Doing::ReopenOutput ? 2 : 1;
  const auto answer = [&] {
    for (std::size_t k = 0; k < answers.size(); ++k) {
      env.inject(FakeEnv::Fault{call_of(doing), "file", first + static_cast<int>(k), answers[k],
                                std::nullopt});
    }
  };
  const auto open = [&] { table.open_channel("file", number, mode, TEST_SITE); };
  Played played;
  switch (doing) {
    case Doing::OpenRecord:
    case Doing::OpenOutput:
    case Doing::CreateRecord:
    case Doing::CreateOutput:
    case Doing::ReopenRecord:
    case Doing::ReopenOutput:
    case Doing::HoldOutput:
      answer();
      played.failure = failure_of(open);
      break;
    case Doing::Read: {
      open();
      answer();
      std::array<char, 68> area{};
      played.failure = failure_of([&] { table.read_record(number, area.data(), 68, TEST_SITE); });
      break;
    }
    case Doing::Empty:
    case Doing::Write:
      // The byte after a full buffer sends it to the file.
      open();
      table.write_bytes(number, std::string(OUTPUT_BUFFER_SIZE, 'a'), TEST_SITE);
      answer();
      played.failure = failure_of([&] { table.write_bytes(number, "b", TEST_SITE); });
      break;
    case Doing::CloseRecord:
    case Doing::CloseOutput:
      open();
      if (mode == ChannelMode::Output) table.write_bytes(number, "last", TEST_SITE);
      answer();
      played.failure = failure_of([&] { table.close_channels({number}, TEST_SITE); });
      break;
  }
  const int made = env.calls(call_of(doing), "file") - (first - 1);
  const int answered = std::min(made, static_cast<int>(answers.size()));
  if (answered > 0) played.last_answered = answers[static_cast<std::size_t>(answered - 1)];
  for (const FakeEnv::Call& call : env.call_log()) {
    if (call.operation == platform::Operation::Open) played.accesses.push_back(call.access);
  }
  played.bound = table.is_open(number);
  played.open_handles = env.open_handles();
  if (env.has_file("file")) played.file = env.file("file");
  return played;
}

inline const std::vector<Doing> OPENS = {Doing::OpenRecord, Doing::OpenOutput, Doing::CreateRecord,
                                         Doing::CreateOutput};
inline const std::vector<Doing> CREATES = {Doing::CreateRecord, Doing::CreateOutput};
inline const std::vector<Doing> RECORD_OPENS = {Doing::OpenRecord, Doing::CreateRecord};
inline const std::vector<Doing> OUTPUT_OPENS = {Doing::OpenOutput, Doing::CreateOutput};
inline const std::vector<Doing> TRANSFERS = {Doing::Empty, Doing::Write, Doing::CloseRecord,
                                             Doing::CloseOutput};
inline const std::vector<Doing> ANY = {Doing::OpenRecord,   Doing::OpenOutput,   Doing::CreateRecord,
                                       Doing::CreateOutput, Doing::ReopenRecord, Doing::ReopenOutput,
                                       Doing::HoldOutput,   Doing::Read,         Doing::Empty,
                                       Doing::Write,        Doing::CloseRecord,  Doing::CloseOutput};

// Every call the operation makes answered alike: a Record open asks three
// times at most.
inline std::vector<platform::Refusal> every_call(platform::Refusal refusal) {
  return {refusal, refusal, refusal};
}

}  // namespace musters::testing

#endif  // MUSTERS_TESTS_SUPPORT_REFUSAL_RIG_H_
