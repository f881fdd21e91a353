#include "runtime/channels.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include "runtime/failure_rules.h"
#include "runtime/notes.h"

namespace musters {
namespace {

using platform::Access;
using platform::FileKind;
using platform::Refusal;

bool in_range(std::int16_t number) { return number >= 1 && number <= MAX_CHANNEL_NUMBER; }

ChannelStep open_step(ChannelMode mode) {
  return mode == ChannelMode::Record ? ChannelStep::OpenRecord : ChannelStep::OpenOutput;
}

ChannelStep create_step(ChannelMode mode) {
  return mode == ChannelMode::Record ? ChannelStep::CreateRecord : ChannelStep::CreateOutput;
}

// Channels take ordinary files only. A directory is refused as access is; a
// FIFO, device or socket is refused whether or not it opened, so that the
// answer does not depend on whether a FIFO has a reader just now.
Refusal judged(const platform::Opened& opened) {
  if (opened.kind == FileKind::Special) return Refusal::SpecialFile;
  if (opened.refusal != Refusal::None) return opened.refusal;
  if (opened.kind == FileKind::Directory) return Refusal::AccessDenied;
  if (opened.kind != FileKind::Regular) return Refusal::Other;
  return Refusal::None;
}

// Wildcards and control bytes are never part of a file name.
bool valid_file_name(std::string_view name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '*' || c == '?') return false;
  }
  return true;
}

// What was being done, as the line that explains a failure says it.
std::string_view opening(ChannelMode mode) {
  return mode == ChannelMode::Record ? "cannot open for reading" : "cannot open for writing";
}

// Why, where the channels themselves turned the file down.
// What is not a file differs by system (a FIFO, a socket, a device such as
// NUL): the manual names each system's.
constexpr std::string_view NOT_A_FILE = "it is not an ordinary file";
constexpr std::string_view A_DIRECTORY = "it is a directory";
constexpr std::string_view KIND_UNKNOWN = "the system does not say what kind of file it is";
// A roster open for writing only could never be read.
constexpr std::string_view WRITE_ONLY = "it may be written but not read";
constexpr std::string_view HELD_ELSEWHERE =
    "another run of musters, or another program, is writing it; run musters again when that "
    "has ended";

std::string_view own_words(const platform::Opened& opened) {
  if (opened.kind == FileKind::Special) return NOT_A_FILE;
  if (opened.kind == FileKind::Directory) return A_DIRECTORY;
  return KIND_UNKNOWN;
}

Explanation explained(std::string_view name, std::string_view doing, std::string_view why) {
  Explanation explanation;
  explanation << name << ": " << doing << ": " << why;
  return explanation;
}

// Where a refused open or creation leaves the user a clear next step.
HintKind creation_hint(Refusal refusal, ChannelMode mode) {
  if (refusal != Refusal::AccessDenied && refusal != Refusal::WriteProtected) return HintKind::None;
  return mode == ChannelMode::Record ? HintKind::RosterCannotBeCreated
                                     : HintKind::OutputCannotBeCreated;
}

HintKind open_hint(const platform::Opened& opened, Refusal refusal, ChannelMode mode) {
  if (opened.kind == FileKind::Directory) {
    return mode == ChannelMode::Record ? HintKind::RosterIsAFolder : HintKind::OutputIsAFolder;
  }
  // Refused by the system's open: another process has the file open and
  // shares it with no one (a held file of another run is refused later).
  if (refusal == Refusal::LockViolation && opened.refusal == Refusal::LockViolation) {
    return HintKind::HeldByAnotherProgram;
  }
  return HintKind::None;
}

// Out of the way of the operations that meet it, as is all of a failure.
[[noreturn]] void raise_explained(FailureNumber number, CallSite site, std::string_view name,
                                  std::string_view doing, std::string_view why) {
  raise_failure(number, site, explained(name, doing, why));
}

}  // namespace

ChannelTable::ChannelTable(platform::Env& env) : env_(env) {}

ChannelTable::~ChannelTable() = default;

FileChannel& ChannelTable::bound(std::int16_t number, CallSite site) {
  if (!is_open(number)) raise_failure(error::BAD_FILE_NAME_OR_NUMBER, site);
  return *channels_[static_cast<std::size_t>(number)];
}

