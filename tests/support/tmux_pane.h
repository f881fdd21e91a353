// A real terminal for runs of the binary: a detached tmux session of a given
// size on a server of its own, read back with capture-pane and driven with
// send-keys. Every wait polls the pane until the expected text shows or a
// generous timeout passes, so a loaded machine only makes a test slower.
#ifndef MUSTERS_TESTS_TERMINAL_TMUX_PANE_H_
#define MUSTERS_TESTS_TERMINAL_TMUX_PANE_H_

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch.h"
#include "support/tools.h"

namespace musters::testing {

inline constexpr auto PANE_TIMEOUT = std::chrono::seconds(15);

// The pane runs musters.exe under wine: there the Windows console, not the
// terminal's type or locale, decides how the listing is drawn.
#ifdef MUSTERS_WINDOWS_EXE
inline constexpr bool WINDOWS_CONSOLE = true;
#else
inline constexpr bool WINDOWS_CONSOLE = false;
#endif

// Marks the shell writes around the run, so a test knows where it stands.
inline constexpr const char* READY_MARK = "@@ready";
inline constexpr const char* END_MARK = "@@end";
inline constexpr const char* TAIL_MARK = "@@tail";
inline constexpr const char* STOP_MARK = "@@stopped";

// How the pane's script runs musters.
struct PaneRun {
  int columns = 80;
  int rows = 25;
  std::string locale = "C.UTF-8";
  std::string term = "xterm";  // empty: TERM unset
  std::string redirection;     // e.g. "< /dev/null"
  // A shell command run in the pane just before musters (e.g. an stty that
  // tells the terminal another size).
  std::string before;
  // As an interactive shell runs it: a job of its own in the foreground, so
  // that the break and suspend keys reach musters alone. When it stops, the
  // script fills the screen with blank lines and STOP_MARK, waits for
  // resume() and brings it back with fg.
  bool job_control = false;
  // The window is resized during the run (resize()). Wine's console keeps
  // the size its terminal had at the start: there musters runs under
  // resize_console.exe, which resizes the console with the terminal.
  bool resized = false;
  // Under wine: how the console is shared. musters.exe started straight in
  // the pane is alone on its console, as when Explorer starts it; by
  // default it is started by another program on that console
  // (resize_console.exe, which then resizes nothing), as from a script, or
  // by cmd.
  bool own_console = false;
  bool from_cmd = false;
  // Under wine the shell learns only the low byte of a Windows program's
  // status: musters.exe then runs under exit_status.exe, which writes the
  // whole status for windows_status().
  bool windows_status = false;
  // A command musters runs under, words of the shell (e.g. "unshare --pid
  // --fork"); musters is then its child.
  std::string under;
  // After the run the script reads, without echo, what the terminal still
  // holds for the next program (keys_left()).
  bool read_keys_left = false;
};

class TmuxPane {
 public:
  // Starts the pane. Its script fills the screen (READY_MARK on the last
  // row), sets the pane's title, waits for go(), runs musters in `work_directory`,
  // prints END_MARK and then, after show_tail(), enough lines to scroll the
  // whole screen and TAIL_MARK without a line end.
  TmuxPane(const PaneRun& run, const std::string& work_directory) : run_(run) {
    // Without tmux every wait below would only time out.
    require_tools({"tmux"});
    // A socket of its own, removed with the scratch directory.
    socket_ = scratch_.file("tmux.socket");
    // A test run inside tmux must not talk to the user's server.
    ::unsetenv("TMUX");
    ::unsetenv("TMUX_PANE");
    // capture-pane prints what it holds as UTF-8 for a UTF-8 client.
    ::setenv("LC_ALL", "C.UTF-8", 1);
    write_file(scratch_.file("tmux.conf"), "set -g status off\nset -g history-limit 0\n");
    std::string script = "stty -g > '" + scratch_.file("stty.before") + "'\n";
    script += "i=1; while [ $i -lt " + std::to_string(run.rows + 10) +
              " ]; do echo \"filler line $i filler\"; i=$((i+1)); done\n";
    script += "printf '\\033]2;before-title\\007'\n";
    script += "printf '\\n" + std::string(READY_MARK) + "'\n";
    script += ": > '" + scratch_.file("ready") + "'\n";
    script += wait_for("go");
    script += "cd '" + work_directory + "' || exit\n";
    script += "LC_ALL='" + run.locale + "'; export LC_ALL\n";
    script += run.term.empty() ? "unset TERM\n" : "TERM='" + run.term + "'; export TERM\n";
    if (run.job_control) {
      // The shell itself takes a break key that ended its job as one for
      // itself; caught, it goes on (and a caught signal is not inherited).
      script += "set -m\ntrap ':' INT\nulimit -c 0\n";
    }
    if (!run.before.empty()) script += run.before + "\n";
    script += musters_command(run, scratch_.file("size"), scratch_.file("windows-status")) + " " +
              run.redirection + "\n";
    script += "status=$?\n";
    if (run.job_control) {
      // 148: stopped by SIGTSTP.
      script += "if [ $status -eq 148 ]; then\n";
      script += blank_lines(run.rows);
      script += std::string("printf '") + STOP_MARK + "'\n";
      script += wait_for("resume");
      script += "echo; fg; status=$?\nfi\n";
    }
    // Written aside and then renamed: finished() looks for the file, and a
    // file that `>` has made but not yet filled would read as no status.
    script += "echo $status > '" + scratch_.file("status.part") + "' && mv '" +
              scratch_.file("status.part") + "' '" + scratch_.file("status") + "'\n";
    script += "stty -g > '" + scratch_.file("stty.after") + "'\n";
    if (run.read_keys_left) {
      // Whatever is there, or comes within a fifth of a second, then the
      // settings again.
      script += "stty -icanon -echo min 0 time 2; cat > '" + scratch_.file("keys.part") + "'; mv '" +
                scratch_.file("keys.part") + "' '" + scratch_.file("keys") + "'\n";
      script += "stty \"$(cat '" + scratch_.file("stty.after") + "')\"\n";
    }
    script += std::string("printf '") + END_MARK + "'\n";
    script += wait_for("tail");
    script += blank_lines(run.rows);
    script += std::string("printf '") + TAIL_MARK + "'\n";
    script += "exec sleep 100000\n";
    write_file(scratch_.file("pane.sh"), script);
    tmux({"-f", scratch_.file("tmux.conf"), "new-session", "-d", "-s", "m", "-x",
          std::to_string(run.columns), "-y", std::to_string(run.rows),
          "sh " + scratch_.file("pane.sh")});
    if (!wait_until([&] { return exists(scratch_.file("ready")); })) {
      const std::string shown = screen_text();
      tmux({"kill-server"});
      throw std::runtime_error("the pane never became ready:\n" + shown);
    }
  }

