// The contract of the file services (support/env_contract.h) played on the
// in-memory system and on the real one in a scratch directory: every case
// must give the same transcript on both, so that a test run on FakeEnv
// proves what it would prove on disk.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/platform.h"
#include "support/env_contract.h"
#include "support/fake_env.h"
#include "support/scratch.h"

namespace musters {
namespace {

using platform::Access;
using platform::Opened;
using platform::Refusal;
using testing::World;

class FakeWorld final : public World {
 public:
  platform::Env& env() override { return env_; }
  std::string root() const override { return env_.current_directory(); }
  void put_file(const std::string& name, const std::string& bytes, bool read_only) override {
    env_.put_file(name, bytes, read_only);
  }
  void make_directory(const std::string& name) override { env_.add_directory(root() + name); }
  void symlink(const std::string& name, const std::string& target) override {
    env_.add_symlink(name, target);
  }
  void hard_link(const std::string& existing, const std::string& name) override {
    env_.add_hard_link(existing, name);
  }
  void fifo(const std::string& name) override { env_.add_fifo(name); }
  std::optional<std::string> contents(const std::string& name) override {
    if (!env_.has_file(name)) return std::nullopt;
    return env_.file(name);
  }
  std::optional<std::string> unprivileged(const std::function<std::string()>& steps) override {
    return steps();
  }

 private:
  testing::FakeEnv env_;
};

constexpr uid_t UNPRIVILEGED_ID = 65534;
constexpr int CANNOT_DROP_PRIVILEGES = 3;

class RealWorld final : public World {
 public:
  RealWorld() : root_(std::filesystem::canonical(dir_.path()).string() + "/") {}
  platform::Env& env() override { return platform::system_env(); }
  std::string root() const override { return root_; }
  void put_file(const std::string& name, const std::string& bytes, bool read_only) override {
    testing::write_file(root_ + name, bytes);
    if (read_only) ::chmod((root_ + name).c_str(), 0444);
  }
  void make_directory(const std::string& name) override {
    std::filesystem::create_directories(root_ + name);
  }
  void symlink(const std::string& name, const std::string& target) override {
    ASSERT_EQ(::symlink(target.c_str(), (root_ + name).c_str()), 0) << name;
  }
  void hard_link(const std::string& existing, const std::string& name) override {
    ASSERT_EQ(::link((root_ + existing).c_str(), (root_ + name).c_str()), 0) << name;
  }
  void fifo(const std::string& name) override {
    ASSERT_EQ(::mkfifo((root_ + name).c_str(), 0666), 0) << name;
  }
  std::optional<std::string> contents(const std::string& name) override {
    std::error_code error;
    if (!std::filesystem::is_regular_file(root_ + name, error)) return std::nullopt;
    return testing::read_file(root_ + name);
  }
  // Root ignores permission bits, so a root test process plays the steps in
  // a child that has become the unprivileged user.
  std::optional<std::string> unprivileged(const std::function<std::string()>& steps) override {
    if (::geteuid() != 0) return steps();
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipe_ends[0]);
      if (::setgroups(0, nullptr) != 0 || ::setgid(UNPRIVILEGED_ID) != 0 ||
          ::setuid(UNPRIVILEGED_ID) != 0) {
        ::_exit(CANNOT_DROP_PRIVILEGES);
      }
      const std::string transcript = steps();
      const bool sent = ::write(pipe_ends[1], transcript.data(), transcript.size()) ==
                        static_cast<ssize_t>(transcript.size());
      ::_exit(sent ? 0 : 4);
    }
    ::close(pipe_ends[1]);
    std::string transcript;
    char chunk[4096];
    for (ssize_t got = ::read(pipe_ends[0], chunk, sizeof chunk); got > 0;
         got = ::read(pipe_ends[0], chunk, sizeof chunk)) {
      transcript.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == CANNOT_DROP_PRIVILEGES) return std::nullopt;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the unprivileged steps failed";
    return transcript;
  }