void ChannelTable::open_channel(std::string_view name, std::int16_t number, ChannelMode mode,
                                CallSite site) {
  if (name.empty()) raise_failure(error::BAD_FILE_NAME_OR_NUMBER, site);
  if (!valid_file_name(name)) raise_failure(error::BAD_FILE_NAME, site);
  if (!in_range(number)) raise_failure(error::BAD_FILE_NAME_OR_NUMBER, site);
  if (is_open(number)) raise_failure(error::FILE_ALREADY_OPEN, site);
  std::string full_name = env_.resolve_name(name);
  if (mode == ChannelMode::Output) refuse_name_in_use(name, full_name, site);
  Access access = mode == ChannelMode::Record ? Access::ReadWrite : Access::WriteOnly;
  // What refused the access last asked, once it was lowered.
  Refusal lowered_for = Refusal::None;
  bool created = false;
  for (;;) {
    const platform::Opened opened = env_.open_existing(full_name, access);
    const Refusal refusal = judged(opened);
    if (refusal == Refusal::None && mode == ChannelMode::Record && access == Access::WriteOnly) {
      refuse_write_only(name, created, opened, lowered_for, site);
    }
    if (refusal == Refusal::None) {
      accept(number, mode, opened, name, std::move(full_name), created, site);
      return;
    }
    if (opened.refusal == Refusal::None) env_.close(opened.handle);
    if (refusal == Refusal::FileNotFound && !created) {
      const Refusal refused = env_.create_empty(full_name);
      if (refused != Refusal::None) {
        raise_failure(Failure{failure_of(refused, create_step(mode)), site,
                              explained(name, "cannot create", system_words()),
                              compose_hint(creation_hint(refused, mode), name)});
      }
      created = true;
      continue;
    }
    const std::optional<Access> lower = lowered_access(access, refusal);
    if (lower && mode == ChannelMode::Record) {
      access = *lower;
      lowered_for = refusal;
      continue;
    }
    refuse_open(name, mode, created, opened, refusal, site);
  }
}

// Granted writing alone, a roster is refused as its reading was, before any
// output is opened.
void ChannelTable::refuse_write_only(std::string_view name, bool created,
                                     const platform::Opened& opened, Refusal lowered_for,
                                     CallSite site) {
  env_.close(opened.handle);
  raise_explained(failure_of(lowered_for, ChannelStep::OpenRecord), site, name,
                  created ? "cannot open after creating it" : opening(ChannelMode::Record),
                  WRITE_ONLY);
}

void ChannelTable::accept(std::int16_t number, ChannelMode mode, const platform::Opened& opened,
                          std::string_view name, std::string full_name, bool created, CallSite site) {
  if (mode == ChannelMode::Output) {
    refuse_file_in_use(name, opened, site);
    hold(name, opened, site);
  }
  bind(number, mode, opened, name, std::move(full_name), created, site);
  if (mode == ChannelMode::Output) refuse_outputs_named_as_records(site);
}

void ChannelTable::refuse_open(std::string_view name, ChannelMode mode, bool created,
                               const platform::Opened& opened, Refusal refusal, CallSite site) {
  // The system's words for its own refusal; ours for a file that the
  // channels turn down, opened or not, and for a directory however it was
  // refused, so that one refusal has one wording.
  const std::string_view why = refusal == opened.refusal && opened.kind != FileKind::Directory &&
                                       opened.kind != FileKind::Special
                                   ? system_words()
                                   : own_words(opened);
  const Explanation explanation =
      explained(name, created ? "cannot open after creating it" : opening(mode), why);
  if (refusal == Refusal::LockViolation && mode == ChannelMode::Output) keep_unwritten_outputs();
  raise_failure(Failure{failure_of(refusal, open_step(mode)), site, explanation,
                        compose_hint(open_hint(opened, refusal, mode), name)});
}

void ChannelTable::refuse_name_in_use(std::string_view name, const std::string& full_name,
                                      CallSite site) const {
  for (const auto& other : channels_) {
    if (other != nullptr && env_.same_name(other->full_name, full_name)) {
      raise_explained(error::FILE_ALREADY_OPEN, site, name, "cannot open for writing",
                      "it is open already");
    }
  }
}

// A name tells nothing on a system with links: the same file may be open
// under another one, and writing it would destroy what the other channel
// reads or writes. Raised before anything is emptied or written.
void ChannelTable::refuse_file_in_use(std::string_view name, const platform::Opened& opened,
                                      CallSite site) {
  for (const auto& other : channels_) {
    if (other != nullptr && other->identity == opened.identity) {
      Explanation explanation = explained(name, "cannot open for writing", "it is the same file as ");
      explanation << other->name;
      env_.close(opened.handle);
      raise_failure(error::FILE_ALREADY_OPEN, site, explanation);
    }
  }
}