  ~TmuxPane() { tmux({"kill-server"}); }

  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Lets the script run musters.
  void go() { write_file(scratch_.file("go"), ""); }
  // Lets the script print past the end of the run.
  void show_tail() { write_file(scratch_.file("tail"), ""); }
  // Lets the script bring a stopped musters back.
  void resume() { write_file(scratch_.file("resume"), ""); }

  // Keys by tmux's names, such as C-c.
  void press(const std::string& key) { tmux({"send-keys", "-t", "m", key}); }
  void resize(int columns, int rows) {
    tmux({"resize-window", "-t", "m", "-x", std::to_string(columns), "-y", std::to_string(rows)});
    if (WINDOWS_CONSOLE && run_.resized) {
      // Written aside and renamed, so that it is never read half written.
      write_file(scratch_.file("size.part"), std::to_string(columns) + " " + std::to_string(rows));
      std::rename(scratch_.file("size.part").c_str(), scratch_.file("size").c_str());
    }
  }

  // Every byte the terminal gets from now on, for recorded().
  void start_recording() {
    tmux({"pipe-pane", "-t", "m", "-o", "cat > '" + scratch_.file("recorded") + "'"});
  }
  std::string recorded() { return read_file(scratch_.file("recorded")).value_or(""); }

  // The process the pane's script has started (musters while it runs, or
  // what it runs under); 0 when there is none.
  int child_pid() {
    const std::string shell =
        tmux({"display-message", "-p", "-t", "m", "#{pane_pid}"}).standard_output;
    return first_child_of(std::atoi(shell.c_str()));
  }

