// File channels: numbered bindings to open files, the only way the converter
// touches a file.
#ifndef MUSTERS_RUNTIME_CHANNELS_H_
#define MUSTERS_RUNTIME_CHANNELS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "runtime/failure.h"

namespace musters {

inline constexpr int MAX_CHANNEL_NUMBER = 255;
inline constexpr std::size_t OUTPUT_BUFFER_SIZE = 512;
// For ChannelTable::close_channels: no number given means every channel.
inline constexpr std::initializer_list<std::int16_t> ALL_CHANNELS{};

enum class ChannelMode : std::uint8_t { Record, Output };

struct FileChannel {
  std::uint8_t number = 0;
  ChannelMode mode = ChannelMode::Record;
  platform::FileHandle handle;
  // The name it was opened by, as the user knows it: what a failure names.
  std::string name;
  std::string full_name;
  // The file itself: names and links can hide that two channels share it.
  platform::FileIdentity identity;
  // The file was missing, and the open created it empty.
  bool created = false;
  // Record only.
  std::int32_t position = 0;
  bool at_end = false;
  // Output only.
  bool truncate_pending = true;
  std::uint16_t buffered = 0;
  // On a cache line of its own, as the system copies it whole.
  alignas(64) std::array<char, OUTPUT_BUFFER_SIZE> buffer;
};

class ChannelTable {
 public:
  explicit ChannelTable(platform::Env& env);
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;
  // Closes nothing: an exit that skips close_all_channels loses the buffers,
  // as it would with the system's own handles.
  ~ChannelTable();

  void open_channel(std::string_view name, std::int16_t number, ChannelMode mode, CallSite site);
  // Always fills `length` bytes: what the file no longer holds arrives as 0.
  void read_record(std::int16_t number, char* destination, std::uint16_t length, CallSite site);
  // -1 once a read came up short, else 0.
  std::int16_t at_end_of_data(std::int16_t number, CallSite site);
  void write_bytes(std::int16_t number, std::string_view bytes, CallSite site);
  // Whole print statements of one channel handed over at once, each already
  // followed by its line end: statement i ends just before offset ends[i] of
  // `statements` and was made at sites[i]. The same bytes reach the file at
  // the same points as statement by statement, and a failure is raised at
  // the site of the statement that met it.
  void write_statements(std::int16_t number, std::string_view statements,
                        std::span<const std::uint16_t> ends, std::span<const CallSite> sites) {
    if (ends.empty()) return;
    append(output_channel(number, sites[0]), statements, ends, sites);
  }
  // Closes each bound channel of `numbers`, in their order: an Output
  // channel's last bytes are written first. A number that is not bound, or
  // out of range, is skipped without a failure. A channel whose flush or
  // close fails is released before the failure is raised. ALL_CHANNELS (no
  // number: a count of 0) closes every channel, as close_all_channels does.
  void close_channels(std::initializer_list<std::int16_t> numbers, CallSite site);
  // Closes every bound channel in the order of their numbers, until one
  // fails; called again, it goes on with those still open.
  void close_all_channels(CallSite site);

  // The first byte of a Record channel's file that no read has obtained:
  // after the last read came up short, the file's length. 0 when the
  // channel is not open.
  std::int64_t read_position(std::int16_t number) const {
    return is_open(number) ? channels_[static_cast<std::size_t>(number)]->position : 0;
  }
  // Whether the open of the channel created its file.
  bool was_created(std::int16_t number) const {
    return is_open(number) && channels_[static_cast<std::size_t>(number)]->created;
  }
  // Bytes of a Record channel's file from `position`, for a look past where
  // the run stopped reading: the count obtained (fewer where the file ends),
  // or nullopt when the system refuses. Never a failure, and the channel
  // reads on as it would have.
  std::optional<std::size_t> look_ahead(std::int16_t number, std::int64_t position, char* destination,
                                        std::size_t length);

