// Web implementation of the platform layer: files in memory, standard output
// collected for the page, no terminal.
#include "platform/platform_web.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "platform/platform.h"

// Reads `length` bytes of the roster the page holds from `position` into
// `destination`; gives how many it read, or -1 when it could not.
EM_JS(double, read_roster_from_page, (double position, char* destination, double length),
      { return Module["readRoster"](position, destination, length); });

// Tells the page how far the run has read; the worker passes it on.
EM_JS(void, report_roster_read, (double position), {
  if (Module["onRosterRead"]) Module["onRosterRead"](position);
});

// Hands the page a full chunk of a file written (the name's bytes, then the
// chunk's), and tells it when a file is emptied.
EM_JS(void, hand_chunk_to_page, (const char* name, double name_size, const char* bytes, double size),
      { Module["onFileChunk"](name, name_size, bytes, size); });
EM_JS(void, tell_page_emptied, (const char* name, double name_size), {
  if (Module["onFileEmptied"]) Module["onFileEmptied"](name, name_size);
});

namespace musters::platform {
namespace {

constexpr std::string_view DIRECTORY = "/";
// Outputs are written in chunks of this size: never one block copied as it
// grows.
constexpr std::size_t CHUNK_SIZE = std::size_t{1} << 20;
// The roster is read from the page a window of this size at a time.
constexpr std::size_t WINDOW_SIZE = std::size_t{1} << 20;
// The page hears of the reading about once per this many bytes.
constexpr std::int64_t PROGRESS_STEP = std::int64_t{1} << 20;

// The page's words for its refusals.
constexpr std::string_view ONE_FOLDER = "the page keeps its files in one folder only";
constexpr std::string_view NO_FILE = "no such file in the page";
constexpr std::string_view NOT_OPEN = "the file is not open";
constexpr std::string_view NOT_OPEN_FOR_THAT = "the file is not open for that";
constexpr std::string_view BEFORE_THE_START = "a file has no place before its start";
constexpr std::string_view UNREADABLE =
    "the browser cannot read the file chosen (it may have changed or gone since)";
// A write cut short is "the disk is full" in the run's own words: a write
// refused says it so too, for one cause, and where the page's disk is.
constexpr std::string_view NO_ROOM =
    "the disk is full (the page keeps the files in the browser's memory, which gives no more)";

// A file written is handed to the page a chunk at a time, as each fills,
// and keeps only the chunk being filled: the page holds a run's outputs
// once, and the engine's memory stays small.
class MemoryFile {
 public:
  explicit MemoryFile(std::string name, std::uint64_t index = 0)
      : name_(std::move(name)), index_(index) {}

  // Which file this is, whatever name reached it.
  FileIdentity identity() const { return FileIdentity{1, index_}; }
  std::size_t size() const { return size_; }

  // The roster: `size` bytes that the page holds, read from it a window at
  // a time (a million records' 68 MB copied in whole were held twice).
  bool read_from_page(std::size_t size) {
    chunks_.clear();
    handed_ = 0;
    whole_ = true;
    if (window_ == nullptr) window_ = std::unique_ptr<char[]>(new (std::nothrow) char[WINDOW_SIZE]);
    window_start_ = 0;
    window_size_ = 0;
    page_size_ = size;
    size_ = size;
    from_page_ = window_ != nullptr;
    return from_page_;
  }

  // Gives how many bytes it read, or nothing when the page could not read them.
  std::optional<std::size_t> read(std::size_t position, char* destination, std::size_t length) {
    if (from_page_) return read_window(position, destination, length);
    return walk(*this, position, length,
                [destination](char* stored, std::size_t done, std::size_t count) {
                  std::memcpy(destination + done, stored, count);
                });
  }

  // Stores bytes at the position, over what is there and then beyond the
  // end; a position past the end is reached with bytes 0, as a file on disk
  // reads there. Gives how many of the bytes it stored before memory ran out.
  std::size_t write(std::size_t position, const char* bytes, std::size_t length) {
    // Bytes handed to the page cannot be written again; the channels never do.
    if (length == 0 || position < handed_) return 0;
    if (from_page_ && !take_in_from_page()) return 0;
    static constexpr std::array<char, 4096> ZEROS{};
    while (size_ < position) {
      const std::size_t gap = std::min(position - size_, ZEROS.size());
      if (append(ZEROS.data(), gap) < gap) return 0;
    }
    const std::size_t done =
        walk(*this, position, length, [bytes](char* stored, std::size_t at, std::size_t count) {
          std::memcpy(stored, bytes + at, count);
        });
    return done + append(bytes + done, length - done);
  }

