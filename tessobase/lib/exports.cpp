// The 29 exports the engine binds by name, with C linkage and the
// signatures of the contract header; nothing else leaves the library
// (exports.map, exports.def). Each export reads the record, asks our own tables first
// and the Gaviota tables second, and counts what it did.
//
// Kings alone are a draw without any table. A record with a fused pawn pair
// has no table, so the engine unfuses it and asks again. A record with an
// en-passant square is answered from our own tables: the best of its stored
// value and its en-passant captures (passant.h); Gaviota is not asked.
// The wdl score writes 1 into byte 14 (one probe's work). Its weak mode is
// answered only while SetWeakProbeLoading allows it and the loader is not
// suspended; definite and lookup probes are always answered.
//
// The seven exports the engine binds but never calls take no arguments, so
// that a call of any form is harmless:
//   RegisterTessoOmniBasesInDirectory / LoadTessoWdlBasesInDirectory: scan the
//     registered (loaded) directories again for files added since; the table count.
//   TessoBaseLibExit: drop every table and cache; the library stays usable.
//   OmniBase_FileNames / WdlBase_FileNames: one line naming the loaded files.
//   FilesInfo_OmniBase / FilesInfo_WdlBase: one line per table with its sizes.
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <type_traits>

#include "gaviota.h"
#include "men.h"
#include "own_tables.h"
#include "passant.h"
#include "say.h"

using namespace tesso;
using vornath::ProbeRecord;

namespace {

// TESSO_SYSTEM_NAME comes from the build: "Linux" or "Windows"
constexpr char Version[] = "1.0 x86-64 " TESSO_SYSTEM_NAME;
static_assert(sizeof Version <= 24, "the version buffer holds 24 bytes");

constexpr int CacheMegabytesMax = 65536;
constexpr int DefaultCacheMegabytes = 16;

int CacheMegabytes[2] = {DefaultCacheMegabytes, DefaultCacheMegabytes};  // wdl, distance
std::atomic<bool> WeakLoading{true};  // weak probes may read from the files
std::atomic<bool> LoaderSuspended{false};

// Probe counters, relaxed: a total that is a few probes stale is fine.
struct Counters {
  std::atomic<unsigned long long> wdl_probes, wdl_answers, wdl_weak_refused, omni_probes,
      omni_answers, gaviota_answers;
};
Counters Count;

void add(std::atomic<unsigned long long>& c, unsigned long long n = 1) {
  c.fetch_add(n, std::memory_order_relaxed);
}

bool is_directory(const char* dir) {
  struct stat st;
  return dir && *dir && stat(dir, &st) == 0 && S_ISDIR(st.st_mode);
}

bool kings_alone(const Men& men) { return men.count == 0; }

// A record the tables may answer; `ep` is its en-passant square, or -1.
bool answerable(ProbeRecord* r, Men& men, int& ep) {
  if (!r) return false;
  const RecordRead read = read_record(*r, men);
  ep = read == RecordRead::Passant ? r->ep_square : -1;
  return read == RecordRead::Men || read == RecordRead::Passant;
}

std::size_t megabytes(int mb) { return std::size_t(mb) << 20; }

int clamp_megabytes(int mb) { return mb < 1 ? 1 : mb > CacheMegabytesMax ? CacheMegabytesMax : mb; }

int load_wdl_directory(const char* dir) {
  if (!is_directory(dir)) {
    say("wdl directory %s not found", dir ? dir : "");
    return 0;
  }
  const int n = own_load_directory(TableKind::Wdl, dir);
  if (n == 0) say("no usable wdl tables in %s", dir);
  return n;
}

int register_omni_directory(const char* dir) {
  if (!is_directory(dir)) {
    say("distance directory %s not found", dir ? dir : "");
    return 0;
  }
  const int own = own_load_directory(TableKind::Distance, dir);
  const int gaviota = gaviota_register(dir);
  if (own + gaviota == 0) say("no usable distance tables in %s", dir);
  return own + gaviota;
}

}  // namespace

