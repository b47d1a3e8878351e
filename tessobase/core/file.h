// Table files: opened read-only, read at any offset by several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tesso {

// A descriptor for reading `path`, or -1 with errno set (ENOENT when missing).
int file_open(const char* path);
// The size of an open regular file; false for anything else (a directory, a device).
bool file_size(int fd, std::uint64_t& size);
// Reads exactly `bytes` at `offset`, without moving a shared file position.
bool read_at(int fd, void* buffer, std::size_t bytes, std::uint64_t offset);
void file_close(int fd);

}  // namespace tesso
