// The contract of the file services (support/env_contract.h) played on the
// web page's system, built natively here: its files in memory, in one
// folder, with no links, FIFOs, permission bits or holds. A case it has what
// it needs for must give the same transcript as on the real system.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/platform_web.h"
#include "support/env_contract.h"

// What the page's script hears of the reading; nothing listens here.
void report_roster_read(double /*position*/) {}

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
    std::string bytes;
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

}  // namespace
}  // namespace musters
