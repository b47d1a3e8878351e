#include "shell/timer.h"

#include <algorithm>
#include <cstdio>

#include "base/print.h"
#include "board/make.h"
#include "platform/clock.h"
#include "search/tt.h"
#include "shell/commands.h"
#include "shell/driver.h"
#include "shell/flags.h"
#include "shell/go.h"
#include "shell/options.h"
#include "shell/report.h"
#include "shell/root.h"
#include "smp/threads.h"

namespace vornath {

namespace {

// A mate search, a limit a GUI may give besides the clock (the node limit is
// tested where the nodes are counted, node_limit_check).
bool extra_limit_reached(int n) {
  if (n != 0 && MateLimit) {
    int s = RootScore;
    if (s > MateReport && (30064 - s) / 128 <= MateLimit) return true;
  }
  return false;
}

void alternative_time_check(int n, i64 t) {
  // 5. depth limit
  if (n != 0 && n == MaxDepth) {
    halt_search(n);
    return;
  }
  if (extra_limit_reached(n)) {
    halt_search(n);
    return;
  }
  // 6. status line
  if (t - LastInfoTime.load(std::memory_order_relaxed) > 1000000) periodic_info(t);
  // 7., 8. no time decisions while pondering, in analysis or early on
  if (!DO_PONDER && !Infinite && !(n >= 1 && n <= 7)) {
    // 9. hard limit
    if (t > AbsoluteTime) {
      halt_search(n);
      return;
    }
    if (n != 0 || NEW_PONDERHIT) {
      print("DebugTimeA: NEW_PONDERHIT %d INCREASED_DEPTH %d time_factor %f ", int(NEW_PONDERHIT),
            int(INCREASED_DEPTH), double(time_factor));
      print("MOVES: EASY %d BATTLE %d BAD %d ", int(EasyMove), int(BattleMove), int(BadMove));
      print(" TIMES: EASY %lld BATTLE %lld ORDINARY %lld CLOCK %lld\n", (long long)EasyTime,
            (long long)BattleTime, (long long)OrdinaryTime, (long long)t);
      NEW_PONDERHIT = false;
      bool due = (!BadMove && t >= BattleTime) || (EasyMove && t >= EasyTime) ||
                 (!BattleMove && !BadMove && t >= OrdinaryTime);
      if (due) {
        // One extension per search when the clock runs ahead of the period's pace.
        if (!INCREASED_DEPTH && time_factor > 1.05f) {
          INCREASED_DEPTH = true;
        } else {
          halt_search(n);
          return;
        }
      }
    }
  }
  if (n != 0) return;
  read_search_input();
}

}  // namespace

void time_check(Position& root, int n) {
  i64 t = tick() - StartTime;
  // 1. nothing to play yet
  if (RootBestMove == 0) return;
  // 2. a halt is under way
  if (HaltWorkers) {
    halt_search(n);
    return;
  }
  // 3. the driver is not deepening
  if (InputBlocked || !SearchRunning) return;
  // 4.
  if (AlternativeTimeUsage) {
    alternative_time_check(n, t);
    return;
  }
  // 5. depth limit, and the node and mate limits
  if (n != 0 && n == MaxDepth) {
    halt_search(n);
    return;
  }
  if (extra_limit_reached(n)) {
    halt_search(n);
    return;
  }
  // 6. status line once a second
  if (t - LastInfoTime.load(std::memory_order_relaxed) > 1000000) periodic_info(t);
  // 7. pondering and analysis stop only on request; 8. nor do the first iterations
  if (!DO_PONDER && !Infinite && !(n >= 1 && n <= 7)) {
    // 9. hard limit
    if (t > AbsoluteTime) {
      halt_search(n);
      return;
    }
    // 10. graded stops, at iteration ends and right after a ponderhit
    if (n != 0 || NEW_PONDERHIT) {
      NEW_PONDERHIT = false;
      if ((!BadMove && t >= BattleTime) || (EasyMove && t >= EasyTime) ||
          (!BattleMove && !BadMove && t >= OrdinaryTime)) {
        halt_search(n);
        return;
      }
    }
  }
  // 11. the iterative-deepening thread never reads input
  if (n != 0) return;
  read_search_input();
}

void request_halt() {
  StopSearch = true;
  DO_PONDER = false;
  Infinite = false;
  InputBlocked = true;
  HaltWorkers = true;
}

void halt_search(int n) {
  request_halt();
  // From the timer: stop the running search. At an iteration end the other
  // threads are idle and the driver returns on HaltWorkers by itself.
  if (n == 0) HaltAll();
}

void node_limit_check(Position& pos) {
  const u64 total = total_nodes();
  // Not before the root has a move to play: look again at the next node.
  if (RootBestMove == 0) {
    store_relaxed(pos.node_check_at, pos.nodes + 1);
    return;
  }
  if (total < NodeLimit) {
    // Other records count the rest: look again after this record's share of it.
    store_relaxed(pos.node_check_at, pos.nodes + node_share(NodeLimit - total));
    return;
  }
  store_relaxed(pos.node_check_at, ~u64(0));
  // The flags of a halt, and every record stopped now: the search thread
  // cannot wait for the driver as a halt from the timer does.
  halt_search(1);
  for (auto& thread : Pool)
    for (Position& p : thread) store_relaxed(p.stop, u8(1));
}

void ponder_hit() {
  if (!DO_PONDER) return;
  PonderHit = true;
  NEW_PONDERHIT = true;
  // The hard limit moves first: pondering time does not count against it.
  AbsoluteTime += tick() - StartTime;
  DO_PONDER = false;
}

void periodic_info(i64 t) {
  // 1.
  if (t < i64(OutputDelay) * 1000) return;
  OutputStarted = true;
  // 2.-5.
  u64 nodes = total_nodes();
  u64 tbhits = total_tb_hits();
  i64 cpu = process_cpu_time() - CpuBase.load(std::memory_order_relaxed);
  int hashfull = DoHashFull ? HashFull(u64(t) + nodes + u64(cpu)) : 0;
  i64 ms = t / 1000;
  i64 nps = ms ? i64(nodes / u64(ms)) * 1000 : 0;
  // 6. share of the machine's processors kept busy, per mille
  double span = double(t - LastInfoTime.load(std::memory_order_relaxed));
  double threads = double(Threads);
  double load =
      span > 0 ? (double(cpu) / (span * threads)) * 1000.0 * (threads / ProcessorCountDouble) : 0.0;
  int cpuload = int(std::min(load, 1000.0));
  // 7.
  char line[256];
  int n = std::snprintf(line, sizeof line, "info time %lld nodes %llu nps %lld", (long long)ms,
                        (unsigned long long)nodes, (long long)nps);
  if (hashfull) n += std::snprintf(line + n, sizeof line - n, " hashfull %d", hashfull);
  if (tbhits)
    n += std::snprintf(line + n, sizeof line - n, " tbhits %llu", (unsigned long long)tbhits);
  std::snprintf(line + n, sizeof line - n, " cpuload %d\n", cpuload);
  print("%s", line);
  // 8.
  CpuBase.fetch_add(cpu, std::memory_order_relaxed);
  LastInfoTime.store(t, std::memory_order_relaxed);
}

void timer_main() {
  for (;;) {
    // 1. wait for the search to end
    TimerRunning = false;
    SearchWaiter = true;
    while (!SearchIdle) sleep_ms(1);
    SearchWaiter = false;
    TimerReady = true;
    InputBlocked = false;
    // 2. sleep until a search switches us on, or we are told to end
    for (;;) {
      event_wait(TimerEvent);
      if (TimerExit) {
        TimerExitAck = true;
        return;
      }
      if (TimerOn) break;
    }
    // 3. one check a millisecond
    TimerRunning = true;
    while (TimerOn) {
      SearchWaiter = true;
      sleep_ms(1);
      if (TimerOn) {
        time_check(RootPosition, 0);
        pace_idle_search();
      }
    }
  }
}

}  // namespace vornath