  void clear() {
    chunks_.clear();
    size_ = 0;
    handed_ = 0;
    whole_ = false;
    from_page_ = false;
    tell_page_emptied(name_.data(), static_cast<double>(name_.size()));
  }

  // The bytes not yet handed to the page.
  std::vector<Piece> pieces() const {
    std::vector<Piece> pieces;
    for (const Chunk& chunk : chunks_) {
      if (chunk.size != 0) pieces.push_back(Piece{chunk.bytes.get(), chunk.size});
    }
    return pieces;
  }

 private:
  struct Chunk {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::size_t capacity = 0;
  };

  // The full chunk goes to the page, and its storage is filled anew.
  void hand_full_chunk() {
    Chunk& chunk = chunks_.front();
    hand_chunk_to_page(name_.data(), static_cast<double>(name_.size()), chunk.bytes.get(),
                       static_cast<double>(chunk.size));
    handed_ += chunk.size;
    chunk.size = 0;
  }

  // Visits the stored stretches of `length` bytes from `position`: where
  // each is held, its offset in the request, its length. Gives the count.
  template <typename File, typename Visit>
  static std::size_t walk(File& file, std::size_t position, std::size_t length, Visit visit) {
    std::size_t done = 0;
    std::size_t start = file.handed_;  // of the chunk in the file
    for (auto& chunk : file.chunks_) {
      if (done == length) break;
      const std::size_t at = position + done;
      if (at < start + chunk.size) {
        const std::size_t count = std::min(length - done, start + chunk.size - at);
        visit(chunk.bytes.get() + (at - start), done, count);
        done += count;
      }
      start += chunk.size;
    }
    return done;
  }

  std::optional<std::size_t> read_window(std::size_t position, char* destination,
                                         std::size_t length) {
    std::size_t done = 0;
    while (done < length && position + done < page_size_) {
      const std::size_t at = position + done;
      if (at < window_start_ || at >= window_start_ + window_size_) {
        const std::size_t wanted = std::min(WINDOW_SIZE, page_size_ - at);
        const double got = read_roster_from_page(static_cast<double>(at), window_.get(),
                                                 static_cast<double>(wanted));
        if (got < 0) return std::nullopt;
        window_start_ = at;
        window_size_ = static_cast<std::size_t>(got);
        // The roster is shorter than the page said: it ends here.
        if (window_size_ == 0) break;
      }
      const std::size_t count = std::min(length - done, window_start_ + window_size_ - at);
      std::memcpy(destination + done, window_.get() + (at - window_start_), count);
      done += count;
    }
    return done;
  }

  // The roster written to: from now on a file of this folder like the
  // others, holding what the page gave. A run never writes it.
  bool take_in_from_page() {
    from_page_ = false;
    size_ = 0;
    std::array<char, 4096> block{};
    for (std::size_t at = 0; at < page_size_;) {
      const std::optional<std::size_t> got = read_window(at, block.data(), block.size());
      if (!got || *got == 0 || append(block.data(), *got) < *got) return false;
      at += *got;
    }
    return true;
  }

  std::string name_;
  // Stores bytes after the end; gives how many before memory ran out.
  std::size_t append(const char* bytes, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
      if (!whole_ && !chunks_.empty() && chunks_.back().size == CHUNK_SIZE) hand_full_chunk();
      if (chunks_.empty() || chunks_.back().size == chunks_.back().capacity) {
        Chunk chunk{std::unique_ptr<char[]>(new (std::nothrow) char[CHUNK_SIZE]), 0, CHUNK_SIZE};
        if (chunk.bytes == nullptr) break;
        chunks_.push_back(std::move(chunk));
      }
      Chunk& last = chunks_.back();
      const std::size_t count = std::min(length - done, last.capacity - last.size);
      std::memcpy(last.bytes.get() + last.size, bytes + done, count);
      last.size += count;
      size_ += count;
      done += count;
    }
    return done;
  }

