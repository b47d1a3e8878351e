/*
 * Splits a range of work into consecutive parts and tries to fork a child for each, all reporting
 * through one pipe. The parent reads one fixed-size record per child, in whatever order they
 * finish, then reaps them by exit status. With one process, or no pipe, the whole range runs in
 * the caller.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "processes.h"

namespace tesso::gen {

void run_in_processes(int processes, std::uint64_t total,
                      const std::function<void(std::uint64_t, std::uint64_t)>& run,
                      const std::function<PartCounts()>& counts,
                      const std::function<void(const PartCounts&)>& add) {
  int pipe_ends[2];
  if (processes <= 1 || pipe(pipe_ends) != 0) {
    run(0, total);
    return;
  }
  std::fflush(stdout);
  std::vector<pid_t> children;
  for (int k = 0; k < processes; ++k) {
    const std::uint64_t from = total * std::uint64_t(k) / std::uint64_t(processes);
    const std::uint64_t to = total * std::uint64_t(k + 1) / std::uint64_t(processes);
    const pid_t child = fork();
    if (child == 0) {
      close(pipe_ends[0]);
      run(from, to);
      std::fflush(stdout);
      const PartCounts mine = counts();
      const bool sent = write(pipe_ends[1], mine.data(), sizeof mine) == ssize_t(sizeof mine);
      _exit(sent ? 0 : 1);
    }
    if (child < 0) {
      run(from, to);
      continue;
    }
    children.push_back(child);
  }
  // The parent must drop its own write end, or read() would wait forever instead of seeing end of
  // file when a child dies unreported.
  close(pipe_ends[1]);
  for (std::size_t k = 0; k < children.size(); ++k) {
    PartCounts part = {0, 1, 0};
    if (read(pipe_ends[0], part.data(), sizeof part) != ssize_t(sizeof part)) part = {0, 1, 0};
    add(part);
  }
  close(pipe_ends[0]);
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) add({0, 1, 0});
  }
}

}  // namespace tesso::gen
