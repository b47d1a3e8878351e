#include "driver.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/format.h"
#include "core/table.h"
#include "core/writer.h"
#include "generate.h"
#include "platform/cpu.h"
#include "platform/memory.h"

namespace {

using namespace tesso;
using Clock = std::chrono::steady_clock;

std::mutex PrintLock;

double megabytes(std::uint64_t bytes) { return double(bytes) / (1024.0 * 1024.0); }

long peak_rss_kb() { return long(vornath::peak_resident_memory() / 1024); }

int pawn_count(const Ending& e) {
  int n = 0;
  for (int i = 0; i < e.count; ++i) n += e.kind[i] == Pawn;
  return n;
}

}  // namespace

namespace tesso::gen {

bool tables_present(const std::string& dir, const Ending& e) {
  for (int side = 0; side < 2; ++side)
    for (TableKind k : {TableKind::Wdl, TableKind::Distance})
      if (!std::filesystem::exists(dir + "/" + table_file_name(e.name, side, k))) return false;
  return true;
}

bool load_values(const std::string& dir, const Ending& e, gen::Values& v, std::string& error) {
  for (int side = 0; side < 2; ++side) {
    Table t;
    const TableKind kind = TableKind::Distance;
    if (!open_table(dir + "/" + table_file_name(e.name, side, kind), t, error, &kind, side, e.name))
      return false;
    const bool ok = read_all(t, v.side[side], error);
    close_table(t);
    if (!ok) return false;
  }
  return true;
}

bool write_ending(const std::string& dir, const Ending& e, const gen::Values& v,
                  const gen::GenerationStats& s, bool progress, std::string& error) {
  for (int side = 0; side < 2; ++side) {
    std::vector<std::uint8_t> wdl(v.side[side].size());
    for (std::size_t i = 0; i < wdl.size(); ++i) {
      const unsigned raw = v.side[side][i];
      wdl[i] = std::uint8_t(raw == DistanceNone         ? WdlNone
                            : raw == DistanceDraw       ? WdlDraw
                            : (raw - DistancePlies) % 2 ? WdlWin
                                                        : WdlLoss);
    }
    for (TableKind kind : {TableKind::Wdl, TableKind::Distance}) {
      const std::string name = table_file_name(e.name, side, kind);
      const std::string path = dir + "/" + name;
      if (!(kind == TableKind::Wdl
                ? write_table(path, e, side, kind, wdl, s.longest[side], error)
                : write_table(path, e, side, kind, v.side[side], s.longest[side], error)))
        return false;
      if (!progress) continue;
      const double legal = double(std::max<std::uint64_t>(1, s.legal[side]));
      std::lock_guard<std::mutex> guard(PrintLock);
      std::printf("  %-14s %llu positions: won %.1f%% drawn %.1f%% lost %.1f%%, %.2f MB\n",
                  name.c_str(), (unsigned long long)s.legal[side],
                  100.0 * double(s.won[side]) / legal, 100.0 * double(s.drawn[side]) / legal,
                  100.0 * double(s.lost[side]) / legal,
                  megabytes(std::filesystem::file_size(dir + "/" + name)));
      std::fflush(stdout);
    }
  }
  return true;
}

}  // namespace tesso::gen

namespace {

// Every ending to make: those asked for and whatever they lead to that is not in DIR yet.
std::vector<Ending> plan(const std::string& dir, const std::vector<Ending>& asked) {
  std::vector<Ending> todo;
  std::set<std::string> seen;
  std::vector<Ending> stack = asked;
  while (!stack.empty()) {
    const Ending e = stack.back();
    stack.pop_back();
    if (!seen.insert(e.name).second) continue;
    const bool requested = std::any_of(asked.begin(), asked.end(), [&](const Ending& a) {
      return std::strcmp(a.name, e.name) == 0;
    });
    if (!requested && gen::tables_present(dir, e)) continue;
    todo.push_back(e);
    for (const Ending& s : successors(e)) stack.push_back(s);
  }
  // Captures lower the man count, promotions the pawn count: this order puts successors first.
  std::sort(todo.begin(), todo.end(), [](const Ending& a, const Ending& b) {
    if (a.count != b.count) return a.count < b.count;
    if (pawn_count(a) != pawn_count(b)) return pawn_count(a) < pawn_count(b);
    return std::strcmp(a.name, b.name) < 0;
  });
  return todo;
}

}  // namespace

