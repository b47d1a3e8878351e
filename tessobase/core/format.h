// The table file: a fixed header, the block index, the compressed blocks.
//
//   header (64 bytes, little-endian)
//   u64 offsets[block_count + 1]   file offset of every block and of the end
//   zstd frames, one per block of block_entries entries (the last may be short)
//
// The checksum covers the whole file with the checksum field taken as zero.
// Raw entries: wdl 2 bits, four to a byte (0 no position, 1 loss, 2 draw,
// 3 win); distance 8 bits (0 no position, 1 draw, 2 + plies to mate: odd
// plies win for the side to move, even plies lose), or 16 bits little-endian
// in an ending whose longest mate does not fit in 8 (KPPKP). Blocks are
// written WriteBlockBytes long unpacked, whatever the entry size; a reader
// takes any block of at most BlockEntries bytes (tables written before with
// 65536-entry blocks among them).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tesso {

inline constexpr char Magic[8] = {'T', 'E', 'S', 'S', 'O', 'T', 'B', '\n'};
constexpr std::uint32_t FormatVersion = 1;
constexpr std::uint32_t BlockEntries = 1 << 16;  // most bytes of a block, unpacked
constexpr std::uint32_t WriteBlockBytes = 8192;  // a cache miss unpacks one block

struct FileHeader {
  char magic[8];
  std::uint32_t version;
  std::uint8_t kind;  // TableKind
  std::uint8_t side;
  std::uint8_t entry_bits;
  std::uint8_t reserved;
  char ending[12];
  std::uint32_t block_entries;
  std::uint64_t entries;
  std::uint32_t block_count;
  std::uint32_t longest;  // longest mate in moves, for the report
  std::uint64_t checksum;
  std::uint8_t spare[8];
};
static_assert(sizeof(FileHeader) == 64, "the table header is 64 bytes");

// Raw entry values.
constexpr unsigned WdlNone = 0, WdlLoss = 1, WdlDraw = 2, WdlWin = 3;
constexpr unsigned DistanceNone = 0, DistanceDraw = 1, DistancePlies = 2;
constexpr unsigned MaxNarrowPlies = 255 - DistancePlies;
constexpr unsigned MaxWidePlies = 65535 - DistancePlies;

// 64-bit checksum, continued over several pieces by passing the last value.
// Pieces other than the last must be a multiple of 8 bytes long.
constexpr std::uint64_t ChecksumSeed = 0x51ED27A3C6B1F08DULL;
std::uint64_t checksum(const void* data, std::size_t bytes, std::uint64_t seed = ChecksumSeed);

}  // namespace tesso
