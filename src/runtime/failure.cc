#include "runtime/failure.h"

#include <array>
#include <cstring>

#include "runtime/line_end.h"

namespace musters {
namespace {

struct MessageRow {
  FailureNumber number;
  std::string_view message;
};

constexpr FailureNumber numbered(FailureNumber n) { return static_cast<FailureNumber>(0x1000 | n); }

constexpr std::array MESSAGES{
    MessageRow{numbered(5), "Illegal function call"},
    MessageRow{numbered(7), "Out of memory"},
    MessageRow{numbered(14), "Out of string space"},
    MessageRow{numbered(24), "Device timeout"},
    MessageRow{numbered(25), "Device fault"},
    MessageRow{numbered(27), "Out of paper"},
    MessageRow{numbered(52), "Bad file name or number"},
    MessageRow{numbered(53), "File not found"},
    MessageRow{numbered(54), "Bad file mode"},
    MessageRow{numbered(55), "File already open"},
    MessageRow{numbered(57), "Device I/O error"},
    MessageRow{numbered(61), "Disk full"},
    MessageRow{numbered(63), "Bad record number"},
    MessageRow{numbered(64), "Bad file name"},
    MessageRow{numbered(67), "Too many files"},
    MessageRow{numbered(68), "Device unavailable"},
    MessageRow{numbered(70), "Permission denied"},
    MessageRow{numbered(71), "Disk not ready"},
    MessageRow{numbered(72), "Disk-media error"},
    MessageRow{numbered(75), "Path/File access error"},
    MessageRow{numbered(76), "Path not found"},
    MessageRow{numbered(255), "Unprintable error"},
    MessageRow{0x9000, "String space corrupt"},
    MessageRow{0x9007, "Out of stack space"},
    MessageRow{0x9800, "Requires DOS 2.10 or later"},
    MessageRow{0x9802, "Out of memory"},
};

struct LowLevelRow {
  FailureNumber number;
  std::string_view code_line;
  std::string_view text_line;
};

constexpr std::array LOW_LEVEL_FAULTS{
    LowLevelRow{0x9A00, "R6000", "- stack overflow"},
    LowLevelRow{0x9A02, "R6002", "- floating point not loaded"},
    LowLevelRow{0x9A03, "R6003", "- integer divide by 0"},
};

// A plain number stands for the numbered error of that number.
FailureNumber normalized(FailureNumber number) {
  return (number >> 8) == 0 ? numbered(number) : number;
}

const LowLevelRow* low_level_fault(FailureNumber number) {
  for (const LowLevelRow& row : LOW_LEVEL_FAULTS) {
    if (row.number == number) return &row;
  }
  return nullptr;
}

class ReportWriter {
 public:
  explicit ReportWriter(Report& report) : report_(report) {}
  ReportWriter& operator<<(std::string_view text) {
    const std::size_t room = MAX_REPORT_LENGTH - report_.length;
    const std::size_t n = text.size() < room ? text.size() : room;
    // A class without a message gives an empty view whose data may be null.
    if (n == 0) return *this;
    std::memcpy(report_.bytes + report_.length, text.data(), n);
    report_.length += n;
    return *this;
  }
  ReportWriter& hex4(std::uint16_t value) {
    constexpr std::string_view DIGITS = "0123456789ABCDEF";
    char digits[4];
    for (int i = 3; i >= 0; --i) {
      digits[i] = DIGITS[value & 0xF];
      value = static_cast<std::uint16_t>(value >> 4);
    }
    return *this << std::string_view(digits, 4);
  }

 private:
  Report& report_;
};

}  // namespace

void raise_failure(FailureNumber number, CallSite site) { throw Failure{number, site}; }

FailureClass failure_class(FailureNumber number) {
  switch (normalized(number) >> 8) {
    case 0x90:
      return FailureClass::Internal;
    case 0x98:
      return FailureClass::Startup;
    case 0x9A:
      return FailureClass::LowLevel;
    default:
      return FailureClass::Numbered;
  }
}

std::string_view failure_message(FailureNumber number) {
  const FailureNumber key = normalized(number);
  for (const MessageRow& row : MESSAGES) {
    if (row.number == key) return row.message;
  }
  if (failure_class(key) == FailureClass::Numbered) return failure_message(error::UNPRINTABLE_ERROR);
  if (const LowLevelRow* fault = low_level_fault(key)) return fault->text_line;
  return {};
}

int failure_exit_status(FailureNumber number) {
  const FailureNumber key = normalized(number);
  // A status of 0 would tell a script that the run went well.
  if ((key >> 8) == 0x10 && (key & 0xFF) != 0) return key & 0xFF;
  return 255;
}

Report compose_report(FailureNumber number, CallSite site) {
  Report report;
  ReportWriter out(report);
  const FailureNumber key = normalized(number);
  switch (failure_class(key)) {
    case FailureClass::Numbered:
    case FailureClass::Internal:
      out << LINE_END << failure_message(key) << " in "
          << "module " << MODULE_NAME_FIELD << " at address ";
      out.hex4(site.base) << ":";
      out.hex4(site.offset) << LINE_END;
      break;
    case FailureClass::Startup:
      out << LINE_END << failure_message(key) << LINE_END;
      break;
    case FailureClass::LowLevel:
      if (const LowLevelRow* fault = low_level_fault(key)) {
        out << LINE_END << "run-time error " << fault->code_line << LINE_END << fault->text_line
            << LINE_END;
      }
      break;
  }
  return report;
}

}  // namespace musters
