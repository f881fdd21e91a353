// File channels: numbered bindings to open files, the only way the converter
// touches a file.
#ifndef MUSTERS_RUNTIME_CHANNELS_H_
#define MUSTERS_RUNTIME_CHANNELS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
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
  // An empty list closes every channel. Numbers that are not bound are skipped.
  void close_channels(std::initializer_list<std::int16_t> numbers, CallSite site);
  void close_all_channels(CallSite site);

  bool is_open(std::int16_t number) const;

 private:
  FileChannel& bound(std::int16_t number, CallSite site);
  void bind(std::int16_t number, ChannelMode mode, platform::FileHandle handle, std::string full_name,
            CallSite site);
  void flush_channel(FileChannel& channel, CallSite site);
  void close_channel(std::uint8_t number, CallSite site);
  void release(std::uint8_t number);

  platform::Env& env_;
  std::array<std::unique_ptr<FileChannel>, MAX_CHANNEL_NUMBER + 1> channels_;
};

}  // namespace musters

#endif  // MUSTERS_RUNTIME_CHANNELS_H_
