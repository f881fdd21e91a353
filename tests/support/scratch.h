// Test support: scratch directories, whole files, and running the real
// binary (or any command) with its standard output captured.
#ifndef MUSTERS_TESTS_SUPPORT_SCRATCH_H_
#define MUSTERS_TESTS_SUPPORT_SCRATCH_H_

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace musters::testing {

// Path of the musters executable under test.
std::string musters_binary();

// The repository's top directory, found from this file's place in it.
std::filesystem::path source_root();

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::optional<std::string> read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);

struct RunResult {
  int exit_status = -1;  // 128 + signal number when killed by a signal
  std::string standard_output;
  std::string standard_error;
};

// Runs `argv` in `directory` with standard input from /dev/null (or from
// `input`), capturing both output streams.
RunResult run_process(const std::vector<std::string>& argv, const std::string& directory,
                      const std::string& input = {});

// A process started in the background in `directory`, in a process group of
// its own, its standard input empty and its two output streams on pipes of
// ours. Nothing is read from them until finish(): a process that writes more
// than a pipe holds waits there, in the middle of its work, until then. The
// group is killed when the object goes.
class StartedProcess {
 public:
  StartedProcess(const std::vector<std::string>& argv, const std::string& directory);
  ~StartedProcess();
  StartedProcess(const StartedProcess&) = delete;
  StartedProcess& operator=(const StartedProcess&) = delete;

  // Whether it has written something to standard output within `seconds`.
  bool wrote_output(int seconds);
  // Whether it has ended, without waiting.
  bool ended();
  // Its process id; 0 once it has ended.
  int pid() const { return pid_; }
  // Sends `signal` to its whole group and waits for it to end.
  void kill_group(int signal);
  // Reads both streams to their end and waits for the exit; after `seconds`
  // the group is killed and the status is TIMED_OUT.
  RunResult finish(int seconds = 60);

  static constexpr int TIMED_OUT = 124;

 private:
  int pid_ = 0;
  int out_ = -1;
  int err_ = -1;
  RunResult result_;
};

// musters itself, run in `directory`, optionally behind a wrapper command
// (strace, setpriv, prlimit and the like) that goes in front of it.
RunResult run_musters(const std::string& directory, const std::vector<std::string>& wrapper = {});

// Bounds for a run that might misbehave: it is killed after `seconds`, and
// no file it writes can grow past `max_file_bytes`, so a run that reads its
// own output back cannot fill the disk.
struct RunBounds {
  int seconds = 30;
  long max_file_bytes = 4L << 20;
};

// musters with the given arguments, run in `directory` within the bounds.
RunResult run_musters_bounded(const std::string& directory,
                              const std::vector<std::string>& arguments = {}, RunBounds bounds = {});

// Runs a shell command line; returns its exit status.
int shell(const std::string& command_line);

}  // namespace musters::testing

#endif  // MUSTERS_TESTS_SUPPORT_SCRATCH_H_
