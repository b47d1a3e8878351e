// A stand-in tablebase library for the tests, built as a shared object with
// the exports the engine binds. Its "tables" are text files:
//   LoadWdlBases(dir) reads dir/wdl.txt, RegisterOmniBases(dir) reads dir/omni.txt
//   (and fails, keeping the tables it had, when the file is missing);
//   each line is "<FEN board field> <w|b> <value>", "default <w|b> <value>"
//   or "fused no" (no table for any record that lists a fused pawn pair).
// Kings alone are a draw without any file. A record is turned back into a
// board and compared with the listed boards, so a wrongly built record finds
// nothing. Management calls print what they were given, one line each.
// The record layout is read by byte offset, independently of the engine.
//
// Every export takes one lock, so searches on several threads may probe it.
//
// Built twice: the second copy (FAKE_TB_PARTIAL) lacks two exports.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
  unsigned char board[64];
  int white_to_move;
  int value;
};

struct Table {
  std::vector<Entry> entries;
  bool loaded = false;
  bool has_default[2] = {false, false};  // [white_to_move]
  int default_value[2] = {0, 0};
  bool fused_allowed = true;
};

std::mutex lock;
using Guard = std::lock_guard<std::mutex>;

Table wdl, omni;
int probe_calls = 0;
int last_wdl_mode = -1;
std::vector<std::string> has_log;  // records offered to HAS_*, as hex

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int piece_code(char c) {
  const char* letters = "PNKBRQ";
  const int codes[] = {1, 2, 3, 4, 6, 7};
  for (int i = 0; i < 6; i++) {
    if (c == letters[i]) return codes[i];
    if (c == letters[i] + 32) return codes[i] + 8;
  }
  return -1;
}

// FEN board field; bishops get the light-square code whatever their square.
bool parse_board(const std::string& field, unsigned char* board) {
  std::memset(board, 0, 64);
  int rank = 7, file = 0;
  for (char c : field) {
    if (c == '/') {
      rank--;
      file = 0;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
    } else {
      const int code = piece_code(c);
      if (code < 0 || file > 7 || rank < 0) return false;
      board[rank * 8 + file++] = (unsigned char)code;
    }
  }
  return rank == 0;
}

// False, keeping what was loaded, when the directory has no such file.
bool load(Table& t, const char* dir, const char* name) {
  std::ifstream in(std::string(dir) + "/" + name);
  if (!in) return false;
  t = Table{};
  t.loaded = true;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string first, side, value;
    words >> first >> side >> value;
    if (first == "fused" && side == "no") {
      t.fused_allowed = false;
    } else if (first == "default") {
      t.has_default[side == "w"] = true;
      t.default_value[side == "w"] = std::atoi(value.c_str());
    } else if (!first.empty()) {
      Entry e;
      if (!parse_board(first, e.board)) continue;
      e.white_to_move = side == "w";
      e.value = std::atoi(value.c_str());
      t.entries.push_back(e);
    }
  }
  return true;
}

// The board a record describes; false when the record is malformed.
bool decode(const unsigned char* r, unsigned char* board, bool& fused, int& men) {
  std::memset(board, 0, 64);
  fused = false;
  men = r[13];
  if (men > 4 || r[8] > 63 || r[9] > 63 || r[8] == r[9] || r[10] > 1) return false;
  board[r[8]] = 3;
  board[r[9]] = 11;
  bool pawn = false;
  for (int i = 0; i < men; i++) {
    const int code = r[i], sq = r[4 + i];
    if (sq > 63 || board[sq]) return false;
    if (code == 8) {
      if (sq + 8 > 63 || board[sq + 8]) return false;
      board[sq] = 1;
      board[sq + 8] = 9;
      fused = pawn = true;
    } else {
      if (code == 0 || code == 3 || code == 5 || code == 11 || code == 13 || code > 15)
        return false;
      board[sq] = (unsigned char)code;
      if (code == 1 || code == 9) pawn = true;
    }
  }
  return r[11] == (pawn ? 1 : 0);
}

// The table's value for a record: listed board, then kings alone, then the default.
bool lookup(const Table& t, const unsigned char* r, int kings_value, int& value) {
  unsigned char board[64];
  bool fused;
  int men;
  if (!decode(r, board, fused, men)) return false;
  for (const Entry& e : t.entries) {
    if (e.white_to_move == r[10] && std::memcmp(e.board, board, 64) == 0) {
      value = e.value;
      return true;
    }
  }
  if (men == 0) {
    value = kings_value;
    return true;
  }
  if (!t.has_default[r[10]]) return false;
  value = t.default_value[r[10]];
  return true;
}

