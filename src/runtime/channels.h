// File channels: numbered bindings to open files, the only way the converter
// touches a file.
#ifndef MUSTERS_RUNTIME_CHANNELS_H_
#define MUSTERS_RUNTIME_CHANNELS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "runtime/copy_piece.h"
#include "runtime/failure.h"

namespace musters {

inline constexpr int MAX_CHANNEL_NUMBER = 255;
inline constexpr std::size_t OUTPUT_BUFFER_SIZE = 512;

enum class ChannelMode : std::uint8_t { Record, Output };


struct FileChannel {
  std::uint8_t number = 0;
  ChannelMode mode = ChannelMode::Record;
  platform::FileHandle handle;
  std::string full_name;
  // The file itself: names and links can hide that two channels share it.
  platform::FileIdentity identity;
  // Record only.
  std::int32_t position = 0;
  bool at_end = false;
  // Output only.
  bool truncate_pending = true;
  std::uint16_t buffered = 0;
  std::array<char, OUTPUT_BUFFER_SIZE> buffer;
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
  // The same bytes as write_bytes of each piece and then of the line end, in
  // one call. Inline, so that a line that fits in the buffer is copied
  // straight into it with the lengths of its literals known.
  [[gnu::always_inline]] void write_line(std::int16_t number,
                                         std::initializer_list<std::string_view> pieces,
                                         std::string_view line_end, CallSite site) {
    if (is_open(number)) {
      FileChannel& channel = *channels_[static_cast<std::size_t>(number)];
      std::size_t length = line_end.size();
      for (const std::string_view piece : pieces) length += piece.size();
      if (channel.mode == ChannelMode::Output && length <= OUTPUT_BUFFER_SIZE - channel.buffered) {
        // No flush falls inside the line, so nothing can fail on the way.
        char* at = channel.buffer.data() + channel.buffered;
        for (const std::string_view piece : pieces) {
          detail::copy_piece(at, piece.data(), piece.size());
          at += piece.size();
        }
        detail::copy_piece(at, line_end.data(), line_end.size());
        channel.buffered = static_cast<std::uint16_t>(channel.buffered + length);
        return;
      }
    }
    write_line_through(number, pieces, line_end, site);
  }
  // Whole lines, each already followed by its line end, handed over as one
  // print statement per line would hand them: the same bytes reach the file
  // at the same points, and a failure is raised at the site of the line that
  // met it. `line_ends` holds the offset just past each line in `lines`, and
  // `sites` the site of each line.
  void write_lines(std::int16_t number, std::string_view lines,
                   std::span<const std::uint16_t> line_ends, std::span<const CallSite> sites);
  // An empty list closes every channel. Numbers that are not bound are skipped.
  void close_channels(std::initializer_list<std::int16_t> numbers, CallSite site);
  void close_all_channels(CallSite site);

  bool is_open(std::int16_t number) const {
    return number >= 1 && number <= MAX_CHANNEL_NUMBER &&
           channels_[static_cast<std::size_t>(number)] != nullptr;
  }

 private:
  FileChannel& bound(std::int16_t number, CallSite site);
  // A bound channel in mode Output, else the failure of writing to it.
  FileChannel& output_channel(std::int16_t number, CallSite site);
  void refuse_file_in_use(const platform::Opened& opened, CallSite site);
  void bind(std::int16_t number, ChannelMode mode, const platform::Opened& opened,
            std::string full_name, CallSite site);
  void write_line_through(std::int16_t number, std::initializer_list<std::string_view> pieces,
                          std::string_view line_end, CallSite site);
  void store(FileChannel& channel, std::string_view bytes, CallSite site);
  void flush_channel(FileChannel& channel, CallSite site);
  void close_channel(std::uint8_t number, CallSite site);
  void release(std::uint8_t number);

  platform::Env& env_;
  std::array<std::unique_ptr<FileChannel>, MAX_CHANNEL_NUMBER + 1> channels_;
};

}  // namespace musters

#endif  // MUSTERS_RUNTIME_CHANNELS_H_
