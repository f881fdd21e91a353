// An in-memory system for in-process runs: a tree of directories, files,
// symbolic links, hard links and FIFOs walked as the real system walks it,
// standard output captured, and any call of the file services can be made to
// fail or to store fewer bytes than asked. A file held through one handle
// (hold_file) is refused to the holds of every other handle, as between two
// runs; the system's words for a refusal are the refusal's own name.
//
//   FakeEnv env;                                   // current directory /roster/
//   env.put_file("soldier.dat", bytes);
//   env.add_symlink("soldier.txt", "soldier.dat");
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
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "support/refusal_name.h"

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
  // Makes the directory and every missing ancestor.
  void add_directory(const std::string& path);

  // Names relative to the current directory, or full names from '/'. Links
  // are followed, as a program writing the name would follow them; a missing
  // directory part is made.
  void put_file(std::string_view name, std::string bytes, bool read_only = false);
  void set_read_only(std::string_view name, bool read_only = true);
  // A symbolic link holding `target`, which is read from the link's own
  // directory unless it starts with '/'; it need not exist.
  void add_symlink(std::string_view name, std::string target);
  // A second name for what `existing` names (a link itself, not its target).
  void add_hard_link(std::string_view existing, std::string_view name);
  // A FIFO that nobody reads.
  void add_fifo(std::string_view name);
  // Moves the entry `from` (a link itself, not its target) to `to`, in place
  // of whatever `to` named, as rename() does.
  void rename(std::string_view from, std::string_view to);
  // Whether the name, links followed, is an ordinary file.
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

  // Called as each call of the file services begins, before it is looked
  // at: what another program does between two calls.
  std::function<void(const Call&)> before_call;

  // Call counts, overall or on one file (name as for put_file).
  int calls(Operation operation) const;
  int calls(Operation operation, std::string_view name) const;
  const std::vector<Call>& call_log() const { return log_; }
  // Handles opened and not yet closed.
  std::size_t open_handles() const { return handles_.size(); }

  // Standard streams.
  std::string standard_output;
  std::string standard_error;
  std::optional<Refusal> standard_output_refusal;  // every write of it refused
  bool output_is_terminal = false;
  bool input_is_terminal = false;
  // Those of POSIX unless a test plays another system's.
  platform::SystemConventions system_conventions;

  // platform::Env
  std::string resolve_name(std::string_view name) override;
  platform::Opened open_existing(const std::string& name, Access access) override;
  std::optional<platform::FileIdentity> identity_of(const std::string& name) override;
  Refusal create_empty(const std::string& name) override;
  platform::Transferred read_at(platform::FileHandle file, std::int64_t position, char* destination,
                                std::size_t length) override;
  platform::Transferred write(platform::FileHandle file, const char* bytes,
                              std::size_t length) override;
  Refusal truncate(platform::FileHandle file) override;
  Refusal close(platform::FileHandle file) override;
  Refusal hold_file(platform::FileHandle file) override;
  std::string_view refusal_reason() override { return reason_; }
  platform::Transferred write_standard_output(const char* bytes, std::size_t length) override;
  platform::Transferred write_standard_error(const char* bytes, std::size_t length) override;
  bool standard_output_is_terminal() override { return output_is_terminal; }
  bool standard_input_is_terminal() override { return input_is_terminal; }
  platform::SystemConventions conventions() override { return system_conventions; }

 private:
  enum class NodeType : std::uint8_t { File, Directory, Link, Fifo };
  // What a name leads to; hard links share one.
  struct Node {
    NodeType type = NodeType::File;
    std::string bytes;  // File
    bool read_only = false;
    std::string target;  // Link
  };
  struct Handle {
    std::string name;  // as the open was called, for the call log
    std::uint64_t node;
    Access access;
    std::size_t offset = 0;  // where the next write goes, as a descriptor's offset
    bool held = false;
  };
  // Where a walk of a name ended. `path` is the entry reached, links
  // followed; when the last part is missing it is where a file would be made.
  enum class Miss : std::uint8_t { None, Last, DirectoryPart, NotDirectory, Loop };
  struct Found {
    std::string path;
    Miss miss = Miss::None;
  };

  std::string full_name(std::string_view name) const;
  Found find(const std::string& name, bool follow_last) const;
  Node* node_at(const std::string& name);
  const Node* node_at(const std::string& name) const;
  // How the real system sorts a name that is missing somewhere.
  Refusal missing(const std::string& name) const;
  void add_node(const std::string& name, Node node);
  // Records the call and gives the fault that applies to it, if any.
  const Fault* enter(Call call);
  static Call on(const Handle* open, Operation operation, std::size_t length = 0,
                 std::int64_t position = 0);
  Handle* handle(platform::FileHandle file);
  // Every refusal goes out through here, so that its words can be asked.
  Refusal noted(Refusal refusal);
  platform::Opened noted(platform::Opened opened);
  platform::Transferred noted(platform::Transferred transferred);
  platform::Opened open_unnoted(const std::string& name, Access access);
  Refusal create_unnoted(const std::string& name);
  platform::Transferred read_unnoted(platform::FileHandle file, std::int64_t position,
                                     char* destination, std::size_t length);
  platform::Transferred write_unnoted(platform::FileHandle file, const char* bytes,
                                      std::size_t length);
  Refusal truncate_unnoted(platform::FileHandle file);
  Refusal close_unnoted(platform::FileHandle file);

  std::string current_directory_;
  // Full names without a trailing '/', the root as "/".
  std::map<std::string, std::uint64_t> entries_;
  std::map<std::uint64_t, Node> nodes_;
  std::uint64_t next_node_ = 1;
  std::map<std::intptr_t, Handle> handles_;
  std::intptr_t next_handle_ = 3;
  std::vector<Fault> faults_;
  std::vector<Call> log_;
  std::string reason_;
};

}  // namespace musters::testing

#endif  // MUSTERS_TESTS_SUPPORT_FAKE_ENV_H_