  bool is_open(std::int16_t number) const {
    return number >= 1 && number <= MAX_CHANNEL_NUMBER &&
           channels_[static_cast<std::size_t>(number)] != nullptr;
  }

 private:
  FileChannel& bound(std::int16_t number, CallSite site);
  // A bound channel in mode Output, else the failure of writing to it.
  FileChannel& output_channel(std::int16_t number, CallSite site) {
    if (!is_open(number) ||
        channels_[static_cast<std::size_t>(number)]->mode != ChannelMode::Output) {
      refuse_output(number, site);
    }
    return *channels_[static_cast<std::size_t>(number)];
  }
  [[noreturn]] void refuse_output(std::int16_t number, CallSite site);
  // An output channel shares its name with no other channel.
  void refuse_name_in_use(std::string_view name, const std::string& full_name, CallSite site) const;
  void refuse_file_in_use(std::string_view name, const platform::Opened& opened, CallSite site);
  // No output is the file a Record channel's name leads to by now.
  void refuse_outputs_named_as_records(CallSite site);
  // An output file is held from its open to its close: one run at a time.
  void hold(std::string_view name, const platform::Opened& opened, CallSite site);
  [[noreturn]] void refuse_write_only(std::string_view name, bool created,
                                      const platform::Opened& opened, platform::Refusal lowered_for,
                                      CallSite site);
  // A file that opened becomes the channel's, once an output has passed
  // its checks.
  void accept(std::int16_t number, ChannelMode mode, const platform::Opened& opened,
              std::string_view name, std::string full_name, bool created, CallSite site);
  [[noreturn]] void refuse_open(std::string_view name, ChannelMode mode, bool created,
                                const platform::Opened& opened, platform::Refusal refusal,
                                CallSite site);
  void keep_unwritten_outputs();
  void bind(std::int16_t number, ChannelMode mode, const platform::Opened& opened,
            std::string_view name, std::string full_name, bool created, CallSite site);
  // The system's own words for the refusal it just reported.
  std::string_view system_words();
  // Every byte for an output channel comes through here. A full buffer goes
  // to the file when the byte after it arrives, never before, and a flush
  // that fails is raised at the site of the statement that byte belongs to.
  void append(FileChannel& channel, std::string_view bytes, std::span<const std::uint16_t> ends,
              std::span<const CallSite> sites) {
    // The usual case: the bytes fit in the room left, one copy.
    if (bytes.size() <= room(channel)) {
      store(channel, bytes);
      return;
    }
    append_over_flushes(channel, bytes, ends, sites);
  }
  void append_over_flushes(FileChannel& channel, std::string_view bytes,
                           std::span<const std::uint16_t> ends, std::span<const CallSite> sites);
  static std::size_t room(const FileChannel& channel) {
    return OUTPUT_BUFFER_SIZE - channel.buffered;
  }
  // At most room(channel) bytes.
  static void store(FileChannel& channel, std::string_view bytes) {
    // memcpy of no bytes is undefined when the view has no storage.
    if (bytes.empty()) return;
    std::memcpy(channel.buffer.data() + channel.buffered, bytes.data(), bytes.size());
    channel.buffered = static_cast<std::uint16_t>(channel.buffered + bytes.size());
  }
  void flush_channel(FileChannel& channel, CallSite site);
  [[noreturn]] void refuse_write(FileChannel& channel, platform::Refusal refusal, CallSite site);
  // Flushes an Output channel, closes the file and releases the channel, also
  // when the flush or the close fails; then raises that failure.
  void close_channel(std::uint8_t number, CallSite site);
  // Frees the number; the channel's handle was given back before.
  void release(std::uint8_t number);

  platform::Env& env_;
  std::array<std::unique_ptr<FileChannel>, MAX_CHANNEL_NUMBER + 1> channels_;
};

}  // namespace musters

#endif  // MUSTERS_RUNTIME_CHANNELS_H_