// A program saving its roster renames the new one over soldier.dat, and may
// do so between the opens: an output that was checked against the roster
// open then may by now be what soldier.dat names. Checked after each output
// open, so after the last one every output has been compared with what each
// roster's name leads to, before anything is emptied or written. An output
// found so is closed as it is, never emptied.
void ChannelTable::refuse_outputs_named_as_records(CallSite site) {
  for (const auto& record : channels_) {
    if (record == nullptr || record->mode != ChannelMode::Record) continue;
    const std::optional<platform::FileIdentity> named = env_.identity_of(record->full_name);
    // The name leads where it did at the open, against which every output
    // was compared when it opened.
    if (!named || *named == record->identity) continue;
    for (const auto& output : channels_) {
      if (output == nullptr || output->mode != ChannelMode::Output || output->identity != *named) {
        continue;
      }
      output->truncate_pending = false;
      Explanation explanation =
          explained(output->name, "cannot open for writing", "it is the same file as ");
      explanation << record->name;
      raise_failure(error::FILE_ALREADY_OPEN, site, explanation);
    }
  }
}

// Taken before anything is emptied or written, and never waited for: a
// file that another run is writing is refused at its open.
void ChannelTable::hold(std::string_view name, const platform::Opened& opened, CallSite site) {
  const Refusal refused = env_.hold_file(opened.handle);
  if (refused == Refusal::None) return;
  const Explanation explanation = refused == Refusal::LockViolation
                                      ? explained(name, "cannot open for writing", HELD_ELSEWHERE)
                                      : explained(name, "cannot lock", system_words());
  env_.close(opened.handle);
  if (refused == Refusal::LockViolation) keep_unwritten_outputs();
  raise_failure(failure_of(refused, ChannelStep::OpenOutput), site, explanation);
}

// A file held by another program means that program is at work on these
// outputs: one that this run opened and has not written yet may hold what
// that program wrote just before (a run that has finished soldier.txt and
// still writes soldier.cdf), so it is closed as it is, not emptied.
void ChannelTable::keep_unwritten_outputs() {
  for (const auto& channel : channels_) {
    if (channel != nullptr && channel->mode == ChannelMode::Output && channel->buffered == 0) {
      channel->truncate_pending = false;
    }
  }
}

void ChannelTable::bind(std::int16_t number, ChannelMode mode, const platform::Opened& opened,
                        std::string_view name, std::string full_name, bool created, CallSite site) {
  auto channel = std::unique_ptr<FileChannel>(new (std::nothrow) FileChannel);
  if (channel == nullptr) {
    env_.close(opened.handle);
    raise_explained(error::OUT_OF_MEMORY, site, name, opening(mode),
                    failure_sentence(error::OUT_OF_MEMORY, env_.conventions()).view());
  }
  channel->number = static_cast<std::uint8_t>(number);
  channel->mode = mode;
  channel->handle = opened.handle;
  channel->identity = opened.identity;
  channel->name = name;
  channel->full_name = std::move(full_name);
  channel->created = created;
  channels_[static_cast<std::size_t>(number)] = std::move(channel);
}

std::string_view ChannelTable::system_words() {
  const std::string_view words = env_.refusal_reason();
  return words.empty() ? "the system gives no reason" : words;
}

void ChannelTable::read_record(std::int16_t number, char* destination, std::uint16_t length,
                               CallSite site) {
  FileChannel& channel = bound(number, site);
  if (channel.mode != ChannelMode::Record) raise_failure(error::BAD_FILE_MODE, site);
  const platform::Transferred got =
      env_.read_at(channel.handle, channel.position, destination, length);
  if (got.refusal != Refusal::None) {
    raise_explained(failure_of(got.refusal, ChannelStep::Read), site, channel.name, "cannot read",
                    system_words());
  }
  const std::int64_t next = std::int64_t{channel.position} + static_cast<std::int64_t>(got.count);
  // A position past what a channel can keep is one the file cannot have.
  if (next > std::numeric_limits<std::int32_t>::max()) {
    const FailureNumber failure = failure_of(Refusal::BadPosition, ChannelStep::Read);
    raise_explained(failure, site, channel.name, "cannot read",
                    failure_sentence(failure, env_.conventions()).view());
  }
  channel.position = static_cast<std::int32_t>(next);
  channel.at_end = got.count < length;
  if (got.count < length) std::memset(destination + got.count, 0, length - got.count);
}

std::optional<std::size_t> ChannelTable::look_ahead(std::int16_t number, std::int64_t position,
                                                    char* destination, std::size_t length) {
  if (!is_open(number)) return std::nullopt;
  const FileChannel& channel = *channels_[static_cast<std::size_t>(number)];
  if (channel.mode != ChannelMode::Record) return std::nullopt;
  const platform::Transferred got = env_.read_at(channel.handle, position, destination, length);
  if (got.refusal != Refusal::None) return std::nullopt;
  return got.count;
}