extern "C" {

int HAS_WdlBase(ProbeRecord* r) {
  Men men;
  int ep;
  if (!answerable(r, men, ep)) return 0;
  return kings_alone(men) || own_has(TableKind::Wdl, men);
}

int HAS_OmniBase(ProbeRecord* r) {
  Men men;
  int ep;
  if (!answerable(r, men, ep)) return 0;
  return kings_alone(men) || own_has(TableKind::Distance, men) || (ep < 0 && gaviota_has(men));
}

unsigned char TessoWdlLibScore(ProbeRecord* r, int* result, int mode) {
  add(Count.wdl_probes);
  Men men;
  int ep;
  if (!answerable(r, men, ep) || !result) return 0;
  r->nodes = 1;
  int wdl = 0;
  if (!kings_alone(men)) {
    // weak probes are answered only while loading is allowed and not suspended
    if (mode == vornath::WdlWeak && (!WeakLoading.load(std::memory_order_relaxed) ||
                                     LoaderSuspended.load(std::memory_order_relaxed))) {
      add(Count.wdl_weak_refused);
      return 0;
    }
    Score score{};
    if (ep >= 0 ? !passant_score(TableKind::Wdl, men, ep, score)
                : !own_probe(TableKind::Wdl, men, score))
      return 0;
    wdl = score.wdl;
  }
  *result = wdl;
  add(Count.wdl_answers);
  return 1;
}

unsigned char TessoOmniLibScore(ProbeRecord* r, int* result, int) {
  add(Count.omni_probes);
  Men men;
  int ep;
  if (!answerable(r, men, ep) || !result) return 0;
  int code = vornath::OmniDraw;
  if (ep >= 0) {
    Score score;
    if (!passant_score(TableKind::Distance, men, ep, score)) return 0;
    code = omni_code(score);
  } else if (!kings_alone(men) && !own_probe_distance(men, code)) {
    if (!gaviota_probe(men, code)) return 0;
    add(Count.gaviota_answers);
  }
  *result = code;
  add(Count.omni_answers);
  return 1;
}

void GetTessoBaseLibraryVersion(char* buffer) {
  if (buffer) std::memcpy(buffer, Version, sizeof Version);
}

int LoadWdlBases(const char* dir) { return load_wdl_directory(dir) > 0; }

int RegisterOmniBases(const char* dir) { return register_omni_directory(dir) > 0; }

int UnLoadWdlBases() {
  own_drop(TableKind::Wdl);
  return 1;
}

int DeRegisterOmniBases() {
  own_drop(TableKind::Distance);
  gaviota_drop();
  return 1;
}

// Both sources of distances get a cache of the size asked for.
int SetCacheOmniBase(int mb) {
  mb = clamp_megabytes(mb);
  if (!own_set_cache(TableKind::Distance, megabytes(mb))) {
    say("no memory for a distance cache of %d MB, keeping %d MB", mb, CacheMegabytes[1]);
    return CacheMegabytes[1];
  }
  gaviota_set_cache(megabytes(mb));
  return CacheMegabytes[1] = mb;
}

int SetCacheWdlBase(int mb) {
  mb = clamp_megabytes(mb);
  if (!own_set_cache(TableKind::Wdl, megabytes(mb))) {
    say("no memory for a wdl cache of %d MB, keeping %d MB", mb, CacheMegabytes[0]);
    return CacheMegabytes[0];
  }
  return CacheMegabytes[0] = mb;
}

void TessoBaseLibStartUp(int) {
  SetCacheWdlBase(DefaultCacheMegabytes);
  SetCacheOmniBase(DefaultCacheMegabytes);
}

void SetWeakProbeLoading(int allow) { WeakLoading.store(allow != 0, std::memory_order_relaxed); }

void ResumeTableLoader() { LoaderSuspended.store(false, std::memory_order_relaxed); }

void SuspendTableLoader() { LoaderSuspended.store(true, std::memory_order_relaxed); }

int TessoLibBulkLoadFile(const char* name) { return name && own_load_file(name); }

int TessoLibBulkDetachFile(const char* name) {
  if (!name || own_detach_file(name) == 0) {
    say("%s is not loaded", name ? name : "");
    return 0;
  }
  return 1;
}

int TessoLibBulkLoadDirectory(const char* dir) { return load_wdl_directory(dir) > 0; }

int TessoLibBulkDetachDirectory(const char* dir) {
  if (!dir || own_detach_directory(dir) == 0) {
    say("no tables loaded from %s", dir ? dir : "");
    return 0;
  }
  return 1;
}

int GetMaximumWdlPieces() { return own_max_men(TableKind::Wdl); }

void ResetWdlCounters() {
  for (auto* c : {&Count.wdl_probes, &Count.wdl_answers, &Count.wdl_weak_refused,
                  &Count.omni_probes, &Count.omni_answers, &Count.gaviota_answers})
    c->store(0, std::memory_order_relaxed);
}

void SendWdlCounters(int) {
  const auto get = [](const std::atomic<unsigned long long>& c) {
    return c.load(std::memory_order_relaxed);
  };
  say("wdl probes %llu answered %llu weak refused %llu, distance probes %llu answered %llu "
      "(Gaviota %llu)",
      get(Count.wdl_probes), get(Count.wdl_answers), get(Count.wdl_weak_refused),
      get(Count.omni_probes), get(Count.omni_answers), get(Count.gaviota_answers));
}

int RegisterTessoOmniBasesInDirectory() { return own_rescan(TableKind::Distance); }

int LoadTessoWdlBasesInDirectory() { return own_rescan(TableKind::Wdl); }

void TessoBaseLibExit() {
  own_drop(TableKind::Wdl);
  own_drop(TableKind::Distance);
  gaviota_drop();
}

int OmniBase_FileNames() {
  const int n = own_list_names(TableKind::Distance);
  for (int i = 0; i < gaviota_count(); i++) say("Gaviota %s", gaviota_ending(i));
  return n + gaviota_count();
}

int WdlBase_FileNames() { return own_list_names(TableKind::Wdl); }

int FilesInfo_OmniBase() { return own_list_info(TableKind::Distance); }

int FilesInfo_WdlBase() { return own_list_info(TableKind::Wdl); }

}  // extern "C"

