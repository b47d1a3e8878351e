// Reading tables: file names, opening with full validation, reading one entry
// through a block cache, and decoding entries to wdl and distance.
//
// A table holds one ending with one side to move, as wdl (loss, draw, win) or
// as distance (moves to mate). Files are named by table_file_name; the format
// is in format.h. An open table keeps its descriptor and block index only;
// entries are read by decompressing the one fixed-size block that holds them.
//
// Threads: an open Table is read-only and may be shared by any number of
// threads. A BlockCache is shared too: its slots come in sets of four under
// one lock, so concurrent probes of blocks in different sets do not wait on
// each other, and a probe holds a set's lock only while it copies one entry
// out or unpacks one block. A thread's first miss makes its decompression
// context; after that probing allocates nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ending.h"

namespace tesso {

enum class TableKind : std::uint8_t { Wdl = 1, Distance = 2 };

// "KQKR" side 0 wdl -> "KQKR_w.tsw"; distance tables end in ".tsd", side 1 is "_b".
std::string table_file_name(const std::string& stem, int side, TableKind kind);

// Value of one position for the side to move.
struct Score {
  int wdl;    // -1 loss, 0 draw, 1 win
  int moves;  // win in n moves (n >= 1), loss in n moves (0: mated now); 0 for a draw
};

struct Table {
  int fd = -1;
  std::uint64_t id = 0;  // unique among all tables opened by this process (cache tag)
  TableKind kind = TableKind::Wdl;
  int side = 0;
  Ending ending{};
  int entry_bits = 0;  // 2 (wdl), 8 or 16 (distance)
  std::uint32_t block_entries = 0;
  std::uint32_t block_count = 0;
  std::uint32_t longest = 0;           // longest mate in moves for this side to move
  std::vector<std::uint64_t> offsets;  // block_count + 1 file offsets of the compressed blocks
};

// Opens and validates a table: magic, format version, kind, ending, side,
// sizes, block index and the checksum of the whole file. On failure returns
// false with a one-line reason in `error` ("missing", "truncated", "not a
// table file", "format version 7, expected 1", "checksum mismatch", ...) and
// leaves `t` closed. `expected_kind`/`expected_side`/`expected_stem`, when
// given (non-null / >= 0), must match the header too.
bool open_table(const std::string& path, Table& t, std::string& error,
                const TableKind* expected_kind = nullptr, int expected_side = -1,
                const char* expected_stem = nullptr);
void close_table(Table& t);

// Cache of decompressed blocks, shared by all threads and all tables.
struct BlockCache;
// `bytes` is the memory for the decompressed blocks, in 64 KB slots (at least
// one set of four is kept).
BlockCache* create_block_cache(std::size_t bytes);
void destroy_block_cache(BlockCache* cache);
// Drops every cached block of the table (call before closing a table others may still probe
// with the same id: ids are never reused, so this only frees the slots).
void forget_table(BlockCache& cache, const Table& t);
struct CacheCounters {
  std::uint64_t hits, misses;
};
CacheCounters cache_counters(const BlockCache& cache);

// Reads the raw entry at `index` (false on a read or decompression error or
// an index past the end). Decompresses at most one block.
bool read_raw(const Table& t, std::uint64_t index, BlockCache& cache, unsigned& raw);

// Decodes a raw entry; false for an entry that stands for no legal position
// (overlapping men, adjacent kings, the side not to move in check).
bool decode(TableKind kind, unsigned raw, Score& out);

// read_raw + decode.
bool probe(const Table& t, std::uint64_t index, BlockCache& cache, Score& out);

// One raw value per entry: a byte each, or two where a table needs them.
struct RawValues {
  std::vector<std::uint8_t> narrow;
  std::vector<std::uint16_t> wide;  // holds the values instead of `narrow` when not empty
  unsigned operator[](std::uint64_t i) const { return wide.empty() ? narrow[i] : wide[i]; }
  std::size_t size() const { return wide.empty() ? narrow.size() : wide.size(); }
};

// Reads every entry of a table (one value per entry), for the generator's
// successor tables and the verifier. The byte form refuses a 16-bit table.
bool read_all(const Table& t, std::vector<std::uint8_t>& raw, std::string& error);
bool read_all(const Table& t, RawValues& raw, std::string& error);

}  // namespace tesso
