// The contract of the file services (support/env_contract.h) played on the
// web page's system, built natively here: its files in memory, in one
// folder, with no links, FIFOs, permission bits or holds. A case it has what
// it needs for must give the same transcript as on the real system.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/platform_web.h"
#include "support/env_contract.h"

// What the page's script hears of the reading; nothing listens here.
void report_roster_read(double /*position*/) {}

namespace {
// The chunks a file hands to the page as it fills, kept as the page keeps them.
std::map<std::string, std::string, std::less<>>& handed() {
  static std::map<std::string, std::string, std::less<>> files;
  return files;
}
}  // namespace

namespace {
// The roster the page holds: its bytes, whether the browser can read them,
// and how many times it was asked to.
struct PageRoster {
  std::string bytes;
  bool readable = true;
  int reads = 0;
};
PageRoster& page_roster() {
  static PageRoster roster;
  return roster;
}
}  // namespace

double read_roster_from_page(double position, char* destination, double length) {
  PageRoster& roster = page_roster();
  if (!roster.readable) return -1;
  ++roster.reads;
  const std::size_t at = std::min(static_cast<std::size_t>(position), roster.bytes.size());
  const std::size_t count = std::min(static_cast<std::size_t>(length), roster.bytes.size() - at);
  std::copy_n(roster.bytes.data() + at, count, destination);
  return static_cast<double>(count);
}

void hand_chunk_to_page(const char* name, double name_size, const char* bytes, double size) {
  handed()[std::string(name, static_cast<std::size_t>(name_size))].append(
      bytes, static_cast<std::size_t>(size));
}
void tell_page_emptied(const char* name, double name_size) {
  handed().erase(std::string(name, static_cast<std::size_t>(name_size)));
}

