// An in-memory system for in-process runs: files are byte strings keyed by
// full name, standard output is captured, and any call of the file services
// can be made to fail or to store fewer bytes than asked.
//
//   FakeEnv env;                                   // current directory /roster/
//   env.put_file("soldier.dat", bytes);
//   env.fail_nth(Operation::Write, 2, Refusal::DiskFull);
//   run_musters(env);
//   env.file("soldier.txt"); env.standard_output; env.calls(Operation::Read);
//
// Only the standard library and platform.h, so the fuzz targets can link it
// without GoogleTest.
#ifndef MUSTERS_TESTS_SUPPORT_FAKE_ENV_H_
#define MUSTERS_TESTS_SUPPORT_FAKE_ENV_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace musters::testing {

using platform::Access;
using platform::Operation;
using platform::Refusal;

class FakeEnv : public platform::Env {
 public:
  // One call of the file services, in the order made: the full name, the
  // access asked by an open (or that of the handle used), and for a read or a
  // write the byte count asked and the position in the file.
  struct Call {
    Operation operation;
    std::string name;
    std::size_t length = 0;
    std::int64_t position = 0;
    Access access = Access::ReadOnly;
  };

  // What an injected fault matches: the operation, optionally one file, and
  // either every matching call (nth 0) or only the nth of them, counted from
  // 1 among the calls that match operation and name.
  struct Fault {
    Operation operation = Operation::Open;
    std::string name;  // as for put_file; empty matches every file
    int nth = 0;
    Refusal refusal = Refusal::Other;
    // Write only: instead of refusing, store this many bytes and report
    // success with that count.
    std::optional<std::size_t> stored;
  };

  explicit FakeEnv(std::string current_directory = "/roster/");

  // The directory names end in '/'; "/" and the current directory exist.
  const std::string& current_directory() const { return current_directory_; }
  void add_directory(const std::string& path);

  // Names relative to the current directory, or full names from '/'.
  void put_file(std::string_view name, std::string bytes, bool read_only = false);
  void set_read_only(std::string_view name, bool read_only = true);
  bool has_file(std::string_view name) const;
  // The bytes of a file; empty for a missing one (check has_file).
  std::string file(std::string_view name) const;

  // Fault injection.
  void inject(Fault fault);
  void fail_nth(Operation operation, int nth, Refusal refusal);
  void fail_every(Operation operation, std::string_view name, Refusal refusal);
  // The nth write (counted over all files) stores only `stored` bytes.
  void short_write(int nth, std::size_t stored);
  void clear_faults() { faults_.clear(); }

  // Call counts, overall or on one file (name as for put_file).
  int calls(Operation operation) const;
  int calls(Operation operation, std::string_view name) const;
  const std::vector<Call>& call_log() const { return log_; }
  // Handles opened and not yet closed.
  std::size_t open_handles() const { return handles_.size(); }

  // Standard streams.
  std::string standard_output;
  std::optional<Refusal> standard_output_refusal;  // every write of it refused
  bool output_is_terminal = false;
  bool input_is_terminal = false;

  // platform::Env
  std::string resolve_name(std::string_view name) override;
  platform::Opened open_existing(const std::string& name, Access access) override;
  Refusal create_empty(const std::string& name) override;
  platform::Transferred read_at(platform::FileHandle file, std::int64_t position, char* destination,
                                std::size_t length) override;
  platform::Transferred write(platform::FileHandle file, const char* bytes,
                              std::size_t length) override;
  Refusal truncate(platform::FileHandle file) override;
  Refusal close(platform::FileHandle file) override;
  platform::Transferred write_standard_output(const char* bytes, std::size_t length) override;
  bool standard_output_is_terminal() override { return output_is_terminal; }
  bool standard_input_is_terminal() override { return input_is_terminal; }

 private:
  struct File {
    std::string bytes;
    bool read_only = false;
  };
  struct Handle {
    std::string name;
    Access access;
    std::size_t offset = 0;  // where the next write goes, as a descriptor's offset
  };

  std::string full_name(std::string_view name) const;
  // Records the call and gives the fault that applies to it, if any.
  const Fault* enter(Call call);
  static Call on(const Handle* open, Operation operation, std::size_t length = 0,
                 std::int64_t position = 0);
  Handle* handle(platform::FileHandle file);

  std::string current_directory_;
  std::set<std::string> directories_;
  std::map<std::string, File> files_;
  std::map<std::intptr_t, Handle> handles_;
  std::intptr_t next_handle_ = 3;
  std::vector<Fault> faults_;
  std::vector<Call> log_;
};

}  // namespace musters::testing

#endif  // MUSTERS_TESTS_SUPPORT_FAKE_ENV_H_
