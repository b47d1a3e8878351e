/*
 * Opens table files, checks them in full and answers single probes through a shared cache of
 * unpacked blocks. open_table() accepts a file once its header, block index and checksum agree,
 * and the later code relies on those checks for its buffer sizes. A probe goes from index to
 * block, to the cache slot holding that block's span, to the raw entry, which decode() turns into
 * a score; a miss reads and decompresses the block under the lock of its cache set. Bulk reads
 * share the block loader but bypass the cache.
 */
#include "table.h"

#include <pthread.h>
#include <zstd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "file.h"
#include "format.h"

namespace tesso {

namespace {

// Starts at 1 because 0 marks an empty cache slot. A reopened table gets a new id, so blocks
// cached for an earlier opening never match it.
std::atomic<std::uint64_t> NextTableId{1};

std::size_t block_bytes(const Table& t) {
  return (std::size_t(t.block_entries) * t.entry_bits + 7) / 8;
}

// The last block may be short: KQK has 40960 entries, so with 32768 two-bit entries to a block,
// block 1 holds 8192 entries in 2048 bytes.
std::size_t block_raw_bytes(const Table& t, std::uint32_t block) {
  const std::uint64_t first = std::uint64_t(block) * t.block_entries;
  const std::uint64_t n = std::min<std::uint64_t>(t.block_entries, t.ending.size - first);
  return (std::size_t(n) * t.entry_bits + 7) / 8;
}

unsigned entry_in(const Table& t, const std::uint8_t* data, std::uint32_t within) {
  // Lowest bits first: entry 5 sits in byte 1, bits 2 and 3.
  if (t.entry_bits == 2) return (data[within >> 2] >> ((within & 3) * 2)) & 3;
  if (t.entry_bits == 16) return data[2 * within] | unsigned(data[2 * within + 1]) << 8;
  return data[within];
}

// Decompresses one block into `out` (block_bytes(t) long); false on any error.
bool load_block(const Table& t, std::uint32_t block, std::uint8_t* out, std::vector<char>& staging,
                ZSTD_DCtx* context) {
  // open_table() has made the offsets strictly increasing and bounded each packed length, so the
  // subtraction cannot wrap and the staging buffer stays within its reserved capacity.
  const std::uint64_t begin = t.offsets[block], end = t.offsets[block + 1];
  staging.resize(std::size_t(end - begin));
  if (!read_at(t.fd, staging.data(), staging.size(), begin)) return false;
  const std::size_t expected = block_raw_bytes(t, block);
  const std::size_t n =
      ZSTD_decompressDCtx(context, out, block_bytes(t), staging.data(), staging.size());
  return !ZSTD_isError(n) && n == expected;
}

// Each thread's decompression context and read buffer, made on its first miss
// at their full size, so later probes allocate nothing.
struct ThreadScratch {
  ZSTD_DCtx* context = ZSTD_createDCtx();
  std::vector<char> staging;
  ThreadScratch() { staging.reserve(ZSTD_compressBound(BlockEntries)); }
  ~ThreadScratch() { ZSTD_freeDCtx(context); }
};

// Kept under a thread key rather than in thread_local storage: a library
// loaded with dlopen gets dynamic TLS, which the leak checker of our
// toolchain misreads and crashes on at exit.
pthread_key_t ScratchKey;
pthread_once_t ScratchOnce = PTHREAD_ONCE_INIT;

ThreadScratch& scratch() {
  // The key is made once per process; its destructor frees a thread's scratch when that thread
  // exits.
  pthread_once(&ScratchOnce, [] {
    pthread_key_create(&ScratchKey, [](void* s) { delete static_cast<ThreadScratch*>(s); });
  });
  auto* s = static_cast<ThreadScratch*>(pthread_getspecific(ScratchKey));
  if (!s) {
    s = new ThreadScratch;
    pthread_setspecific(ScratchKey, s);
  }
  return *s;
}

}  // namespace

std::string table_file_name(const std::string& stem, int side, TableKind kind) {
  return stem + (side == 0 ? "_w" : "_b") + (kind == TableKind::Wdl ? ".tsw" : ".tsd");
}

bool open_table(const std::string& path, Table& t, std::string& error,
                const TableKind* expected_kind, int expected_side, const char* expected_stem) {
  close_table(t);
  auto fail = [&](const std::string& why) {
    error = path + ": " + why;
    close_table(t);
    return false;
  };
  const int fd = file_open(path.c_str());
  if (fd < 0)
    return fail(errno == ENOENT ? "missing" : std::string("cannot open: ") + std::strerror(errno));
  // Stored before the first check so that fail() can close the descriptor through close_table().
  t.fd = fd;
  std::uint64_t size = 0;
  if (!file_size(fd, size)) return fail("not a regular file");
  FileHeader h;
  if (size < sizeof h) return fail("truncated (" + std::to_string(size) + " bytes)");
  if (!read_at(fd, &h, sizeof h, 0)) return fail("read error");
  if (std::memcmp(h.magic, Magic, sizeof Magic) != 0) return fail("not a table file");
  if (h.version != FormatVersion)
    return fail("format version " + std::to_string(h.version) + ", expected " +
                std::to_string(FormatVersion));
  h.ending[sizeof h.ending - 1] = 0;
  Ending e;
  // The stored name must already be canonical: KRKQ parses, but as KQKR, and is refused.
  if (!parse_ending(h.ending, e) || std::strcmp(e.name, h.ending) != 0)
    return fail("bad ending name");
  if (h.kind != std::uint8_t(TableKind::Wdl) && h.kind != std::uint8_t(TableKind::Distance))
    return fail("bad table kind");
  const TableKind kind = TableKind(h.kind);
  if (h.side > 1) return fail("bad side to move");
  if (kind == TableKind::Wdl ? h.entry_bits != 2 : h.entry_bits != 8 && h.entry_bits != 16)
    return fail("bad entry size");
  if (h.entries != e.size) return fail("entry count does not fit the ending");
  // a block, decompressed, fills at most one cache slot of BlockEntries bytes
  const std::uint64_t block_size = (std::uint64_t(h.block_entries) * h.entry_bits + 7) / 8;
  // A multiple of four makes a full block of 2-bit entries end on a byte boundary.
  if (h.block_entries == 0 || h.block_entries > BlockEntries || block_size > BlockEntries ||
      h.block_entries % 4 != 0)
    return fail("bad block size");
  if (h.block_count != (h.entries + h.block_entries - 1) / h.block_entries)
    return fail("bad block count");
  if (expected_kind && *expected_kind != kind) return fail("not the expected kind of table");
  if (expected_side >= 0 && expected_side != h.side) return fail("not the expected side to move");
  if (expected_stem && std::strcmp(expected_stem, e.name) != 0)
    return fail("not the expected ending");
  const std::uint64_t index_bytes = 8 * (std::uint64_t(h.block_count) + 1);
  if (size < sizeof h + index_bytes) return fail("truncated (block index)");
  t.offsets.resize(h.block_count + 1);
  if (!read_at(fd, t.offsets.data(), index_bytes, sizeof h)) return fail("read error");
  if (t.offsets[0] != sizeof h + index_bytes) return fail("bad block index");
  // Rules out empty or overlapping blocks, and packed sizes beyond what zstd can need for one
  // block. With the two size tests below, the blocks fill the file exactly up to its end.
  for (std::uint32_t i = 0; i < h.block_count; ++i)
    if (t.offsets[i + 1] <= t.offsets[i] ||
        t.offsets[i + 1] - t.offsets[i] > ZSTD_compressBound(std::size_t(block_size)))
      return fail("bad block index");
  if (size < t.offsets[h.block_count]) return fail("truncated");
  if (size > t.offsets[h.block_count]) return fail("trailing bytes after the last block");

  // Checksum of the whole file, its own field read as zero.
  const std::uint64_t stored = h.checksum;
  h.checksum = 0;
  std::uint64_t sum = checksum(&h, sizeof h);
  // The chunk length is a multiple of 8, as checksum() requires of every piece but the last.
  std::vector<char> chunk(1 << 20);
  for (std::uint64_t at = sizeof h; at < size;) {
    const std::size_t n = std::size_t(std::min<std::uint64_t>(chunk.size(), size - at));
    if (!read_at(fd, chunk.data(), n, at)) return fail("read error");
    sum = checksum(chunk.data(), n, sum);
    at += n;
  }
  if (sum != stored) return fail("checksum mismatch");

  t.id = NextTableId.fetch_add(1, std::memory_order_relaxed);
  t.kind = kind;
  t.side = h.side;
  t.ending = e;
  t.entry_bits = h.entry_bits;
  t.block_entries = h.block_entries;
  t.block_count = h.block_count;
  t.longest = h.longest;
  return true;
}

// Resets t, id included, so forget_table() has to run first if the table's cached blocks are to be
// dropped. Nothing here waits for probes still using the descriptor.
void close_table(Table& t) {
  if (t.fd >= 0) file_close(t.fd);
  t = Table{};
}

// A slot holds SpanBytes of one table's unpacked entries: one block, or a
// run of smaller blocks that are unpacked one at a time as probes need them
// (`loaded`, a bit per block). Slots form sets of CacheWays under one lock;
// a miss takes the set's least recently used slot, so a few tables probed
// at once do not keep evicting each other as they would in one slot each.
constexpr std::size_t SpanBytes = BlockEntries;
constexpr int CacheWays = 4;

struct CacheSlot {
  std::uint64_t table = 0;  // 0: empty
  std::uint32_t span = 0;
  std::uint32_t used = 0;    // set's clock at the last probe
  std::uint64_t loaded = 0;  // blocks of the span unpacked
  std::uint8_t* data = nullptr;
};

// The lock covers the clock, the slots and the unpacked bytes their data pointers lead to.
struct CacheSet {
  std::mutex lock;
  std::uint32_t clock = 0;
  CacheSlot way[CacheWays];
};

// `sets` must stay declared before `memory`, whose size is computed from it. The slots point into
// `memory`, so neither vector may be resized after construction.
struct BlockCache {
  std::vector<CacheSet> sets;
  std::vector<std::uint8_t> memory;
  std::atomic<std::uint64_t> hits{0}, misses{0};
  explicit BlockCache(std::size_t n)
      : sets(std::max<std::size_t>(1, n / CacheWays)), memory(sets.size() * CacheWays * SpanBytes) {
    for (std::size_t i = 0; i < sets.size(); ++i)
      for (int w = 0; w < CacheWays; ++w)
        sets[i].way[w].data = memory.data() + (i * CacheWays + std::size_t(w)) * SpanBytes;
  }
};

// Rounds down to whole sets of 256 KiB, but makes at least one: 1 MiB gives 4 sets, while 100 KiB
// still allocates 256 KiB.
BlockCache* create_block_cache(std::size_t bytes) { return new BlockCache(bytes / SpanBytes); }

void destroy_block_cache(BlockCache* cache) { delete cache; }

void forget_table(BlockCache& cache, const Table& t) {
  for (CacheSet& set : cache.sets) {
    std::lock_guard<std::mutex> guard(set.lock);
    for (CacheSlot& s : set.way)
      if (s.table == t.id) s.table = 0;
  }
}

CacheCounters cache_counters(const BlockCache& cache) {
  return {cache.hits.load(std::memory_order_relaxed), cache.misses.load(std::memory_order_relaxed)};
}

bool read_raw(const Table& t, std::uint64_t index, BlockCache& cache, unsigned& raw) {
  if (t.fd < 0 || index >= t.ending.size) return false;
  const auto block = std::uint32_t(index / t.block_entries);
  const auto within = std::uint32_t(index % t.block_entries);
  // blocks that tile a span share its slot; any other size takes one each
  const std::size_t bytes = block_bytes(t);
  const std::uint32_t per_span =
      SpanBytes % bytes == 0 ? std::uint32_t(std::min<std::size_t>(64, SpanBytes / bytes)) : 1;
  const std::uint32_t span = block / per_span, part = block % per_span;
  const std::uint64_t mix = (t.id * 0x9E3779B97F4A7C15ULL) ^ (span * 0xC2B2AE3D27D4EB4FULL);
  CacheSet& set = cache.sets[(mix >> 17) % cache.sets.size()];
  // Held through the disk read and until the entry is copied out, so no other thread can reuse the
  // slot meanwhile or load the same block twice. Probes of the same set wait.
  std::lock_guard<std::mutex> guard(set.lock);
  CacheSlot* s = nullptr;
  for (CacheSlot& w : set.way)
    if (w.table == t.id && w.span == span) s = &w;
  if (!s) {
    // Ages come from unsigned subtraction, which survives the clock wrapping: clock 2 and used
    // 4294967295 give an age of 3.
    s = &set.way[0];
    for (CacheSlot& w : set.way)
      if (w.table == 0 || std::uint32_t(set.clock - w.used) > std::uint32_t(set.clock - s->used))
        s = &w;
    s->table = t.id;
    s->span = span;
    // Without this the previous owner's bits would pass its bytes off as this table's.
    s->loaded = 0;
  }
  s->used = ++set.clock;
  std::uint8_t* data = s->data + std::size_t(part) * bytes;
  if (!(s->loaded >> part & 1)) {
    cache.misses.fetch_add(1, std::memory_order_relaxed);
    ThreadScratch& local = scratch();
    if (!load_block(t, block, data, local.staging, local.context)) {
      // A failed load gives up the whole slot, so other blocks of the span must be loaded again.
      s->table = 0;
      return false;
    }
    s->loaded |= std::uint64_t(1) << part;
  } else {
    cache.hits.fetch_add(1, std::memory_order_relaxed);
  }
  raw = entry_in(t, data, within);
  return true;
}

bool decode(TableKind kind, unsigned raw, Score& out) {
  if (kind == TableKind::Wdl) {
    if (raw == WdlNone || raw > WdlWin) return false;
    out.wdl = int(raw) - int(WdlDraw);
    out.moves = 0;
    return true;
  }
  if (raw == DistanceNone) return false;
  if (raw == DistanceDraw) {
    out = {0, 0};
    return true;
  }
  // Raw 2 is 0 plies, already mated: {-1, 0}. Raw 7 is 5 plies, a win in 3 moves; raw 6 is 4
  // plies, a loss in 2.
  const unsigned plies = raw - DistancePlies;
  if (plies % 2 == 1)
    out = {1, int(plies + 1) / 2};
  else
    out = {-1, int(plies / 2)};
  return true;
}

// False covers both a failed read and an index that holds no position; the caller cannot tell them
// apart.
bool probe(const Table& t, std::uint64_t index, BlockCache& cache, Score& out) {
  unsigned raw;
  return read_raw(t, index, cache, raw) && decode(t.kind, raw, out);
}

namespace {

// Unpacks the table block by block into one value per entry. After a failure, raw keeps the blocks
// done so far and zeros for the rest.
template <class Raw>
bool read_entries(const Table& t, std::vector<Raw>& raw, std::string& error) {
  raw.assign(std::size_t(t.ending.size), 0);
  std::vector<std::uint8_t> block(block_bytes(t));
  ThreadScratch& local = scratch();
  for (std::uint32_t b = 0; b < t.block_count; ++b) {
    if (!load_block(t, b, block.data(), local.staging, local.context)) {
      error = std::string(t.ending.name) + ": block " + std::to_string(b) + " does not decompress";
      return false;
    }
    const std::uint64_t first = std::uint64_t(b) * t.block_entries;
    const std::uint64_t n = std::min<std::uint64_t>(t.block_entries, t.ending.size - first);
    for (std::uint32_t i = 0; i < n; ++i) raw[first + i] = Raw(entry_in(t, block.data(), i));
  }
  return true;
}

}  // namespace

bool read_all(const Table& t, std::vector<std::uint8_t>& raw, std::string& error) {
  if (t.entry_bits > 8) {
    error = std::string(t.ending.name) + ": entries wider than a byte";
    return false;
  }
  return read_entries(t, raw, error);
}

bool read_all(const Table& t, RawValues& raw, std::string& error) {
  if (t.entry_bits <= 8) {
    // Swapping with an empty vector gives its memory back, which clear() would not do.
    std::vector<std::uint16_t>().swap(raw.wide);
    return read_entries(t, raw.narrow, error);
  }
  std::vector<std::uint8_t>().swap(raw.narrow);
  return read_entries(t, raw.wide, error);
}

std::uint64_t checksum(const void* data, std::size_t bytes, std::uint64_t seed) {
  const auto* p = static_cast<const unsigned char*>(data);
  std::uint64_t h = seed;
  std::size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0x9FB21C651E98DF25ULL;
    // Multiplication carries differences only towards the high bits; the shift brings them back
    // down before the next word.
    h ^= h >> 28;
  }
  // The tail goes in byte by byte: 20 bytes make two words and four single steps.
  for (; i < bytes; ++i) h = (h ^ p[i]) * 0x100000001B3ULL;
  return h;
}

}  // namespace tesso
