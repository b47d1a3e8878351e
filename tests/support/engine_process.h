// Runs the real engine binary over pipes for protocol tests.
//
// A sanitizer build's reports from the engine would be lost on its standard
// error, and a killed engine never runs its leak check: the engine's standard
// error goes to a file in the reports folder (VORNATH_ENGINE_REPORTS, or the
// build's reports folder), an engine is ended with "quit" and a wait, and a
// report from it fails the test that started it and stays in the folder as
// engine.<pid>.
#pragma once

#include <string>
#include <vector>

namespace vornath::testing {

class EngineProcess {
 public:
  // Starts the binary (VORNATH_BINARY by default) with pipes on stdin/stdout.
  explicit EngineProcess(const std::string& binary = VORNATH_BINARY);
  ~EngineProcess();
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  // Sends one line; a line feed is appended.
  void send(const std::string& line);
  // Sends raw bytes as they are.
  void send_raw(const std::string& bytes);
  // Closes the engine's standard input.
  void close_input();
  // Next output line without its line feed; false on timeout or end of output.
  bool read_line(std::string& line, int timeout_ms = 5000);
  // Reads lines until one starts with `prefix`; returns every line read,
  // the matching one last. Empty when the prefix never came.
  std::vector<std::string> read_until(const std::string& prefix, int timeout_ms = 5000);
  // Waits for the process to end; returns its exit code, or -1 on timeout or a signal.
  // A sanitizer report the engine left fails the running test.
  int wait_exit(int timeout_ms = 5000);
  // Milliseconds since the process was started.
  long elapsed_ms() const;
  // Resident memory of the running process in kilobytes (VmRSS), or -1.
  long resident_kb() const;
  int pid() const { return pid_; }
  // How long the end of the process waits after "quit" before it kills.
  int quit_wait_ms = 20000;

  // Where the engines' reports go, and the name a report from one engine keeps.
  static std::string reports_dir();
  static std::string report_path(int pid);

 private:
  void check_report();

  int pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string pending_;
  long start_ms_ = 0;
  bool exited_ = false;
  std::string errors_path_;  // the engine's standard error, read when it has ended
  int exit_code_ = -1;
};

}  // namespace vornath::testing