int has(const Table& t, const unsigned char* r) {
  char hex[33];
  for (int i = 0; i < 16; i++) std::snprintf(hex + 2 * i, 3, "%02x", r[i]);
  has_log.push_back(hex);
  unsigned char board[64];
  bool fused;
  int men;
  if (!decode(r, board, fused, men)) return 0;
  if (fused && !t.fused_allowed) return 0;
  return men == 0 || t.loaded;
}

}  // namespace

extern "C" {

int HAS_WdlBase(unsigned char* r) {
  Guard g(lock);
  return has(wdl, r);
}
#ifndef FAKE_TB_PARTIAL
int HAS_OmniBase(unsigned char* r) {
  Guard g(lock);
  return has(omni, r);
}
#endif

unsigned char TessoWdlLibScore(unsigned char* r, int* result, int mode) {
  Guard g(lock);
  probe_calls++;
  last_wdl_mode = mode;
  int v;
  if (!lookup(wdl, r, 0, v)) return 0;
  *result = v;
  r[14] = 3;  // nodes the library claims to have visited
  return 1;
}

unsigned char TessoOmniLibScore(unsigned char* r, int* result, int) {
  Guard g(lock);
  probe_calls++;
  int v;
  if (!lookup(omni, r, 2, v)) return 0;
  *result = v;
  return 1;
}

void TessoBaseLibStartUp(int n) { say("fake StartUp %d", n); }
void GetTessoBaseLibraryVersion(char* buffer) { std::strcpy(buffer, "fake-0.1"); }

#ifndef FAKE_TB_PARTIAL
int LoadWdlBases(const char* dir) {
  say("fake LoadWdlBases %s", dir);
  Guard g(lock);
  return load(wdl, dir, "wdl.txt");
}
#endif
int RegisterOmniBases(const char* dir) {
  say("fake RegisterOmniBases %s", dir);
  Guard g(lock);
  return load(omni, dir, "omni.txt");
}
int UnLoadWdlBases() {
  say("fake UnLoadWdlBases");
  Guard g(lock);
  wdl = Table{};
  return 1;
}
int DeRegisterOmniBases() {
  say("fake DeRegisterOmniBases");
  Guard g(lock);
  omni = Table{};
  return 1;
}
int SetCacheOmniBase(int mb) {
  say("fake SetCacheOmniBase %d", mb);
  return 2 * mb;  // the size applied
}
int SetCacheWdlBase(int mb) {
  say("fake SetCacheWdlBase %d", mb);
  return 0;  // keep the size asked for
}
void SetWeakProbeLoading(int on) { say("fake SetWeakProbeLoading %d", on); }
void ResumeTableLoader() { say("fake ResumeTableLoader"); }
void SuspendTableLoader() { say("fake SuspendTableLoader"); }
int TessoLibBulkLoadFile(const char* name) {
  say("fake BulkLoadFile %s", name);
  return 1;
}
int TessoLibBulkDetachFile(const char* name) {
  say("fake BulkDetachFile %s", name);
  return 1;
}
int TessoLibBulkLoadDirectory(const char* dir) {
  say("fake BulkLoadDirectory %s", dir);
  return 1;
}
int TessoLibBulkDetachDirectory(const char* dir) {
  say("fake BulkDetachDirectory %s", dir);
  return 1;
}
int GetMaximumWdlPieces() { return 5; }
void ResetWdlCounters() {
  say("fake ResetWdlCounters");
  Guard g(lock);
  probe_calls = 0;
}
void SendWdlCounters(int n) {
  Guard g(lock);
  say("fake counters %d probes %d", n, probe_calls);
}

// Bound, never called: calling one ends the process.
void RegisterTessoOmniBasesInDirectory() { std::abort(); }
void LoadTessoWdlBasesInDirectory() { std::abort(); }
void TessoBaseLibExit() { std::abort(); }
void OmniBase_FileNames() { std::abort(); }
void WdlBase_FileNames() { std::abort(); }
void FilesInfo_OmniBase() { std::abort(); }
void FilesInfo_WdlBase() { std::abort(); }

// Test controls, looked up by tests running in the same process.
int FakeTb_ProbeCalls() {
  Guard g(lock);
  return probe_calls;
}
int FakeTb_LastWdlMode() {
  Guard g(lock);
  return last_wdl_mode;
}
int FakeTb_HasLogSize() {
  Guard g(lock);
  return int(has_log.size());
}
const char* FakeTb_HasLogEntry(int i) {
  Guard g(lock);
  return has_log[i].c_str();
}
void FakeTb_ClearLog() {
  Guard g(lock);
  has_log.clear();
}

}  // extern "C"
