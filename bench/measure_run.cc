// Runs one program and reports what it cost: wall time, CPU time and peak
// resident memory of that process alone.
//
//   musters_measure DIRECTORY STDOUT_FILE PROGRAM [ARGUMENT...]
//
// prints "wall_ns user_us system_us peak_rss_kib exit_status". PROGRAM starts
// in DIRECTORY with standard input from /dev/null and standard output
// replacing STDOUT_FILE.
//
// Linked statically and kept tiny on purpose: the kernel carries the memory
// peak of the spawning process into the child's figure at exec, so a large
// parent (a Python script) would hide the child's own peak.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace {

std::int64_t now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

std::int64_t microseconds(const timeval& t) { return std::int64_t{t.tv_sec} * 1000000 + t.tv_usec; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: musters_measure DIRECTORY STDOUT_FILE PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, argv[2], O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addchdir_np(&actions, argv[1]);

  const std::int64_t start = now_ns();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[3], &actions, nullptr, argv + 3, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::perror("posix_spawn");
    return 2;
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) {
    std::perror("wait4");
    return 2;
  }
  const std::int64_t wall = now_ns() - start;
  const int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // glibc declares ru_maxrss inside an anonymous union.
  const long peak_rss_kib = usage.ru_maxrss;  // NOLINT(cppcoreguidelines-pro-type-union-access)
  std::printf("%lld %lld %lld %ld %d\n", static_cast<long long>(wall),
              static_cast<long long>(microseconds(usage.ru_utime)),
              static_cast<long long>(microseconds(usage.ru_stime)), peak_rss_kib, exit_status);
  return 0;
}