namespace musters {
namespace {

using platform::Access;
using platform::Opened;
using platform::Refusal;
using testing::Feature;

class WebWorld final : public testing::World {
 public:
  // The page's directory emptied, as before every run, and without a limit.
  WebWorld() {
    page_roster() = {};
    platform::prepare_page_roster(0);
    platform::limit_page_storage(std::numeric_limits<std::size_t>::max());
  }
  platform::Env& env() override { return platform::system_env(); }
  std::string root() const override { return "/"; }
  bool has(Feature /*feature*/) const override { return false; }
  // Made through the page's own file services, as a run makes its outputs.
  void put_file(const std::string& name, const std::string& bytes, bool /*read_only*/) override {
    platform::Env& files = env();
    ASSERT_EQ(files.create_empty(root() + name), Refusal::None) << name;
    const Opened opened = files.open_existing(root() + name, Access::WriteOnly);
    ASSERT_EQ(opened.refusal, Refusal::None) << name;
    files.truncate(opened.handle);
    EXPECT_EQ(files.write(opened.handle, bytes.data(), bytes.size()).count, bytes.size()) << name;
    files.close(opened.handle);
  }
  void make_directory(const std::string& name) override { ADD_FAILURE() << "no folder " << name; }
  void symlink(const std::string& name, const std::string&) override {
    ADD_FAILURE() << "no link " << name;
  }
  void hard_link(const std::string&, const std::string& name) override {
    ADD_FAILURE() << "no link " << name;
  }
  void fifo(const std::string& name) override { ADD_FAILURE() << "no FIFO " << name; }
  std::optional<std::string> contents(const std::string& name) override {
    const Opened opened = env().open_existing(root() + name, Access::ReadOnly);
    if (opened.refusal != Refusal::None) return std::nullopt;
    env().close(opened.handle);
    // What the page has of it, then what the folder still holds.
    const auto taken = handed().find(name);
    std::string bytes = taken == handed().end() ? std::string() : taken->second;
    for (const platform::Piece& piece : platform::page_file_pieces(name)) {
      bytes.append(piece.bytes, piece.size);
    }
    return bytes;
  }
  std::optional<std::string> unprivileged(const std::function<std::string()>& steps) override {
    return steps();
  }
};

TEST(EnvContract, WebPage) {
  testing::expect_every_contract_case([] { return std::make_unique<WebWorld>(); });
}

// A file written goes to the page a full chunk at a time; the folder keeps
// only the chunk being filled, and a file emptied is emptied for the page too.
TEST(WebPageFiles, AreHandedToThePageAsEachChunkFills) {
  WebWorld world;
  platform::Env& env = world.env();
  std::string bytes(5 * 512 * 1024 + 7, '\0');  // two chunks and a half, and a few bytes
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  ASSERT_EQ(env.create_empty("/soldier.txt"), Refusal::None);
  const Opened opened = env.open_existing("/soldier.txt", Access::WriteOnly);
  ASSERT_EQ(opened.refusal, Refusal::None);
  for (std::size_t at = 0; at < bytes.size(); at += 512) {
    const std::size_t length = std::min<std::size_t>(512, bytes.size() - at);
    ASSERT_EQ(env.write(opened.handle, bytes.data() + at, length).count, length);
  }
  EXPECT_EQ(handed()["soldier.txt"], bytes.substr(0, 2 << 20));
  std::size_t held = 0;
  for (const platform::Piece& piece : platform::page_file_pieces("soldier.txt")) held += piece.size;
  EXPECT_EQ(held, bytes.size() - (2 << 20));
  EXPECT_EQ(world.contents("soldier.txt"), bytes);
  EXPECT_EQ(env.truncate(opened.handle), Refusal::None);
  EXPECT_EQ(handed().count("soldier.txt"), 0U);
  EXPECT_EQ(world.contents("soldier.txt"), "");
  env.close(opened.handle);
}

// The roster the user chose stays in the page: the run reads it a window
// of 1 MiB at a time, record by record as a run does, across the windows'
// edges and back.
TEST(WebPageRoster, IsReadFromThePageAWindowAtATime) {
  WebWorld world;
  std::string bytes(5 * 512 * 1024 + 30, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 % 253);
  page_roster().bytes = bytes;
  ASSERT_TRUE(platform::prepare_page_roster(bytes.size()));
  platform::Env& env = world.env();
  const Opened opened = env.open_existing("/soldier.dat", Access::ReadWrite);
  ASSERT_EQ(opened.refusal, Refusal::None);
  std::string read;
  std::array<char, 68> record{};
  for (std::size_t at = 0;; at += record.size()) {
    const platform::Transferred got =
        env.read_at(opened.handle, static_cast<std::int64_t>(at), record.data(), record.size());
    ASSERT_EQ(got.refusal, Refusal::None);
    read.append(record.data(), got.count);
    if (got.count < record.size()) break;
  }
  EXPECT_EQ(read, bytes);
  EXPECT_EQ(page_roster().reads, 3);
  // Back before the window in hand.
  const platform::Transferred again = env.read_at(opened.handle, 1000, record.data(), record.size());
  ASSERT_EQ(again.count, record.size());
  EXPECT_EQ(std::string(record.data(), record.size()), bytes.substr(1000, record.size()));
  env.close(opened.handle);
}

TEST(WebPageRoster, ThatThePageCannotReadIsADeviceError) {
  WebWorld world;
  page_roster().bytes = std::string(1000, 'x');
  page_roster().readable = false;
  ASSERT_TRUE(platform::prepare_page_roster(1000));
  platform::Env& env = world.env();
  const Opened opened = env.open_existing("/soldier.dat", Access::ReadOnly);
  ASSERT_EQ(opened.refusal, Refusal::None);
  std::array<char, 68> record{};
  EXPECT_EQ(env.read_at(opened.handle, 0, record.data(), record.size()).refusal, Refusal::DeviceIo);
  EXPECT_NE(env.refusal_reason().find("cannot read the file chosen"), std::string_view::npos);
  env.close(opened.handle);
}

// A run never writes the roster; a file of the folder written to holds
// what it held, as on a disk.
TEST(WebPageRoster, WrittenToItKeepsWhatThePageGave) {
  WebWorld world;
  const std::string bytes(3 << 20, 'r');
  page_roster().bytes = bytes;
  ASSERT_TRUE(platform::prepare_page_roster(bytes.size()));
  platform::Env& env = world.env();
  const Opened opened = env.open_existing("/soldier.dat", Access::ReadWrite);
  ASSERT_EQ(opened.refusal, Refusal::None);
  ASSERT_EQ(env.write(opened.handle, "new", 3).count, 3U);
  EXPECT_EQ(world.contents("soldier.dat"), "new" + bytes.substr(3));
  EXPECT_EQ(env.truncate(opened.handle), Refusal::None);
  EXPECT_EQ(world.contents("soldier.dat"), "");
  env.close(opened.handle);
}

// A page's user has no limit on memory to raise: no command line, no ulimit.
TEST(WebPageConventions, TheAdviceForMemoryIsThePages) {
  const std::string_view advice = platform::system_env().conventions().memory_advice;
  EXPECT_FALSE(advice.empty());
  EXPECT_EQ(advice.find("ulimit"), std::string_view::npos) << advice;
}

}  // namespace
}  // namespace musters