namespace tesso::gen {

Known own_successors(const Known& known, const Ending& e) {
  Known mine;
  for (const Ending& s : successors(e))
    if (const auto it = known.find(s.name); it != known.end()) mine.insert(*it);
  return mine;
}

std::uint64_t kept_bytes(const Known& known) {
  std::uint64_t bytes = 0;
  for (const auto& [name, values] : known) {
    Ending e;
    if (!parse_ending(name, e) || e.count >= MaxMen) continue;
    for (const RawValues& r : values->side) bytes += r.narrow.size() + 2 * r.wide.size();
  }
  return bytes;
}

bool admits(std::uint64_t accounted, std::uint64_t resident, std::uint64_t estimate,
            std::uint64_t budget) {
  return std::max(accounted, resident) + estimate <= budget;
}

int available_cpus() { return std::max(1, vornath::processor_count()); }

std::uint64_t available_memory() { return vornath::available_memory(); }

int run_generation(const std::string& dir, const std::vector<Ending>& asked, int threads,
                   bool progress, std::uint64_t budget) {
  if (budget == 0) budget = available_memory() / 10 * 6;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::vector<Ending> todo = plan(dir, asked);
  const auto start = Clock::now();
  if (progress) {
    std::printf("tessogen: %zu endings into %s on %d threads, within %.0f MB\n", todo.size(),
                dir.c_str(), threads, megabytes(budget));
    std::fflush(stdout);
  }

  std::mutex lock;
  std::condition_variable changed;
  gen::Known known;
  // 0 waiting, 1 running, 2 done, 3 failed. An ending that fails, or that
  // needs one that failed, is left out; the others are still made.
  std::vector<int> status(todo.size(), 0);
  int running = 0;
  bool failed = false;

  auto needed_later = [&](const std::string& name) {
    for (std::size_t k = 0; k < todo.size(); ++k)
      if (status[k] < 2)
        for (const Ending& s : successors(todo[k]))
          if (name == s.name) return true;
    return false;
  };
  // Successors already in DIR are read once, when first needed, and only
  // once all of them are made: a table read for an ending that cannot start
  // yet would hold memory that no running ending's estimate counts.
  auto ready = [&](std::size_t k, std::string& error) {
    for (const Ending& s : successors(todo[k])) {
      if (known.count(s.name)) continue;
      for (std::size_t t = 0; t < todo.size(); ++t)
        if (std::strcmp(todo[t].name, s.name) == 0 && status[t] != 2) {
          if (status[t] == 3) error = std::string(todo[k].name) + " needs " + s.name + ", not made";
          return false;
        }
    }
    for (const Ending& s : successors(todo[k])) {
      if (known.count(s.name)) continue;
      auto v = std::make_shared<gen::Values>();
      if (!load_values(dir, s, *v, error)) return false;
      known[s.name] = v;
    }
    return true;
  };

  // Working memory of an ending: its values and counters (4 bytes a
  // position), the lists of positions resolved level by level and the wdl
  // entries made when it is written (3 more: with 2, single endings peaked
  // up to 12 % over, the lists growing by doubling), and the largest
  // successors, which are read back from DIR rather than kept.
  auto estimate = [&](std::size_t k) {
    std::uint64_t bytes = 7 * todo[k].size;
    for (const Ending& s : successors(todo[k]))
      if (s.count == MaxMen) bytes += 2 * s.size;
    return bytes;
  };
  std::uint64_t in_use = 0;

  auto worker = [&] {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      std::size_t pick = todo.size();
      bool waiting = false, left_out = false;
      const std::uint64_t accounted = gen::kept_bytes(known) + in_use;
      const std::uint64_t resident = vornath::resident_memory();
      for (std::size_t k = 0; k < todo.size() && pick == todo.size(); ++k) {
        if (status[k] != 0) continue;
        std::string error;
        // one ending runs even when it alone is over the budget
        if (running > 0 && !gen::admits(accounted, resident, estimate(k), budget)) {
          waiting = true;
        } else if (ready(k, error)) {
          pick = k;
        } else if (!error.empty()) {
          std::fprintf(stderr, "tessogen: %s\n", error.c_str());
          status[k] = 3;
          failed = left_out = true;
          changed.notify_all();
        } else {
          waiting = true;
        }
      }
      // an ending left out may leave out those that need it: look again
      if (pick == todo.size() && left_out) continue;
      if (!waiting && pick == todo.size()) return;
      if (pick == todo.size()) {
        changed.wait(guard);
        continue;
      }
      status[pick] = 1;
      ++running;
      const std::uint64_t reserved = estimate(pick);
      in_use += reserved;
      const int share = std::max(1, threads / running);
      const Ending e = todo[pick];
      gen::Known mine = gen::own_successors(known, e);
      guard.unlock();

      const auto begun = Clock::now();
      auto values = std::make_shared<gen::Values>();
      gen::GenerationStats stats;
      std::string error;
      bool ok = gen::generate(e, mine, share, *values, stats, error) &&
                write_ending(dir, e, *values, stats, progress, error);
      const double seconds = std::chrono::duration<double>(Clock::now() - begun).count();
      if (ok && progress) {
        std::lock_guard<std::mutex> print(PrintLock);
        std::printf("%s %.2f s, %.0f MB, longest mate %u; peak memory %.0f MB of %.0f MB\n", e.name,
                    seconds, megabytes(stats.bytes), std::max(stats.longest[0], stats.longest[1]),
                    double(peak_rss_kb()) / 1024.0, megabytes(budget));
        std::fflush(stdout);
      } else if (!ok) {
        std::fprintf(stderr, "tessogen: %s\n", error.c_str());
      }
      mine.clear();

      guard.lock();
      --running;
      in_use -= reserved;
      status[pick] = ok ? 2 : 3;
      if (!ok) failed = true;
      if (ok && e.count < MaxMen) known[e.name] = values;
      // The largest tables are read back when needed: a set of them in memory would not fit.
      for (auto it = known.begin(); it != known.end();) {
        Ending k;
        parse_ending(it->first, k);
        it = k.count < MaxMen && needed_later(it->first) ? std::next(it) : known.erase(it);
      }
      changed.notify_all();
      // what this ending and the tables just dropped freed, handed back
      // before the next is admitted on what is resident
      values.reset();
      guard.unlock();
      vornath::return_free_memory();
      guard.lock();
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(worker);
  for (auto& t : pool) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (progress || failed)
    std::printf("tessogen: %s in %.1f s, peak memory %.0f MB of %.0f MB\n",
                failed ? "FAILED" : "done", seconds, double(peak_rss_kb()) / 1024.0,
                megabytes(budget));
  return failed ? 1 : 0;
}

}  // namespace tesso::gen