std::int16_t ChannelTable::at_end_of_data(std::int16_t number, CallSite site) {
  const FileChannel& channel = bound(number, site);
  if (channel.mode != ChannelMode::Record) raise_failure(error::BAD_FILE_MODE, site);
  return channel.at_end ? -1 : 0;
}

void ChannelTable::refuse_output(std::int16_t number, CallSite site) {
  bound(number, site);
  raise_failure(error::BAD_FILE_MODE, site);
}

void ChannelTable::write_bytes(std::int16_t number, std::string_view bytes, CallSite site) {
  FileChannel& channel = output_channel(number, site);
  // A statement is at most a text and its line end; a longer run of bytes
  // goes in parts, which changes nothing the file sees.
  constexpr std::uint16_t PART = std::numeric_limits<std::uint16_t>::max();
  for (; bytes.size() > PART; bytes.remove_prefix(PART)) {
    append(channel, bytes.substr(0, PART), {&PART, 1}, {&site, 1});
  }
  const auto end = static_cast<std::uint16_t>(bytes.size());
  append(channel, bytes, {&end, 1}, {&site, 1});
}

void ChannelTable::append_over_flushes(FileChannel& channel, std::string_view bytes,
                                       std::span<const std::uint16_t> ends,
                                       std::span<const CallSite> sites) {
  std::size_t statement = 0;
  std::size_t done = 0;
  for (;;) {
    const std::size_t n = std::min(bytes.size() - done, room(channel));
    store(channel, bytes.substr(done, n));
    done += n;
    if (done == bytes.size()) return;
    while (ends[statement] <= done) ++statement;
    flush_channel(channel, sites[statement]);
  }
}

void ChannelTable::flush_channel(FileChannel& channel, CallSite site) {
  if (channel.truncate_pending) {
    channel.truncate_pending = false;
    const Refusal refused = env_.truncate(channel.handle);
    if (refused != Refusal::None) {
      // Written over contents that were not emptied, the bytes would make a
      // file that is neither the old one nor the new one.
      channel.buffered = 0;
      raise_explained(failure_of(refused, ChannelStep::Write), site, channel.name, "cannot empty",
                      system_words());
    }
  }
  if (channel.buffered == 0) return;
  const std::size_t asked = channel.buffered;
  // The bytes of a transfer that fails are lost, never offered twice.
  channel.buffered = 0;
  const platform::Transferred put = env_.write(channel.handle, channel.buffer.data(), asked);
  if (put.refusal != Refusal::None || put.count < asked) refuse_write(channel, put.refusal, site);
}

void ChannelTable::refuse_write(FileChannel& channel, Refusal refusal, CallSite site) {
  // Fewer bytes stored than written, without a refusal: the disk is full.
  const Refusal met = refusal == Refusal::None ? Refusal::DiskFull : refusal;
  const FailureNumber failure = failure_of(met, ChannelStep::Write);
  // Said before the channel, and its name, are gone.
  const Explanation explanation =
      explained(channel.name, "cannot write",
                refusal == Refusal::None ? failure_sentence(failure, env_.conventions()).view()
                                         : system_words());
  if (met != Refusal::DiskFull) raise_failure(failure, site, explanation);
  // A full disk releases the channel before the failure is raised.
  const std::uint8_t number = channel.number;
  env_.close(channel.handle);
  release(number);
  raise_failure(failure, site, explanation);
}

void ChannelTable::close_channels(std::initializer_list<std::int16_t> numbers, CallSite site) {
  if (numbers.size() == 0) {
    close_all_channels(site);
    return;
  }
  for (const std::int16_t number : numbers) {
    if (is_open(number)) close_channel(static_cast<std::uint8_t>(number), site);
  }
}

void ChannelTable::close_all_channels(CallSite site) {
  for (int number = 1; number <= MAX_CHANNEL_NUMBER; ++number) {
    if (channels_[static_cast<std::size_t>(number)] != nullptr) {
      close_channel(static_cast<std::uint8_t>(number), site);
    }
  }
}

void ChannelTable::close_channel(std::uint8_t number, CallSite site) {
  FileChannel& channel = *channels_[number];
  std::optional<Failure> failed;
  if (channel.mode == ChannelMode::Output) {
    try {
      flush_channel(channel, site);
    } catch (const Failure& failure) {
      failed = failure;
    }
  }
  // A short write has already released the channel.
  if (channels_[number] == nullptr) raise_failure(*failed);
  const Refusal refused = env_.close(channel.handle);
  if (refused != Refusal::None && !failed) {
    failed = Failure{failure_of(refused, ChannelStep::Close),
                     site,
                     explained(channel.name, "cannot close", system_words()),
                     {}};
  }
  release(number);
  if (failed) raise_failure(*failed);
}

void ChannelTable::release(std::uint8_t number) { channels_[number].reset(); }

}  // namespace musters
