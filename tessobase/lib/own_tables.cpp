/*
 * Keeps one shelf of open table files per kind and answers probes from them. Loading and detaching
 * change the shelf's owned list, then publish builds a sorted set of plain pointers and swaps it
 * in through an atomic pointer. A probe turns the men into an ending, a side and an index, finds
 * the table by key in the current set and reads the value through the shelf's block cache. Since
 * the set points into the owned tables, whoever retires a table has to publish before the next
 * probe.
 */
#include "own_tables.h"

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "say.h"

namespace tesso {

namespace {

constexpr std::size_t DefaultCacheBytes = std::size_t(16) << 20;

// Held by unique_ptr, so its address stays the same when the owned list grows or shifts and the
// pointers in a published set remain good.
struct Loaded {
  Table table;
  std::string path, dir;
  std::uint64_t key;
};

// What probes read: the tables of one kind sorted by key.
struct TableSet {
  std::vector<const Loaded*> tables;
  int max_men = 0;
};

struct Shelf {
  // Points at the set that published owns; the two change together in publish.
  std::atomic<const TableSet*> current{nullptr};
  std::unique_ptr<TableSet> published;
  std::vector<std::unique_ptr<Loaded>> owned;
  std::vector<std::string> dirs;  // directories loaded, for the rescan
  std::atomic<BlockCache*> cache{nullptr};
  std::size_t cache_bytes = DefaultCacheBytes;
};

Shelf Shelves[2];

Shelf& shelf(TableKind k) { return Shelves[k == TableKind::Wdl ? 0 : 1]; }
const char* kind_name(TableKind k) { return k == TableKind::Wdl ? "wdl" : "distance"; }
const char* extension(TableKind k) { return k == TableKind::Wdl ? ".tsw" : ".tsd"; }

// Ending names have at most five letters: they and the side fit one word.
std::uint64_t key_of(const char* name, int side) {
  // Seven letters of eight bits and the side bit need 57 bits, so nothing is shifted out. "KQKR"
  // packs to 0x524B514B with the first letter lowest, and side 1 makes that 0xA496A297.
  std::uint64_t k = 0;
  for (int i = 0; i < 7 && name[i]; i++) k |= std::uint64_t((unsigned char)name[i]) << (8 * i);
  return k << 1 | std::uint64_t(side & 1);
}

void publish(Shelf& s) {
  auto set = std::make_unique<TableSet>();
  for (const auto& l : s.owned) {
    set->tables.push_back(l.get());
    // The ending counts its men without the kings, hence the 2.
    set->max_men = std::max(set->max_men, l->table.ending.count + 2);
  }
  // find does a binary search on this order.
  std::sort(set->tables.begin(), set->tables.end(),
            [](const Loaded* a, const Loaded* b) { return a->key < b->key; });
  // The new set is made visible before the assignment below frees the old one, so current never
  // points at freed memory. Moving the unique_ptr does not move the set.
  s.current.store(set.get(), std::memory_order_release);
  s.published = std::move(set);
}

BlockCache* make_cache(std::size_t bytes) {
  try {
    return create_block_cache(bytes);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The shelf's cache, made on first use; null when there is no memory for it.
BlockCache* cache_of(Shelf& s) {
  // After a failure the pointer is still null, so the next call tries again.
  if (!s.cache.load(std::memory_order_relaxed)) {
    BlockCache* c = make_cache(s.cache_bytes);
    if (!c) say("no memory for a block cache of %zu MB", s.cache_bytes >> 20);
    s.cache.store(c, std::memory_order_release);
  }
  return s.cache.load(std::memory_order_relaxed);
}

// The cache forgets the table's blocks while the table is still open. The slot is left null for
// the caller to erase, and the published set still holds the old pointer until publish runs.
void retire(Shelf& s, std::unique_ptr<Loaded>& l) {
  if (BlockCache* c = s.cache.load(std::memory_order_relaxed)) forget_table(*c, l->table);
  close_table(l->table);
  l.reset();
}

void drop_where(Shelf& s, bool (*match)(const Loaded&, const std::string&), const std::string& what,
                int& dropped) {
  for (auto& l : s.owned)
    if (match(*l, what)) {
      retire(s, l);
      dropped++;
    }
  std::erase_if(s.owned, [](const std::unique_ptr<Loaded>& l) { return !l; });
}

std::string without_slash(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // A lone "/" is kept as the root. Loading and detaching both strip this way, so "tables/" and
  // "tables" match.
  return dir;
}

std::string base_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "KQKR_w.tsw" -> stem "KQKR", side 0; false for any other form.
bool parse_file_name(const std::string& name, TableKind kind, std::string& stem, int& side) {
  const std::string ext = extension(kind);
  // The shortest form is one letter, "_w" or "_b", and the extension.
  if (name.size() < ext.size() + 3 || name.compare(name.size() - ext.size(), ext.size(), ext))
    return false;
  // For "KQKR_w.tsw" this is 10 - 4 - 2 = 4, the place of the underscore.
  const std::size_t under = name.size() - ext.size() - 2;
  if (name[under] != '_' || (name[under + 1] != 'w' && name[under + 1] != 'b')) return false;
  stem = name.substr(0, under);
  side = name[under + 1] == 'w' ? 0 : 1;
  return !stem.empty();
}

// Opens one file and adds it, replacing a table of the same ending and side.
bool add_file(Shelf& s, TableKind kind, const std::string& path, const std::string& dir) {
  std::string stem, error;
  int side = -1;
  // A name of another form is no error: open_table then gets side -1 and no stem to compare with.
  const bool named = parse_file_name(base_name(path), kind, stem, side);
  auto l = std::make_unique<Loaded>();
  if (!open_table(path, l->table, error, &kind, named ? side : -1,
                  named ? stem.c_str() : nullptr)) {
    say("%s, table not used", error.c_str());
    return false;
  }
  l->path = path;
  l->dir = dir;
  // The key comes from the opened table, not from the file name, so a file with any name can be
  // found.
  l->key = key_of(l->table.ending.name, l->table.side);
  // The older table goes only after the new file has opened, so a bad file never costs a table
  // that already works.
  for (auto& old : s.owned)
    if (old->key == l->key) retire(s, old);
  std::erase_if(s.owned, [](const std::unique_ptr<Loaded>& o) { return !o; });
  s.owned.push_back(std::move(l));
  return true;
}

const Loaded* find(TableKind kind, const Men& men, Placement& p) {
  const TableSet* set = shelf(kind).current.load(std::memory_order_acquire);
  // locate fills p with the ending, side and index, and the key below is built from them.
  if (!set || set->tables.empty() || !locate(men, p)) return nullptr;
  const std::uint64_t key = key_of(p.ending.name, p.side);
  const auto at = std::lower_bound(set->tables.begin(), set->tables.end(), key,
                                   [](const Loaded* l, std::uint64_t k) { return l->key < k; });
  // lower_bound gives the first key not below the wanted one, which may belong to another ending,
  // so equality is tested too.
  return at != set->tables.end() && (*at)->key == key ? *at : nullptr;
}

}  // namespace

bool own_probe(TableKind kind, const Men& men, Score& score) {
  Placement p;
  const Loaded* l = find(kind, men, p);
  BlockCache* cache = shelf(kind).cache.load(std::memory_order_acquire);
  return l && cache && probe(l->table, p.index, *cache, score);
}

int own_load_directory(TableKind kind, const char* dir_text) {
  Shelf& s = shelf(kind);
  const std::string dir = without_slash(dir_text);
  DIR* d = opendir(dir.c_str());
  // A directory that cannot be opened changes nothing and is not remembered for a rescan.
  if (!d) return 0;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    const std::string ext = extension(kind);
    if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
      names.push_back(name);
  }
  closedir(d);
  // readdir gives names in no set order; sorting makes the load order, and so which of two equal
  // tables wins, repeatable.
  std::sort(names.begin(), names.end());
  // The cache is needed only when there are files to load; an empty directory is still remembered.
  if (!names.empty() && !cache_of(s)) return 0;
  int loaded = 0;
  for (const std::string& name : names) loaded += add_file(s, kind, dir + "/" + name, dir);
  if (std::find(s.dirs.begin(), s.dirs.end(), dir) == s.dirs.end()) s.dirs.push_back(dir);
  publish(s);
  return loaded;
}

bool own_load_file(const char* path) {
  Shelf& s = shelf(TableKind::Wdl);
  if (!cache_of(s)) return false;
  const std::string p = path;
  const std::size_t slash = p.rfind('/');
  const bool ok =
      add_file(s, TableKind::Wdl, p, slash == std::string::npos ? "." : p.substr(0, slash));
  // Needed even after a failure to keep one path; after a replacement the old set would still
  // point at the closed table.
  publish(s);
  return ok;
}

int own_detach_file(const char* path) {
  Shelf& s = shelf(TableKind::Wdl);
  int dropped = 0;
  // A bare file name drops the wdl tables of that name from every directory; a full path has to
  // equal the text it was loaded with.
  drop_where(
      s,
      [](const Loaded& l, const std::string& p) { return l.path == p || base_name(l.path) == p; },
      path, dropped);
  publish(s);
  return dropped;
}

int own_detach_directory(const char* dir) {
  Shelf& s = shelf(TableKind::Wdl);
  int dropped = 0;
  drop_where(
      s, [](const Loaded& l, const std::string& d) { return l.dir == d; }, without_slash(dir),
      dropped);
  // Without this the next rescan would bring the tables back.
  std::erase(s.dirs, without_slash(dir));
  publish(s);
  return dropped;
}

void own_drop(TableKind kind) {
  Shelf& s = shelf(kind);
  for (auto& l : s.owned) retire(s, l);
  // Takes out the slots that retire left null, before publish reads through them.
  s.owned.clear();
  s.dirs.clear();
  publish(s);
}

int own_rescan(TableKind kind) {
  // A copy, because own_load_directory works on the shelf's own list.
  const std::vector<std::string> dirs = shelf(kind).dirs;
  int n = 0;
  for (const std::string& d : dirs) n += own_load_directory(kind, d.c_str());
  return n;
}

bool own_set_cache(TableKind kind, std::size_t bytes) {
  // the cache is made with the first table, so a library without tables costs nothing
  Shelf& s = shelf(kind);
  if (BlockCache* old = s.cache.load(std::memory_order_relaxed)) {
    // The new cache is made while the old one still exists, so both need memory for a moment, but
    // a failure leaves the old one in use. The pointer is switched before the old cache is
    // destroyed.
    BlockCache* fresh = make_cache(bytes);
    if (!fresh) return false;  // the old cache stays
    s.cache.store(fresh, std::memory_order_release);
    destroy_block_cache(old);
  }
  s.cache_bytes = bytes;
  return true;
}

int omni_code(const Score& score) {
  // With the base of 3 given in the header, a loss in 4 moves gives 7, and from 252 moves on the
  // code stays at 255 so that it fits a byte.
  return score.wdl > 0    ? vornath::OmniWin
         : score.wdl == 0 ? vornath::OmniDraw
                          : std::min(255, vornath::OmniMated + score.moves);
}

bool own_has(TableKind kind, const Men& men) {
  Placement p;
  return find(kind, men, p) != nullptr;
}

bool own_probe_distance(const Men& men, int& code) {
  Score score;
  if (!own_probe(TableKind::Distance, men, score)) return false;
  code = omni_code(score);
  return true;
}

int own_max_men(TableKind kind) {
  const TableSet* set = shelf(kind).current.load(std::memory_order_acquire);
  return set ? set->max_men : 0;
}

int own_list_names(TableKind kind) {
  const Shelf& s = shelf(kind);
  for (const auto& l : s.owned) say("%s %s", kind_name(kind), l->path.c_str());
  return int(s.owned.size());
}

int own_list_info(TableKind kind) {
  const Shelf& s = shelf(kind);
  for (const auto& l : s.owned) {
    const Table& t = l->table;
    say("%s %s: %s, %s to move, %llu entries in %u blocks, longest mate %u", kind_name(kind),
        l->path.c_str(), t.ending.name, t.side == 0 ? "first side" : "second side",
        (unsigned long long)t.ending.size, t.block_count, t.longest);
  }
  return int(s.owned.size());
}

}  // namespace tesso