// The engine calls these through the contract's pointer types.
static_assert(std::is_same_v<decltype(&HAS_WdlBase), vornath::HasBaseFn>);
static_assert(std::is_same_v<decltype(&HAS_OmniBase), vornath::HasBaseFn>);
static_assert(std::is_same_v<decltype(&TessoWdlLibScore), vornath::ScoreFn>);
static_assert(std::is_same_v<decltype(&TessoOmniLibScore), vornath::ScoreFn>);
static_assert(std::is_same_v<decltype(&TessoBaseLibStartUp), vornath::IntArgFn>);
static_assert(std::is_same_v<decltype(&GetTessoBaseLibraryVersion), vornath::VersionFn>);
static_assert(std::is_same_v<decltype(&LoadWdlBases), vornath::TextFn>);
static_assert(std::is_same_v<decltype(&RegisterOmniBases), vornath::TextFn>);
static_assert(std::is_same_v<decltype(&UnLoadWdlBases), vornath::ActionFn>);
static_assert(std::is_same_v<decltype(&DeRegisterOmniBases), vornath::ActionFn>);
static_assert(std::is_same_v<decltype(&SetCacheOmniBase), vornath::SizeFn>);
static_assert(std::is_same_v<decltype(&SetCacheWdlBase), vornath::SizeFn>);
static_assert(std::is_same_v<decltype(&SetWeakProbeLoading), vornath::IntArgFn>);
static_assert(std::is_same_v<decltype(&ResumeTableLoader), vornath::VoidFn>);
static_assert(std::is_same_v<decltype(&SuspendTableLoader), vornath::VoidFn>);
static_assert(std::is_same_v<decltype(&TessoLibBulkLoadFile), vornath::TextFn>);
static_assert(std::is_same_v<decltype(&TessoLibBulkDetachFile), vornath::TextFn>);
static_assert(std::is_same_v<decltype(&TessoLibBulkLoadDirectory), vornath::TextFn>);
static_assert(std::is_same_v<decltype(&TessoLibBulkDetachDirectory), vornath::TextFn>);
static_assert(std::is_same_v<decltype(&GetMaximumWdlPieces), vornath::CountFn>);
static_assert(std::is_same_v<decltype(&ResetWdlCounters), vornath::VoidFn>);
static_assert(std::is_same_v<decltype(&SendWdlCounters), vornath::IntArgFn>);
