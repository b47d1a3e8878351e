#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file.h"

namespace tesso {

// Without O_NONBLOCK a FIFO named like a table would block the open for good
// (reads of a regular file ignore the flag).
int file_open(const char* path) { return open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK); }

bool file_size(int fd, std::uint64_t& size) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = std::uint64_t(st.st_size);
  return true;
}

bool read_at(int fd, void* buffer, std::size_t bytes, std::uint64_t offset) {
  auto* p = static_cast<char*>(buffer);
  while (bytes > 0) {
    const ssize_t n = pread(fd, p, bytes, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    bytes -= std::size_t(n);
    offset += std::uint64_t(n);
  }
  return true;
}

void file_close(int fd) { close(fd); }

}  // namespace tesso
