#include "runtime/failure.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/line_end.h"

namespace musters {
namespace {

// The message of the report, and the sentence of the line that follows it
// when nothing more particular is known.
struct MessageRow {
  FailureNumber number;
  std::string_view message;
  std::string_view sentence;
  // The sentence goes on with the system's advice for more memory.
  bool wants_memory = false;
};

constexpr FailureNumber numbered(FailureNumber n) { return static_cast<FailureNumber>(0x1000 | n); }

constexpr std::array MESSAGES{
    MessageRow{numbered(error::ILLEGAL_FUNCTION_CALL), "Illegal function call",
               "a text grew beyond 32,767 bytes"},
    MessageRow{numbered(error::OUT_OF_MEMORY), "Out of memory", "there is not enough memory", true},
    MessageRow{numbered(error::OUT_OF_STRING_SPACE), "Out of string space",
               "there is no memory left for a text"},
    MessageRow{numbered(error::DEVICE_TIMEOUT), "Device timeout", "a device did not answer in time"},
    MessageRow{numbered(error::DEVICE_FAULT), "Device fault", "the device reported a write fault"},
    MessageRow{numbered(error::OUT_OF_PAPER), "Out of paper", "the printer is out of paper"},
    MessageRow{numbered(error::BAD_FILE_NAME_OR_NUMBER), "Bad file name or number",
               "a file was named that is not open, or no name was given"},
    MessageRow{numbered(error::FILE_NOT_FOUND), "File not found",
               "a file was created, then gone before it could be opened"},
    MessageRow{numbered(error::BAD_FILE_MODE), "Bad file mode",
               "a file was used in a way its opening does not allow"},
    MessageRow{numbered(error::FILE_ALREADY_OPEN), "File already open", "the file is open already"},
    MessageRow{numbered(error::DEVICE_IO_ERROR), "Device I/O error", "the device reported an error"},
    MessageRow{numbered(error::DISK_FULL), "Disk full", "the disk is full"},
    MessageRow{numbered(error::BAD_RECORD_NUMBER), "Bad record number",
               "musters reads at most 2,147,483,647 bytes of a roster; convert it in parts "
               "smaller than 2 GiB"},
    MessageRow{numbered(error::BAD_FILE_NAME), "Bad file name", "the name is not a valid file name"},
    MessageRow{numbered(error::TOO_MANY_FILES), "Too many files",
               "no file handle is free, or the directory can take no new file"},
    MessageRow{numbered(error::DEVICE_UNAVAILABLE), "Device unavailable", "the device is not there"},
    MessageRow{numbered(error::PERMISSION_DENIED), "Permission denied",
               "another program holds the file, or the medium is write-protected"},
    MessageRow{numbered(error::DISK_NOT_READY), "Disk not ready", "the drive holds no medium"},
    MessageRow{numbered(error::DISK_MEDIA_ERROR), "Disk-media error",
               "the drive cannot read its medium"},
    MessageRow{numbered(error::PATH_FILE_ACCESS_ERROR), "Path/File access error",
               "access to the file was refused"},
    MessageRow{numbered(error::PATH_NOT_FOUND), "Path not found", "the directory does not exist"},
    MessageRow{numbered(error::UNPRINTABLE_ERROR), "Unprintable error",
               "an error without a message of its own"},
    MessageRow{0x9000, "String space corrupt", "the program's own storage was found corrupt"},
    MessageRow{0x9007, "Out of stack space", "there is no room for the program's working area"},
    MessageRow{0x9800, "Requires DOS 2.10 or later", "the system is too old for this program"},
    MessageRow{STARTUP_OUT_OF_MEMORY, "Out of memory", "there is not enough memory to start", true},
};

struct LowLevelRow {
  FailureNumber number;
  std::string_view code_line;
  std::string_view text_line;
  std::string_view sentence;
};

constexpr std::array LOW_LEVEL_FAULTS{
    LowLevelRow{0x9A00, "R6000", "- stack overflow",
                "there is not enough memory for the program's stack; raise the limit on the "
                "stack (ulimit -s), then run musters again"},
    LowLevelRow{0x9A02, "R6002", "- floating point not loaded",
                "the floating-point support cannot be set up"},
    LowLevelRow{0x9A03, "R6003", "- integer divide by 0",
                "an integer was divided by 0 while the program started"},
};

// Enough for the failures thrown, the bad_alloc before them, and what the
// report and the closing of the files allocate on the way out.
constexpr std::size_t FAILURE_MEMORY_SIZE = std::size_t{16} << 10;

// The memory set aside, given back to the allocator when a failure is
// raised: the run's own, like the channel table.
char* failure_memory = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

void give_back_failure_memory() {
  // malloc's own memory (see set_aside_failure_memory), owned by this file.
  std::free(failure_memory);  // NOLINT(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
  failure_memory = nullptr;
}

// An allocation failed: the memory set aside goes back to the allocator,
// so that the bad_alloc thrown now, and all that follows it, can be had.
[[noreturn]] void out_of_memory() {
  give_back_failure_memory();
  throw std::bad_alloc();
}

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

const MessageRow* message_row(FailureNumber number) {
  for (const MessageRow& row : MESSAGES) {
    if (row.number == number) return &row;
  }
  return nullptr;
}

bool continues_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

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

Explanation& Explanation::operator<<(std::string_view text) {
  if (cut_) return *this;
  const std::size_t room = bytes_.size() - length_;
  std::size_t n = text.size();
  if (n > room) {
    n = room;
    while (n > 0 && continues_character(text[n])) --n;
    // Nothing after a cut: what came next would read as if it followed on.
    cut_ = true;
  }
  if (n == 0) return *this;
  std::memcpy(bytes_.data() + length_, text.data(), n);
  length_ += n;
  return *this;
}

void raise_failure(FailureNumber number, CallSite site) {
  raise_failure(Failure{number, site, {}, {}});
}

void raise_failure(FailureNumber number, CallSite site, const Explanation& explanation) {
  raise_failure(Failure{number, site, explanation, {}});
}

void raise_failure(const Failure& failure) {
  give_back_failure_memory();
  throw failure;
}

bool set_aside_failure_memory() {
  if (failure_memory == nullptr) {
    // malloc, not new: the nothrow new of the C++ library throws and catches
    // inside, which takes the very memory that is short.
    // NOLINTNEXTLINE(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
    failure_memory = static_cast<char*>(std::malloc(FAILURE_MEMORY_SIZE));
    if (failure_memory == nullptr) return false;
    // Touched, so that it is memory and not only addresses. Not with zeros:
    // the compiler would make malloc and memset of 0 one calloc, which may
    // leave fresh pages untouched.
    std::memset(failure_memory, 0xA5, FAILURE_MEMORY_SIZE);
  }
  std::set_new_handler(out_of_memory);
  return true;
}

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
  if (const MessageRow* row = message_row(key)) return row->message;
  if (failure_class(key) == FailureClass::Numbered) return failure_message(error::UNPRINTABLE_ERROR);
  if (const LowLevelRow* fault = low_level_fault(key)) return fault->text_line;
  return {};
}

Explanation failure_sentence(FailureNumber number, const platform::SystemConventions& conventions) {
  const FailureNumber key = normalized(number);
  Explanation sentence;
  if (const MessageRow* row = message_row(key)) {
    sentence << row->sentence;
    if (row->wants_memory) {
      sentence << "; " << conventions.memory_advice << ", then run musters again";
    }
  } else if (failure_class(key) == FailureClass::Numbered) {
    return failure_sentence(error::UNPRINTABLE_ERROR, conventions);
  } else if (const LowLevelRow* fault = low_level_fault(key)) {
    sentence << fault->sentence;
  }
  return sentence;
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

std::string_view ReasonLine::sentence() const {
  if (length == 0) return {};
  return {bytes + REASON_LINE_START.size(), length - REASON_LINE_START.size() - 1};
}

ReasonLine compose_reason_line(const Failure& failure,
                               const platform::SystemConventions& conventions) {
  ReasonLine line;
  const Explanation own = failure_sentence(failure.number, conventions);
  const std::string_view what = failure.explanation.empty() ? own.view() : failure.explanation.view();
  if (what.empty()) return line;
  std::memcpy(line.bytes, REASON_LINE_START.data(), REASON_LINE_START.size());
  std::memcpy(line.bytes + REASON_LINE_START.size(), what.data(), what.size());
  line.length = REASON_LINE_START.size() + what.size();
  // A diagnostic line of this system's own, like the complaint about an
  // argument: not one of the files' CR LF lines.
  line.bytes[line.length++] = '\n';
  return line;
}

}  // namespace musters
