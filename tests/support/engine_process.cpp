/*
 * Runs an engine as a child process with pipes on its standard input and output, and collects its
 * standard error in a file. Commands are written straight to the pipe, while output passes through
 * pending_, which carries bytes beyond the current line over to the next read_line. Once the child
 * has been reaped, by wait_exit or by the destructor after a kill, exited_ is set and check_report
 * decides whether the collected text fails the running test. That has to follow the exit, because
 * a leak report is written as the process ends.
 */
#include "support/engine_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace vornath::testing {

static long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string EngineProcess::reports_dir() {
  const char* dir = std::getenv("VORNATH_ENGINE_REPORTS");
  // A variable that is set but empty counts as unset.
  return dir && *dir ? dir : VORNATH_ENGINE_REPORTS;
}

std::string EngineProcess::report_path(int pid) {
  return reports_dir() + "/engine." + std::to_string(pid);
}

namespace {

// The parent's environment with every sanitizer writing to standard error,
// which the harness keeps (a log path inherited from the test run would
// take the report out of its reach). Built before fork: the child may not
// allocate.
std::vector<std::string> engine_environment() {
  const char* tools[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    bool tool = false;
    // The '=' must follow the name directly, so ASAN_OPTIONS_X=1 would be copied as it is while
    // ASAN_OPTIONS=... is held back and added again below.
    for (const char* t : tools)
      tool |= std::strncmp(*e, t, std::strlen(t)) == 0 && (*e)[std::strlen(t)] == '=';
    if (!tool) env.emplace_back(*e);
  }
  // An inherited ASAN_OPTIONS=detect_leaks=1 becomes ASAN_OPTIONS=detect_leaks=1:log_path=stderr;
  // an unset or empty one becomes ASAN_OPTIONS=log_path=stderr.
  for (const char* t : tools) {
    const char* old = std::getenv(t);
    // a later setting wins
    env.push_back(std::string(t) + "=" + (old && *old ? std::string(old) + ":" : "") +
                  "log_path=stderr");
  }
  return env;
}

// What the sanitizers begin their reports with.
bool has_report(const std::string& text) {
  for (const char* mark :
       {"runtime error:", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
        "WARNING: ThreadSanitizer", "ERROR: ThreadSanitizer", "ERROR: UndefinedBehaviorSanitizer"})
    if (text.find(mark) != std::string::npos) return true;
  return false;
}

}  // namespace

EngineProcess::EngineProcess(const std::string& binary) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
  // Otherwise writing to an engine that has already ended would kill the test program; this way
  // write fails and send_raw returns.
  signal(SIGPIPE, SIG_IGN);
  std::error_code ignored;
  std::filesystem::create_directories(reports_dir(), ignored);
  std::string err_template = reports_dir() + "/stderr-XXXXXX";
  const int err = mkstemp(err_template.data());
  if (err < 0)
    throw std::runtime_error("no file for the engine's standard error in " + reports_dir());
  errors_path_ = err_template;
  const std::vector<std::string> env = engine_environment();
  // These pointers refer into env, which must stay unchanged until the child has called execle.
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  start_ms_ = now_ms();
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err, 2);
    close(in[0]);
    // If the child kept the write end of its own input, it would not see the end of input after
    // close_input.
    close(in[1]);
    close(out[0]);
    close(out[1]);
    close(err);
    execle(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr), envp.data());
    // _exit skips the exit handlers and buffered output copied from the test program; wait_exit
    // reports a failed exec as 127.
    _exit(127);
  }
  close(err);
  close(in[0]);
  close(out[1]);
  to_child_ = in[1];
  from_child_ = out[0];
}