  std::uint64_t index_;
  std::vector<Chunk> chunks_;
  std::size_t size_ = 0;
  std::size_t handed_ = 0;  // bytes from the start that the page has
  bool whole_ = false;      // the roster, which stays here whole
  // The roster the page holds, and the window of it last read.
  bool from_page_ = false;
  std::unique_ptr<char[]> window_;
  std::size_t page_size_ = 0;
  std::size_t window_start_ = 0;
  std::size_t window_size_ = 0;
};

struct OpenFile {
  MemoryFile* file = nullptr;  // null once closed
  Access access = Access::ReadOnly;
  std::size_t position = 0;
};

class WebEnv final : public Env {
 public:
  bool prepare_roster(std::size_t size) {
    files_.clear();
    open_.clear();
    output_.clear();
    errors_.clear();
    stored_ = 0;
    next_progress_ = PROGRESS_STEP;
    return add_file(full_name(PAGE_ROSTER_NAME)).read_from_page(size);
  }

  void limit_storage(std::size_t bytes) { limit_ = bytes; }

  std::vector<Piece> file_pieces(std::string_view name) const {
    const auto found = files_.find(full_name(name));
    return found == files_.end() ? std::vector<Piece>{} : found->second.pieces();
  }

  std::vector<Piece> output_pieces() const { return output_.pieces(); }

  std::string resolve_name(std::string_view name) override { return full_name(name); }

  Opened open_existing(const std::string& name, Access access) override {
    if (!in_directory(name)) return Opened{FileHandle{}, refused(Refusal::PathNotFound, ONE_FOLDER)};
    const auto found = files_.find(name);
    if (found == files_.end()) return Opened{FileHandle{}, refused(Refusal::FileNotFound, NO_FILE)};
    open_.push_back(OpenFile{&found->second, access, 0});
    return Opened{FileHandle{static_cast<std::intptr_t>(open_.size() - 1)}, Refusal::None,
                  FileKind::Regular, found->second.identity()};
  }

  Refusal create_empty(const std::string& name) override {
    if (!in_directory(name)) return refused(Refusal::PathNotFound, ONE_FOLDER);
    if (files_.find(name) == files_.end()) add_file(name);
    return Refusal::None;
  }

  Transferred read_at(FileHandle file, std::int64_t position, char* destination,
                      std::size_t length) override {
    OpenFile* open = find(file);
    if (open == nullptr) return Transferred{0, refused(Refusal::Other, NOT_OPEN)};
    if (position < 0) return Transferred{0, refused(Refusal::BadPosition, BEFORE_THE_START)};
    if (open->access == Access::WriteOnly) {
      return Transferred{0, refused(Refusal::Other, NOT_OPEN_FOR_THAT)};
    }
    const auto at = static_cast<std::size_t>(position);
    if (at >= open->file->size()) return Transferred{0, Refusal::None};
    const std::optional<std::size_t> got = open->file->read(at, destination, length);
    if (!got) return Transferred{0, refused(Refusal::DeviceIo, UNREADABLE)};
    tell_progress(position + static_cast<std::int64_t>(*got));
    return Transferred{*got, Refusal::None};
  }

  Transferred write(FileHandle file, const char* bytes, std::size_t length) override {
    OpenFile* open = find(file);
    if (open == nullptr) return Transferred{0, refused(Refusal::Other, NOT_OPEN)};
    if (open->access == Access::ReadOnly) {
      return Transferred{0, refused(Refusal::Other, NOT_OPEN_FOR_THAT)};
    }
    const std::size_t before = open->file->size();
    // Bytes 0 up to a position past the end take room too.
    const std::size_t gap = open->position > before ? open->position - before : 0;
    const std::size_t room = limit_ - std::min(limit_, stored_ + gap);
    const std::size_t stored = open->file->write(open->position, bytes, std::min(length, room));
    stored_ += open->file->size() - before;
    open->position += stored;
    // Like a disk: what fits is stored, and a write that stores nothing is refused.
    if (stored == 0 && length != 0) return Transferred{0, refused(Refusal::DiskFull, NO_ROOM)};
    return Transferred{stored, Refusal::None};
  }

