/*
 * Gives tests their files and child processes. Each child is started by spawn() with its three
 * streams on pipes. run_process() then feeds and reads it to the end in one call, while
 * StartedProcess keeps the pipe ends and the pid so that a test can watch or kill the child before
 * it calls finish(). Two marks carry the state: a descriptor of -1 is a closed stream, and a pid_
 * of 0 is a child already waited for. Streams are read to their end before the wait, because a
 * child stuck on a full pipe would not exit.
 */
#include "support/scratch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace musters::testing {

std::string musters_binary() {
  // The environment variable wins over the path compiled in, so one test build can be pointed at
  // another binary.
  if (const char* path = std::getenv("MUSTERS_BINARY")) return path;
  return MUSTERS_BINARY_PATH;
}

std::filesystem::path source_root() {
  // Three steps up from tests/support/scratch.cc: to support, to tests, to the top. Moving this
  // file to another depth changes the answer.
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "musters-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X's in place, so it needs the mutable buffer, and
  // `pattern` holds the real path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Other users (an unprivileged run) must be able to work in it.
  ::chmod(pattern.c_str(), 0777);
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The overload with an error code reports a failed removal there instead of throwing out of a
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  // An empty file yields an empty string, not nullopt: inserting no characters sets only the fail
  // state of `bytes`, which str() does not look at.
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool exists(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a symbolic link whose target is missing still counts as
  // existing.
  return ::lstat(path.c_str(), &info) == 0;
}

namespace {

// Setting -1 through the reference is what ends the loops of drain() and finish(), and it keeps a
// number the system may have handed out again from being closed twice.
void close_stream(int& fd) {
  ::close(fd);
  fd = -1;
}

// Writes what is left of `input`; the child's input ends with it.
void feed(int& in_fd, const std::string& input, std::size_t& fed) {
  const ssize_t put = ::write(in_fd, input.data() + fed, input.size() - fed);
  if (put > 0) fed += static_cast<std::size_t>(put);
  if (put < 0 || fed == input.size()) close_stream(in_fd);
}

// Appends what the stream holds to `target`; at its end the stream is closed.
void take(int& fd, std::string& target) {
  char chunk[65536];
  // One read for each call; the caller's loop comes back for the rest. 100000 bytes need at least
  // two reads before the one that returns 0 closes the stream.
  const ssize_t got = ::read(fd, chunk, sizeof chunk);
  if (got > 0) {
    target.append(chunk, static_cast<std::size_t>(got));
  } else {
    close_stream(fd);
  }
}

// Reads both output streams while feeding the input, so that the child never
// blocks on a full pipe. poll skips the streams already closed (fd -1).
void drain(int out_fd, int err_fd, const std::string& input, int in_fd, RunResult& result) {
  std::size_t fed = 0;
  if (input.empty() && in_fd >= 0) close_stream(in_fd);
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Any event counts, not just POLLIN: when the writer has gone and the pipe is empty, poll may
    // report only a hang-up, and the read must still happen to find the end.
    if (fds[0].revents != 0) take(out_fd, result.standard_output);
    if (fds[1].revents != 0) take(err_fd, result.standard_error);
    if (fds[2].revents != 0) feed(in_fd, input, fed);
  }
  // The child can close both outputs before it has taken all its input. Closing here lets it see
  // the end of input before the caller waits for it.
  if (in_fd >= 0) ::close(in_fd);
}

// A child started in `directory` with its three streams on pipes: the ends
// kept here are its input, output and error, each closed on exec.
struct Child {
  pid_t pid = 0;
  int in = -1;
  int out = -1;
  int err = -1;
};

Child spawn(const std::vector<std::string>& argv, const std::string& directory, bool own_group) {
  int out_pipe[2];
  int err_pipe[2];
  int in_pipe[2];
  // Close-on-exec keeps the child from inheriting the pipes' original descriptors. With a copy of
  // in_pipe[1] it would hold its own input open and never read to the end. The copies made by dup2
  // below do not carry the flag.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0 ||
      ::pipe2(in_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (own_group) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered like the child's pid, which is what lets kill_group()
    // address the group as -pid_.
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  // posix_spawnp takes the arguments as mutable strings.
  std::vector<std::string> owned = argv;
  std::vector<char*> args;
  args.reserve(owned.size() + 1);
  // The pointers lead into `owned`, which must stay unchanged until the spawn has returned.
  for (std::string& a : owned) args.push_back(a.data());
  args.push_back(nullptr);
  Child child;
  const int spawned =
      ::posix_spawnp(&child.pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // posix_spawnp returns the error number itself. By now the child's ends are closed here in
  // either case, since a write end left open in this process would keep the reader from ever
  // seeing the end.
  if (spawned != 0) {
    ::close(in_pipe[1]);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  child.in = in_pipe[1];
  child.out = out_pipe[0];
  child.err = err_pipe[0];
  return child;
}

int exit_status_of(int status) {
  // A child killed by SIGKILL (9) gives 128 + 9 = 137, as a shell would report it.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A child can be waited for once only, so the methods of StartedProcess set pid_ to 0 straight
// after.
int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return exit_status_of(status);
}

}  // namespace

RunResult run_process(const std::vector<std::string>& argv, const std::string& directory,
                      const std::string& input) {
  const Child child = spawn(argv, directory, false);
  RunResult result;
  drain(child.out, child.err, input, child.in, result);
  result.exit_status = wait_for(child.pid);
  return result;
}

StartedProcess::StartedProcess(const std::vector<std::string>& argv, const std::string& directory) {
  const Child child = spawn(argv, directory, true);
  pid_ = child.pid;
  out_ = child.out;
  err_ = child.err;
  // Nothing to read: its input ends at once.
  ::close(child.in);
}

StartedProcess::~StartedProcess() {
  if (pid_ > 0) kill_group(SIGKILL);
  if (out_ >= 0) ::close(out_);
  if (err_ >= 0) ::close(err_);
}

// Only polls and reads nothing, so the output stays in the pipe for finish().
bool StartedProcess::wrote_output(int seconds) {
  pollfd output{out_, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&output, 1, seconds * 1000);
    if (ready >= 0 || errno != EINTR) return ready > 0;
  }
}

bool StartedProcess::ended() {
  if (pid_ <= 0) return true;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
  // This wait collects the status for good, so it is kept in result_ for a later finish() to
  // return.
  result_.exit_status = exit_status_of(status);
  pid_ = 0;
  return true;
}

void StartedProcess::kill_group(int signal) {
  // After the wait the pid may belong to another process, so nothing is sent once pid_ is 0.
  if (pid_ <= 0) return;
  ::kill(-pid_, signal);
  result_.exit_status = wait_for(pid_);
  pid_ = 0;
}

RunResult StartedProcess::finish(int seconds) {
  // Past the deadline the whole group is ended; the streams then end too.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (out_ >= 0 || err_ >= 0) {
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Clamped at 0 because poll takes a negative timeout as waiting without end.
    const int ready = ::poll(fds, 2, static_cast<int>(std::max<long long>(0, left.count())));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      kill_group(SIGKILL);
      // Set after kill_group(), which has just stored 137 for the SIGKILL.
      result_.exit_status = TIMED_OUT;
    }
    // After a timeout revents is 0, yet what the killed group left in the pipes is still read.
    if (fds[0].revents != 0 || ready <= 0) take(out_, result_.standard_output);
    if (fds[1].revents != 0 || ready <= 0) take(err_, result_.standard_error);
  }
  if (pid_ > 0) {
    result_.exit_status = wait_for(pid_);
    pid_ = 0;
  }
  return result_;
}

RunResult run_musters(const std::string& directory, const std::vector<std::string>& wrapper) {
  std::vector<std::string> argv = wrapper;
  argv.push_back(musters_binary());
  return run_process(argv, directory);
}

RunResult run_musters_bounded(const std::string& directory, const std::vector<std::string>& arguments,
                              RunBounds bounds) {
  // With the default bounds this runs timeout -k 5 30 prlimit --fsize=4194304 -- and the binary: a
  // termination signal after 30 seconds, a kill 5 seconds later if that was not enough. timeout
  // itself exits with 124 when time runs out, the same number as TIMED_OUT.
  std::vector<std::string> argv = {"timeout", "-k",
                                   "5",       std::to_string(bounds.seconds),
                                   "prlimit", "--fsize=" + std::to_string(bounds.max_file_bytes),
                                   "--",      musters_binary()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_process(argv, directory);
}

int shell(const std::string& command_line) {
  const int status = std::system(command_line.c_str());
  // Unlike exit_status_of(), a shell ended by a signal gives -1 here, and so does a failure of
  // system() itself.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace musters::testing