 private:
  testing::ScratchDir dir_;
  std::string root_;
};

template <typename W>
class EnvContract : public ::testing::Test {};

using Worlds = ::testing::Types<FakeWorld, RealWorld>;
class WorldNames {
 public:
  template <typename W>
  static std::string GetName(int) {
    return std::is_same_v<W, FakeWorld> ? "InMemory" : "RealSystem";
  }
};
TYPED_TEST_SUITE(EnvContract, Worlds, WorldNames);

TYPED_TEST(EnvContract, EveryCaseGivesItsTranscript) {
  testing::expect_every_contract_case([] { return std::make_unique<TypeParam>(); });
}

// The system's own words come with each refusal, for the line that says
// what failed: the text of the error code the refusal was sorted from.
TEST(RealSystem, ARefusalComesWithTheSystemsWords) {
  platform::Env& env = platform::system_env();
  testing::ScratchDir dir;
  testing::write_file(dir.file("out"), "kept");
  const std::string missing = dir.file("gone");

  EXPECT_EQ(env.open_existing(missing, Access::ReadOnly).refusal, Refusal::FileNotFound);
  EXPECT_EQ(env.refusal_reason(), std::strerror(ENOENT));
  EXPECT_EQ(env.create_empty(dir.file("nowhere/file")), Refusal::PathNotFound);
  EXPECT_EQ(env.refusal_reason(), std::strerror(ENOENT));

  const Opened first = env.open_existing(dir.file("out"), Access::WriteOnly);
  const Opened second = env.open_existing(dir.file("out"), Access::WriteOnly);
  ASSERT_EQ(env.hold_file(first.handle), Refusal::None);
  EXPECT_EQ(env.hold_file(second.handle), Refusal::LockViolation);
  EXPECT_EQ(env.refusal_reason(), std::strerror(EWOULDBLOCK));
  env.close(first.handle);
  env.close(second.handle);
}

// Whether the terminal shows UTF-8 is the locale's to say. A locale the
// system has no data for (en_US.UTF-8 where only C.UTF-8 is installed, as
// in many containers) is read by its name, the variables taken in the C
// library's order; without that, byte 0x82 of a name would show as "?", not
// as its glyph.
TEST(RealSystem, ALocaleWithoutItsDataIsReadByItsName) {
  // No system has the data of this language and country.
  const std::string missing = "xx_XX";
  ASSERT_EQ(std::setlocale(LC_CTYPE, (missing + ".UTF-8").c_str()), nullptr);
  struct Case {
    const char* what;
    std::optional<std::string> lc_all, lc_ctype, lang;
    bool utf8;
  };
  const Case cases[] = {
      {"LANG", {}, {}, missing + ".UTF-8", true},
      {"LC_CTYPE", {}, missing + ".utf8", {}, true},
      {"LC_ALL", missing + ".UTF-8", {}, {}, true},
      {"LC_ALL before the others", missing + ".ISO-8859-1", missing + ".UTF-8", missing + ".UTF-8",
       false},
      {"LC_CTYPE before LANG", {}, missing + ".ISO-8859-1", missing + ".UTF-8", false},
      {"an empty LC_ALL is no setting", "", {}, missing + ".UTF-8", true},
      {"a name without its character set", {}, {}, missing, false},
  };
  const char* const names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::optional<std::string> saved[3];
  for (std::size_t i = 0; i < 3; ++i) {
    if (const char* value = std::getenv(names[i])) saved[i] = value;
  }
  const auto set = [&names](std::size_t i, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(names[i], value->c_str(), 1);
    } else {
      ::unsetenv(names[i]);
    }
  };
  for (const Case& c : cases) {
    set(0, c.lc_all);
    set(1, c.lc_ctype);
    set(2, c.lang);
    EXPECT_EQ(platform::system_env().terminal_abilities().utf8_glyphs, c.utf8) << c.what;
  }
  for (std::size_t i = 0; i < 3; ++i) set(i, saved[i]);
}

}  // namespace
}  // namespace musters