  Refusal truncate(FileHandle file) override {
    OpenFile* open = find(file);
    if (open == nullptr) return refused(Refusal::Other, NOT_OPEN);
    if (open->access == Access::ReadOnly) return refused(Refusal::Other, NOT_OPEN_FOR_THAT);
    stored_ -= std::min(stored_, open->file->size());
    open->file->clear();
    return Refusal::None;
  }

  Refusal close(FileHandle file) override {
    OpenFile* open = find(file);
    if (open == nullptr) return refused(Refusal::Other, NOT_OPEN);
    open->file = nullptr;
    return Refusal::None;
  }

  Transferred write_standard_output(const char* bytes, std::size_t length) override {
    return append_to_stream(output_, bytes, length);
  }

  // Kept like standard output; nothing of a run in the page writes there.
  Transferred write_standard_error(const char* bytes, std::size_t length) override {
    return append_to_stream(errors_, bytes, length);
  }

  bool standard_output_is_terminal() override { return false; }
  bool standard_input_is_terminal() override { return false; }

  std::string_view refusal_reason() override { return reason_; }

  // The page takes its memory from the browser, which has no limit for the
  // user to raise.
  SystemConventions conventions() override {
    SystemConventions conventions;
    conventions.memory_advice = "close other tabs and programs";
    return conventions;
  }

 private:
  // The page's own words for a refusal it makes, as a system's would be.
  Refusal refused(Refusal refusal, std::string_view words) {
    reason_ = words;
    return refusal;
  }

  static std::string full_name(std::string_view name) {
    if (!name.empty() && name.front() == '/') return std::string(name);
    return std::string(DIRECTORY) + std::string(name);
  }

  // The directory holds files only: a name below it names nothing there.
  static bool in_directory(const std::string& name) {
    return name.size() > DIRECTORY.size() && name.compare(0, DIRECTORY.size(), DIRECTORY) == 0 &&
           name.find('/', DIRECTORY.size()) == std::string::npos;
  }

  // A stream takes all it is given, until memory runs out.
  static Transferred append_to_stream(MemoryFile& stream, const char* bytes, std::size_t length) {
    const std::size_t stored = stream.write(stream.size(), bytes, length);
    return Transferred{stored, stored == length ? Refusal::None : Refusal::DiskFull};
  }

  MemoryFile& add_file(const std::string& name) {
    return files_.try_emplace(name, name.substr(DIRECTORY.size()), ++files_made_).first->second;
  }

  OpenFile* find(FileHandle file) {
    if (file.value < 0 || static_cast<std::size_t>(file.value) >= open_.size()) return nullptr;
    OpenFile& open = open_[static_cast<std::size_t>(file.value)];
    return open.file == nullptr ? nullptr : &open;
  }

  void tell_progress(std::int64_t position) {
    if (position < next_progress_) return;
    report_roster_read(static_cast<double>(position));
    next_progress_ = position + PROGRESS_STEP;
  }

  std::map<std::string, MemoryFile> files_;
  std::vector<OpenFile> open_;
  MemoryFile output_{std::string(PAGE_STANDARD_OUTPUT)};
  MemoryFile errors_{std::string(PAGE_STANDARD_ERROR)};
  std::uint64_t files_made_ = 0;
  std::size_t limit_ = std::numeric_limits<std::size_t>::max();
  std::size_t stored_ = 0;
  std::int64_t next_progress_ = PROGRESS_STEP;
  std::string_view reason_;
};

WebEnv& web_env() {
  static WebEnv env;
  return env;
}

}  // namespace

// Memory is the page's only medium; nothing of the system's own errors
// reaches this layer.
Refusal sort_system_error(int, Operation) { return Refusal::Other; }

Env& system_env() { return web_env(); }

bool prepare_page_roster(std::size_t size) { return web_env().prepare_roster(size); }
void limit_page_storage(std::size_t bytes) { web_env().limit_storage(bytes); }
std::vector<Piece> page_file_pieces(std::string_view name) { return web_env().file_pieces(name); }
std::vector<Piece> page_output_pieces() { return web_env().output_pieces(); }

}  // namespace musters::platform
