// The messages, the report's bytes and the exit status of each failure.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/failure.h"

namespace musters {
namespace {

// The messages are the user's texts: the manual explains each one the
// program can report (tests/runs/system/manual_page_test.cc), and the runs
// show each where a user meets it. What holds here is how a number finds
// its message.
TEST(FailureMessage, ANumberWithoutARowReadsAsError255) {
  EXPECT_EQ(failure_message(255), "Unprintable error");
  for (const FailureNumber number : std::initializer_list<FailureNumber>{1, 62, 254, 0x1001}) {
    EXPECT_EQ(failure_message(number), failure_message(255)) << "failure " << std::hex << number;
  }
  // The class byte written out means the same error.
  EXPECT_EQ(failure_message(0x103D), failure_message(61));
  EXPECT_NE(failure_message(61), failure_message(255));
}

struct ReportCase {
  FailureNumber number;
  CallSite site;
  std::string_view bytes;
};

TEST(FailureReport, EachClassHasItsForm) {
  const std::vector<ReportCase> cases = {
      // Two blanks after the module name: the field's own and the one that
      // begins " at address ".
      {61, {0x1100, 0x0170}, "\r\nDisk full in module MUSTERS  at address 1100:0170\r\n"},
      {75,
       {0x1000, 0x0020},
       "\r\nPath/File access error in module MUSTERS  at address 1000:0020\r\n"},
      // Upper-case digits, every one of the four shown.
      {57, {0xABCD, 0x00EF}, "\r\nDevice I/O error in module MUSTERS  at address ABCD:00EF\r\n"},
      {1, {0x0000, 0xFFFF}, "\r\nUnprintable error in module MUSTERS  at address 0000:FFFF\r\n"},
      {0x9000,
       {0x0001, 0x0002},
       "\r\nString space corrupt in module MUSTERS  at address 0001:0002\r\n"},
      {0x9800, {0x1234, 0x5678}, "\r\nRequires DOS 2.10 or later\r\n"},
      {0x9802, {}, "\r\nOut of memory\r\n"},
      {0x9A00, {}, "\r\nrun-time error R6000\r\n- stack overflow\r\n"},
      {0x9A02, {}, "\r\nrun-time error R6002\r\n- floating point not loaded\r\n"},
      {0x9A03, {}, "\r\nrun-time error R6003\r\n- integer divide by 0\r\n"},
      // Numbers of a class without a message of their own.
      {0x9001, {0x1000, 0x0010}, "\r\n in module MUSTERS  at address 1000:0010\r\n"},
      {0x9A01, {}, ""},
  };
  for (const ReportCase& c : cases) {
    EXPECT_EQ(compose_report(c.number, c.site).view(), c.bytes) << "failure " << std::hex << c.number;
  }
}

struct StatusCase {
  FailureNumber number;
  int status;
};

TEST(FailureExitStatus, TellsAFailedRunFromAGoodOne) {
  const std::vector<StatusCase> cases = {
      {61, 61},
      {75, 75},
      {1, 1},
      {255, 255},
      {0x103D, 61},
      // Numbered 0 names no error; its status must still say "failed".
      {0, 255},
      {0x1000, 255},
      {0x9000, 255},
      {0x9007, 255},
      {0x9800, 255},
      {0x9802, 255},
      {0x9A00, 255},
      {0x9A03, 255},
  };
  for (const StatusCase& c : cases) {
    EXPECT_EQ(failure_exit_status(c.number), c.status) << "failure " << std::hex << c.number;
  }
}

TEST(RaiseFailure, CarriesTheNumberAndThePlaceOfCall) {
  try {
    raise_failure(61, CallSite{0x1100, 0x0170});
    FAIL() << "raise_failure returned";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number, 61);
    EXPECT_EQ(failure.site, (CallSite{0x1100, 0x0170}));
  }
}

Failure explained_failure(FailureNumber number, std::string_view explanation) {
  Failure failure{number, {}, {}, {}};
  failure.explanation << explanation;
  return failure;
}

struct LineCase {
  Failure failure;
  std::string_view line;
};

TEST(ReasonLine, SaysWhatFailedOrTheFailuresOwnSentence) {
  const std::vector<LineCase> cases = {
      {explained_failure(61, "soldier.txt: cannot write: No space left on device"),
       "musters: soldier.txt: cannot write: No space left on device\n"},
      // Nothing more particular known: the number's own sentence.
      {Failure{61, {}, {}, {}}, "musters: the disk is full\n"},
      {Failure{0x103D, {}, {}, {}}, "musters: the disk is full\n"},
      {Failure{7, {}, {}, {}},
       "musters: there is not enough memory; close other programs or raise the limit on memory "
       "(ulimit -v), then run musters again\n"},
      {Failure{0x9802, {}, {}, {}},
       "musters: there is not enough memory to start; close other programs or raise the limit on "
       "memory (ulimit -v), then run musters again\n"},
      // A numbered error without a row says what error 255 says.
      {Failure{1, {}, {}, {}}, "musters: an error without a message of its own\n"},
      {Failure{0x9A00, {}, {}, {}},
       "musters: there is not enough memory for the program's stack; raise the limit on the stack "
       "(ulimit -s), then run musters again\n"},
      // A number that composes no report has no line either.
      {Failure{0x9A01, {}, {}, {}}, ""},
  };
  for (const LineCase& c : cases) {
    // The conventions of POSIX.
    const ReasonLine line = compose_reason_line(c.failure, {});
    EXPECT_EQ(line.view(), c.line) << "failure " << std::hex << c.failure.number;
    if (!c.line.empty()) {
      EXPECT_EQ(line.sentence(), c.line.substr(9, c.line.size() - 10));
    }
  }
}

// What a user does for more memory is the system's to say.
TEST(ReasonLine, TheAdviceForMemoryIsTheSystems) {
  platform::SystemConventions windows;
  windows.memory_advice = "close other programs";
  EXPECT_EQ(compose_reason_line(Failure{7, {}, {}, {}}, windows).view(),
            "musters: there is not enough memory; close other programs, then run musters again\n");
  EXPECT_EQ(
      compose_reason_line(Failure{0x9802, {}, {}, {}}, windows).view(),
      "musters: there is not enough memory to start; close other programs, then run musters again\n");
  // An explanation of the failure's own is shown as it is.
  EXPECT_EQ(compose_reason_line(explained_failure(7, "soldier.txt: cannot open"), windows).view(),
            "musters: soldier.txt: cannot open\n");
}

TEST(ReasonLine, EveryReportHasItsSentence) {
  for (unsigned number = 0; number <= 0xFFFF; ++number) {
    const auto failure = static_cast<FailureNumber>(number);
    if (compose_report(failure, {}).length == 0) continue;
    if (failure_message(failure).empty()) continue;
    EXPECT_FALSE(failure_sentence(failure, {}).empty()) << "failure " << std::hex << number;
  }
}

// An explanation longer than its room is cut where a character begins,
// and nothing is added after the cut.
TEST(ReasonLine, AnExplanationTooLongIsCutBetweenCharacters) {
  Explanation explanation;
  explanation << std::string(MAX_EXPLANATION_LENGTH - 1, 'a') << "\xC3\xA9"
              << "more";
  EXPECT_EQ(explanation.view(), std::string(MAX_EXPLANATION_LENGTH - 1, 'a'));
  explanation << "x";
  EXPECT_EQ(explanation.view().size(), MAX_EXPLANATION_LENGTH - 1);

  Explanation fits;
  fits << std::string(MAX_EXPLANATION_LENGTH - 2, 'a') << "\xC3\xA9";
  EXPECT_EQ(fits.view().size(), MAX_EXPLANATION_LENGTH);
}

TEST(RaiseFailure, CarriesItsExplanationWhenRaisedAgain) {
  Explanation explanation;
  explanation << "soldier.cdf: cannot close: Input/output error";
  try {
    try {
      raise_failure(57, CallSite{0x1000, 0x0130}, explanation);
    } catch (const Failure& first) {
      raise_failure(first);
    }
    FAIL() << "raise_failure returned";
  } catch (const Failure& again) {
    EXPECT_EQ(again.number, 57);
    EXPECT_EQ(again.site, (CallSite{0x1000, 0x0130}));
    EXPECT_EQ(again.explanation.view(), explanation.view());
  }
}

}  // namespace
}  // namespace musters
