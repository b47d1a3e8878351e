/*
 * Packs one raw value per entry into fixed-size blocks, compresses each with zstd and writes
 * header, block index and blocks as one table file. Both write_table overloads end in
 * write_entries, where the width of the value type sets the entry width of a distance table. The
 * whole file is built in memory first, because the index and the checksum are known only once the
 * last block is compressed.
 */
#include "writer.h"

#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "format.h"

namespace tesso {

namespace {

template <class Raw>
bool write_entries(const std::string& path, const Ending& e, int side, TableKind kind,
                   const std::vector<Raw>& raw, std::uint32_t longest, std::string& error,
                   std::uint32_t block_bytes) {
  if (raw.size() != e.size) {
    error = path + ": entry count does not fit the ending";
    return false;
  }
  if (kind == TableKind::Wdl && sizeof(Raw) > 1) {
    error = path + ": a wdl table takes one byte per entry";
    return false;
  }
  const int bits = kind == TableKind::Wdl ? 2 : 8 * int(sizeof(Raw));
  // A probe that misses the cache unpacks one block: small blocks keep that
  // cheap (the files grow by about 1% for distances, 8% for wdl).
  const std::uint32_t per_block = block_bytes * 8 / std::uint32_t(bits);
  FileHeader h{};
  std::memcpy(h.magic, Magic, sizeof Magic);
  h.version = FormatVersion;
  h.kind = std::uint8_t(kind);
  h.side = std::uint8_t(side);
  h.entry_bits = std::uint8_t(bits);
  // At most one byte less than the field is copied, so the zeroed header keeps a terminating zero.
  std::memcpy(h.ending, e.name, std::min(sizeof h.ending - 1, std::strlen(e.name)));
  h.block_entries = per_block;
  h.entries = e.size;
  // Rounds up, so a last, partly filled block counts too: 10 entries at 4 a block make 3 blocks.
  h.block_count = std::uint32_t((e.size + per_block - 1) / per_block);
  h.longest = longest;

  const std::size_t index_bytes = 8 * (std::size_t(h.block_count) + 1);
  std::vector<char> file(sizeof h + index_bytes);
  // Reserves the worst case for all blocks, so the resizes in the loop never move the buffer.
  file.reserve(file.size() + std::size_t(h.block_count) * ZSTD_compressBound(block_bytes));
  std::vector<std::uint64_t> offsets(h.block_count + 1);
  std::vector<std::uint8_t> packed;
  ZSTD_CCtx* context = ZSTD_createCCtx();
  for (std::uint32_t b = 0; b < h.block_count; ++b) {
    const std::size_t first = std::size_t(b) * per_block;
    const std::size_t n = std::min<std::size_t>(per_block, raw.size() - first);
    if (bits == 2) {
      // Must start zeroed, since the entries are or-ed in, four to a byte from the low bits up:
      // entry 5 lands in byte 1, shifted by 2.
      packed.assign((n + 3) / 4, 0);
      for (std::size_t i = 0; i < n; ++i)
        packed[i >> 2] |= std::uint8_t((raw[first + i] & 3) << ((i & 3) * 2));
    } else if (bits == 16) {
      packed.resize(2 * n);
      for (std::size_t i = 0; i < n; ++i) {
        // Low byte first, whatever the byte order of the machine.
        packed[2 * i] = std::uint8_t(raw[first + i] & 0xff);
        packed[2 * i + 1] = std::uint8_t(raw[first + i] >> 8);
      }
    } else {
      packed.assign(raw.begin() + std::ptrdiff_t(first), raw.begin() + std::ptrdiff_t(first + n));
    }
    offsets[b] = file.size();
    const std::size_t bound = ZSTD_compressBound(packed.size());
    file.resize(file.size() + bound);
    const std::size_t written = ZSTD_compressCCtx(context, file.data() + offsets[b], bound,
                                                  packed.data(), packed.size(), 5);
    if (ZSTD_isError(written)) {
      ZSTD_freeCCtx(context);
      error = path + ": compression failed: " + ZSTD_getErrorName(written);
      return false;
    }
    // Cuts the unused part of the bound, so the next block starts right after this one.
    file.resize(offsets[b] + written);
  }
  ZSTD_freeCCtx(context);
  // The extra offset marks the end of the last block, so block b spans offsets[b] to offsets[b +
  // 1].
  offsets[h.block_count] = file.size();
  std::memcpy(file.data() + sizeof h, offsets.data(), index_bytes);
  std::memcpy(file.data(), &h, sizeof h);
  // Taken over the complete file with the checksum field still zero; the header is then copied in
  // again with the result.
  h.checksum = checksum(file.data(), file.size());
  std::memcpy(file.data(), &h, sizeof h);

  // Written under a temporary name and renamed, so a reader never sees half a table.
  const std::string temporary = path + ".part";
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) {
    error = path + ": cannot write: " + std::strerror(errno);
    return false;
  }
  const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  // fclose comes first so the file is closed even after a short write, and because buffered data
  // may fail only there. The rename runs only when both succeeded.
  if (std::fclose(f) != 0 || !ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = path + ": cannot write: " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool write_table(const std::string& path, const Ending& e, int side, TableKind kind,
                 const std::vector<std::uint8_t>& raw, std::uint32_t longest, std::string& error,
                 std::uint32_t block_bytes) {
  return write_entries(path, e, side, kind, raw, longest, error, block_bytes);
}

bool write_table(const std::string& path, const Ending& e, int side, TableKind kind,
                 const RawValues& raw, std::uint32_t longest, std::string& error,
                 std::uint32_t block_bytes) {
  return raw.wide.empty()
             ? write_entries(path, e, side, kind, raw.narrow, longest, error, block_bytes)
             : write_entries(path, e, side, kind, raw.wide, longest, error, block_bytes);
}

}  // namespace tesso
