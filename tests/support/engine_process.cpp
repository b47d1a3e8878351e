#include "support/engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace vornath::testing {

static long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

EngineProcess::EngineProcess(const std::string& binary) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
  signal(SIGPIPE, SIG_IGN);
  start_ms_ = now_ms();
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  to_child_ = in[1];
  from_child_ = out[0];
}

EngineProcess::~EngineProcess() {
  if (to_child_ >= 0) close(to_child_);
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (from_child_ >= 0) close(from_child_);
}

void EngineProcess::send(const std::string& line) { send_raw(line + "\n"); }

void EngineProcess::send_raw(const std::string& bytes) {
  size_t done = 0;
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
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
