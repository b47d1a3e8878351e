#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "file.h"

namespace tesso {

int file_open(const char* path) { return _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT); }

bool file_size(int fd, std::uint64_t& size) {
  struct _stat64 st;
  if (_fstat64(fd, &st) != 0 || !(st.st_mode & _S_IFREG)) return false;
  size = std::uint64_t(st.st_size);
  return true;
}

bool read_at(int fd, void* buffer, std::size_t bytes, std::uint64_t offset) {
  // ReadFile at an offset given in the OVERLAPPED record: one call per read,
  // so concurrent readers of one handle never race on its file position.
  const HANDLE h = HANDLE(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) return false;
  auto* p = static_cast<char*>(buffer);
  while (bytes > 0) {
    OVERLAPPED at{};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    const DWORD want = bytes > (DWORD(1) << 30) ? DWORD(1) << 30 : DWORD(bytes);
    DWORD n = 0;
    if (!ReadFile(h, p, want, &n, &at) || n == 0) return false;
    p += n;
    bytes -= n;
    offset += n;
  }
  return true;
}

void file_close(int fd) { _close(fd); }

}  // namespace tesso