EngineProcess::~EngineProcess() {
  if (!exited_ && pid_ > 0) {
    // "quit" ends a search as well; the end of input ends an engine that
    // takes no commands any more. Output is drained so that a full pipe
    // cannot hold the engine.
    send("quit");
    close_input();
    const long deadline = now_ms() + quit_wait_ms;
    // wait_exit also returns -1 for a death by signal, so exited_ is tested too; otherwise the
    // loop would run on to the deadline.
    while (wait_exit(0) < 0 && !exited_ && now_ms() < deadline) {
      pollfd p{from_child_, POLLIN, 0};
      if (poll(&p, 1, 10) > 0) {
        char buf[4096];
        // At the end of output poll returns at once, and the pause keeps the loop from spinning
        // until the process can be reaped.
        if (read(from_child_, buf, sizeof buf) <= 0) usleep(1000);
      }
    }
    if (!exited_) {
      ADD_FAILURE() << "engine " << pid_ << " still running " << quit_wait_ms
                    << " ms after quit: killed";
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      exited_ = true;
      check_report();
    }
  }
  if (to_child_ >= 0) close(to_child_);
  if (from_child_ >= 0) close(from_child_);
}

void EngineProcess::check_report() {
  // The path is cleared after the first check, so one engine's report is judged once.
  if (errors_path_.empty()) return;
  std::stringstream text;
  {
    std::ifstream in(errors_path_);
    text << in.rdbuf();
  }
  std::error_code ignored;
  if (has_report(text.str())) {
    // Kept for the run's final sweep of the reports folder.
    const std::string kept = report_path(pid_);
    std::filesystem::rename(errors_path_, kept, ignored);
    ADD_FAILURE() << "sanitizer report from engine " << pid_ << " (" << kept << "):\n"
                  << text.str().substr(0, 8000);
  } else {
    if (!text.str().empty()) std::fprintf(stderr, "%s", text.str().c_str());
    std::filesystem::remove(errors_path_, ignored);
  }
  errors_path_.clear();
}

void EngineProcess::send(const std::string& line) { send_raw(line + "\n"); }

void EngineProcess::send_raw(const std::string& bytes) {
  size_t done = 0;
  // write may take only part of the bytes, so the loop resumes at done; after close_input nothing
  // is sent.
  while (done < bytes.size() && to_child_ >= 0) {
    ssize_t n = write(to_child_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += size_t(n);
  }
}

void EngineProcess::close_input() {
  if (to_child_ >= 0) close(to_child_);
  to_child_ = -1;
}

bool EngineProcess::read_line(std::string& line, int timeout_ms) {
  long deadline = now_ms() + timeout_ms;
  for (;;) {
    // If one read brings "a\nb\nc", this call returns "a", the next returns "b" without polling,
    // and "c" waits in pending_ for its line feed.
    size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      line = pending_.substr(0, nl);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending_.erase(0, nl + 1);
      return true;
    }
    long left = deadline - now_ms();
    if (left <= 0) return false;
    pollfd p{from_child_, POLLIN, 0};
    int r = poll(&p, 1, int(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    char buf[4096];
    ssize_t n = read(from_child_, buf, sizeof buf);
    if (n <= 0) return false;
    pending_.append(buf, size_t(n));
  }
}

std::vector<std::string> EngineProcess::read_until(const std::string& prefix, int timeout_ms) {
  std::vector<std::string> lines;
  long deadline = now_ms() + timeout_ms;
  std::string line;
  // Each line gets only what is left of the whole timeout, so steady output cannot extend the
  // wait.
  while (read_line(line, int(std::max(1L, deadline - now_ms())))) {
    lines.push_back(line);
    if (line.compare(0, prefix.size(), prefix) == 0) return lines;
    if (now_ms() >= deadline) break;
  }
  return {};
}

int EngineProcess::wait_exit(int timeout_ms) {
  if (exited_) return exit_code_;
  long deadline = now_ms() + timeout_ms;
  for (;;) {
    int status = 0;
    // WNOHANG makes a timeout of 0 a single check, which lets the destructor drain output between
    // checks.
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      check_report();
      return exit_code_;
    }
    if (now_ms() >= deadline) return -1;
    usleep(1000);
  }
}

long EngineProcess::elapsed_ms() const { return now_ms() - start_ms_; }

long EngineProcess::resident_kb() const {
  std::string path = "/proc/" + std::to_string(pid_) + "/status";
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
  }
  std::fclose(f);
  return kb;
}

}  // namespace vornath::testing