  static int first_child_of(int pid) {
    const std::string children =
        read_file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children")
            .value_or("");
    return std::atoi(children.c_str());
  }

  // The rows of the pane, trailing blanks cut by tmux.
  std::vector<std::string> screen() {
    const std::string text = screen_text();
    std::vector<std::string> rows;
    std::string::size_type start = 0;
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
      rows.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return rows;
  }

  std::string screen_text() { return tmux({"capture-pane", "-p", "-t", "m"}).standard_output; }

  std::string title() {
    std::string title = tmux({"display-message", "-p", "-t", "m", "#{pane_title}"}).standard_output;
    if (!title.empty() && title.back() == '\n') title.pop_back();
    return title;
  }

  // Literal keys, as typed.
  void type(const std::string& keys) { tmux({"send-keys", "-t", "m", "-l", keys}); }

  bool shows(const std::string& text) { return screen_text().find(text) != std::string::npos; }
  bool wait_for_text(const std::string& text) {
    return wait_until([&] { return shows(text); });
  }

  bool finished() { return exists(scratch_.file("status")); }
  std::string exit_status() { return read_file(scratch_.file("status")).value_or(""); }
  // The status as Windows gives it, such as "0xC000013A\n" (windows_status).
  std::string windows_status() { return read_file(scratch_.file("windows-status")).value_or(""); }
  std::string settings_before() { return read_file(scratch_.file("stty.before")).value_or("?"); }
  std::string settings_after() { return read_file(scratch_.file("stty.after")).value_or("!"); }
  // What the terminal held for the next program after the run (read_keys_left).
  std::string keys_left() { return read_file(scratch_.file("keys")).value_or("<not read>"); }

  static bool wait_until(const std::function<bool()>& condition,
                         std::chrono::milliseconds timeout = PANE_TIMEOUT) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (condition()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
  }

 private:
  static std::string blank_lines(int count) {
    return "i=0; while [ $i -lt " + std::to_string(count) + " ]; do echo; i=$((i+1)); done\n";
  }

  // How the script starts musters; under wine a resized run's console
  // takes its size from `size_file`, and one whose status is asked for
  // writes it to `status_file`.
  static std::string musters_command([[maybe_unused]] const PaneRun& run,
                                     [[maybe_unused]] const std::string& size_file,
                                     [[maybe_unused]] const std::string& status_file) {
#ifdef MUSTERS_EXIT_STATUS_EXE
    if (run.windows_status) {
      return "LC_ALL=C.UTF-8 WINEDEBUG=-all timeout --foreground " +
             std::to_string(MUSTERS_RUN_LIMIT) +
             " wine '" MUSTERS_EXIT_STATUS_EXE "' 'Z:" + status_file +
             "' 'Z:" MUSTERS_WINDOWS_EXE "'";
    }
#endif
#ifdef MUSTERS_RESIZE_EXE
    // Wine takes the name of a Windows program as a Unix path, the program
    // it starts wants a Windows one: drive Z: is the Unix root.
    const std::string wine = "LC_ALL=C.UTF-8 WINEDEBUG=-all timeout --foreground " +
                             std::to_string(MUSTERS_RUN_LIMIT) + " wine ";
    if (run.from_cmd) {
      std::string exe = MUSTERS_WINDOWS_EXE;
      for (char& c : exe) {
        if (c == '/') c = '\\';
      }
      return wine + "cmd /c 'Z:" + exe + "'";
    }
    if (run.resized || !run.own_console) {
      return wine + "'" MUSTERS_RESIZE_EXE "' 'Z:" + size_file + "' 'Z:" MUSTERS_WINDOWS_EXE "'";
    }
#endif
    return run.under + (run.under.empty() ? "'" : " '") + musters_binary() + "'";
  }

  std::string wait_for(const std::string& name) {
    return "while [ ! -e '" + scratch_.file(name) + "' ]; do sleep 0.05; done\n";
  }

  RunResult tmux(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"tmux", "-u", "-S", socket_});
    return run_process(arguments, scratch_.path());
  }

  PaneRun run_;
  ScratchDir scratch_;
  std::string socket_;
};

}  // namespace musters::testing

#endif  // MUSTERS_TESTS_TERMINAL_TMUX_PANE_H_
