#include "gaviota.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtb-probe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "say.h"

namespace tesso {

namespace {

constexpr const char* Suffix = ".gtb.cp";

// Endings in sorted order; published by count, changed only by the
// management calls, which never overlap a probe.
std::vector<std::string> Endings;
std::atomic<int> EndingCount{0};
std::vector<std::string> Directories;
int Scheme = 0;  // tb_CP1 .. tb_CP4, 0 before the first directory
bool Started = false;
std::size_t CacheBytes = std::size_t(16) << 20;

// The compression scheme of a Gaviota file name, 0 when it is none.
int scheme_of(const char* name, std::string& ending) {
  const char* at = std::strstr(name, Suffix);
  if (!at || at == name) return 0;
  const char digit = at[std::strlen(Suffix)];
  if (digit < '1' || digit > '4' || at[std::strlen(Suffix) + 1]) return 0;
  ending.assign(name, at);
  for (char& c : ending) c = char(std::tolower((unsigned char)c));
  return digit - '0';
}

// Debian's Gaviota library gives wrong distances when probed from several
// threads at once (the concurrency test shows it), so its probes take turns.
std::mutex ProbeLock;

// Gaviota opens its files as probes need them, so the path list it was
// started with lives until the next start.
const char** Paths = nullptr;

bool restart() {
  const char** paths = tbpaths_init();
  for (const std::string& d : Directories) paths = tbpaths_add(paths, d.c_str());
  if (Started) {
    tb_restart(0, Scheme, paths);
    tbcache_restart(CacheBytes, 10);
  } else {
    tb_init(0, Scheme, paths);
    tbcache_init(CacheBytes, 10);
    Started = true;
  }
  if (Paths) tbpaths_done(Paths);
  Paths = paths;
  return tb_is_initialized();
}

bool listed(const char* name) {
  const int n = EndingCount.load(std::memory_order_relaxed);
  const auto end = Endings.begin() + n;
  return std::binary_search(Endings.begin(), end, std::string(name));
}

// Why Gaviota must not see the file `name` of the directory `dir_fd`, or null.
const char* unusable(int dir_fd, const char* name) {
  struct stat st;
  if (fstatat(dir_fd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) return "not a regular file";
  unsigned char head[32] = {};
  const int fd = openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  const bool read = fd >= 0 && pread(fd, head, sizeof head, 0) == ssize_t(sizeof head);
  if (fd >= 0) close(fd);
  if (!read) return "truncated";
  // a real header is never all zeros
  for (unsigned char b : head)
    if (b) return nullptr;
  return "not a Gaviota table";
}

void names_of(const Men& men, char* white_first, char* black_first) {
  ending_name(men, white_first, true);
  ending_name(men, black_first, false);
  for (char* p = white_first; *p; p++) *p = char(std::tolower((unsigned char)*p));
  for (char* p = black_first; *p; p++) *p = char(std::tolower((unsigned char)*p));
}

}  // namespace

int gaviota_register(const char* dir) {
  DIR* d = opendir(dir);
  if (!d) return 0;
  std::vector<std::string> found;
  int scheme = 0;
  bool mixed = false;
  while (dirent* e = readdir(d)) {
    std::string ending;
    const int s = scheme_of(e->d_name, ending);
    if (!s) continue;
    // Gaviota opens every file of a directory it is given: a FIFO would
    // block that open for good, and an empty or zeroed file crashes it.
    // Such a directory is not given to it.
    if (const char* why = unusable(dirfd(d), e->d_name)) {
      say("%s/%s: %s, no Gaviota table of that directory is used", dir, e->d_name, why);
      closedir(d);
      return 0;
    }
    if (scheme && s != scheme) mixed = true;
    scheme = scheme ? scheme : s;
    if (s == scheme) found.push_back(ending);
  }
  closedir(d);
  if (found.empty()) return 0;
  if (mixed) say("%s: Gaviota tables of more than one compression, only cp%d used", dir, scheme);
  if (Scheme && scheme != Scheme) {
    say("%s: Gaviota tables in cp%d, but cp%d is in use: not used", dir, scheme, Scheme);
    return 0;
  }
  if (std::find(Directories.begin(), Directories.end(), dir) != Directories.end())
    return int(found.size());  // registered before: Gaviota already has it
  Scheme = scheme;
  Directories.push_back(dir);
  if (!restart()) {
    say("%s: the Gaviota tables could not be opened", dir);
    Directories.pop_back();
    if (Directories.empty()) Scheme = 0;
    restart();
    return 0;
  }
  EndingCount.store(0, std::memory_order_relaxed);
  for (std::string& f : found)
    if (std::find(Endings.begin(), Endings.end(), f) == Endings.end()) Endings.push_back(f);
  std::sort(Endings.begin(), Endings.end());
  EndingCount.store(int(Endings.size()), std::memory_order_relaxed);
  return int(found.size());
}

void gaviota_drop() {
  EndingCount.store(0, std::memory_order_relaxed);
  Endings.clear();
  Directories.clear();
  Scheme = 0;
  if (Started) {
    tbcache_done();
    tb_done();
    Started = false;
  }
  if (Paths) Paths = tbpaths_done(Paths);
}

void gaviota_set_cache(std::size_t bytes) {
  CacheBytes = bytes;
  if (Started) tbcache_restart(CacheBytes, 10);
}

bool gaviota_has(const Men& men) {
  if (EndingCount.load(std::memory_order_relaxed) == 0) return false;
  char a[16], b[16];
  names_of(men, a, b);
  return listed(a) || listed(b);
}

bool gaviota_probe(const Men& men, int& code) {
  if (!gaviota_has(men)) return false;
  static constexpr unsigned char Type[8] = {tb_NOPIECE, tb_PAWN,   tb_KNIGHT, tb_KING,
                                            tb_BISHOP,  tb_BISHOP, tb_ROOK,   tb_QUEEN};
  unsigned ws[MaxMen + 2], bs[MaxMen + 2];
  unsigned char wp[MaxMen + 2], bp[MaxMen + 2];
  ws[0] = men.white_king;
  bs[0] = men.black_king;
  wp[0] = bp[0] = tb_KING;
  int nw = 1, nb = 1;
  for (int i = 0; i < men.count; i++) {
    const unsigned c = men.code[i];
    if (c < 8) {
      ws[nw] = men.square[i];
      wp[nw++] = Type[c];
    } else {
      bs[nb] = men.square[i];
      bp[nb++] = Type[c & 7];
    }
  }
  ws[nw] = bs[nb] = tb_NOSQUARE;
  wp[nw] = bp[nb] = tb_NOPIECE;
  unsigned info = 0, plies = 0;
  const unsigned stm = men.white_to_move ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE;
  {
    std::lock_guard<std::mutex> turn(ProbeLock);
    if (!tb_probe_hard(stm, tb_NOSQUARE, tb_NOCASTLE, ws, bs, wp, bp, &info, &plies)) return false;
  }
  if (info == tb_DRAW) {
    code = vornath::OmniDraw;
    return true;
  }
  if (info != tb_WMATE && info != tb_BMATE) return false;
  const bool mover_wins = (info == tb_WMATE) == men.white_to_move;
  // Gaviota counts plies; a loss in n moves is 2n plies
  code = mover_wins ? vornath::OmniWin : std::min(255, vornath::OmniMated + int(plies / 2));
  return true;
}

int gaviota_count() { return EndingCount.load(std::memory_order_relaxed); }

const char* gaviota_ending(int i) {
  return i >= 0 && i < gaviota_count() ? Endings[i].c_str() : "";
}

}  // namespace tesso
