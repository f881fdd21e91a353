// What the file services promise, as cases played on a system with files
// (a World), each giving a transcript of its calls that must be the same on
// every system: the in-memory one of the unit tests, the real one, the web
// page's. Only the standard library, GoogleTest and platform.h.
#ifndef MUSTERS_TESTS_SUPPORT_ENV_CONTRACT_H_
#define MUSTERS_TESTS_SUPPORT_ENV_CONTRACT_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace musters::testing {

// What some systems have and others not; the cases that need it are played
// only where it is.
enum class Feature : std::uint8_t {
  Directories,  // below the working directory
  Links,        // symbolic and hard
  Fifos,
  PermissionBits,  // a file that an ordinary user may only read
  Holds,           // hold_file holds (a system without holds is no refusal)
};

// A system with files that a case can set up and look at from outside.
class World {
 public:
  World() = default;
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  World(World&&) = delete;
  World& operator=(World&&) = delete;
  virtual ~World() = default;
  // What the system has; a case that needs more is not part of its contract.
  virtual bool has(Feature /*feature*/) const { return true; }
  virtual platform::Env& env() = 0;
  // The full name of the working directory, ending in '/'.
  virtual std::string root() const = 0;
  virtual void put_file(const std::string& name, const std::string& bytes,
                        bool read_only = false) = 0;
  virtual void make_directory(const std::string& name) = 0;
  virtual void symlink(const std::string& name, const std::string& target) = 0;
  virtual void hard_link(const std::string& existing, const std::string& name) = 0;
  virtual void fifo(const std::string& name) = 0;
  // The bytes of an ordinary file, links followed.
  virtual std::optional<std::string> contents(const std::string& name) = 0;
  // Runs the steps as a user whom permission bits bind; nullopt when this
  // world cannot become one (root that cannot drop its privileges).
  virtual std::optional<std::string> unprivileged(const std::function<std::string()>& steps) = 0;
};

// Plays every case on a fresh world from `make_world` and expects its
// transcript. A case that needs permission bits and could not be played is
// named in a skip.
void expect_every_contract_case(const std::function<std::unique_ptr<World>()>& make_world);

}  // namespace musters::testing

#endif  // MUSTERS_TESTS_SUPPORT_ENV_CONTRACT_H_
