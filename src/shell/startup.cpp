/*
 * Brings the engine from a bare process to one that can take commands, in a single pass on the
 * calling thread. It first probes the processors, because the banner prints what was found. It
 * then points the root position at its static state stack, gives the options and flags their start
 * values, sizes the hashes and builds the evaluation tables. Only after that does it set up a new
 * game and start the threads, which share these globals; the timer thread, for one, passes
 * RootPosition to its time check.
 */
#include "shell/startup.h"

#include <cstdio>

#include "board/fen.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/tables.h"
#include "eval/eval_tables.h"
#include "eval/pawns.h"
#include "memory/hash_tables.h"
#include "memory/slab.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "search/tt.h"
#include "shell/driver.h"
#include "shell/flags.h"
#include "shell/options.h"
#include "shell/strength.h"
#include "shell/root.h"
#include "shell/timer.h"
#include "shell/uci.h"
#include "smp/threads.h"
#include "tablebase/tablebase.h"

namespace vornath {

Position RootPosition;

// The root's state stack: 262,144 bytes, one PlyState per ply.
alignas(64) static PlyState RootStack[StackSize];
// Fails the build when StackSize or the size of PlyState changes the total.
static_assert(sizeof RootStack == 262144);

// Enough for the stores below: they come before StartThreads, and starting a thread makes earlier
// writes visible to it.
static constexpr auto Relaxed = std::memory_order_relaxed;

static void print_banner() {
  std::printf("%s %s GamePlay\n", EngineName, EngineVersion);
  std::printf("Built for Linux x86-64 by the Vornath developers\n");
  std::printf("Vornath-Beta-213000c\n");
  std::printf("Battle Mode Enabled\n");
  std::printf("Prefetch Enabled\n");
  if (PopcntAvailable) std::printf("PopCnt Enabled\n");
  std::printf("CPUs Detected %d\n", ProcessorCount);
  if (ProcessorCount > 1) std::printf("Multicore Enabled\n");
  std::printf("TessoBases Support Enabled\n");
  std::printf("Zugzwang Detect Enabled\n");
  std::printf("Chess960 Support Enabled\n");
}

void startup() {
  // 1. processors; one search thread each, up to the pool's limit
  ProcessorCount = processor_count();
  // Scales the load in periodic_info: 4 fully busy threads on 8 processors give 1000 * 4 / 8 = 500
  // per mille.
  ProcessorCountDouble = double(ProcessorCount);
  Threads = start_threads();
  PopcntAvailable = popcnt_supported();

  // 2.
  LongClockMode.store(false, Relaxed);

  // 3. 4. the print lock is ready from static initialisation
  print_banner();
  // Output to a pipe is held in a buffer, so without the flush a GUI might not see the banner yet.
  std::fflush(stdout);

  // 5.
  VciMode.store(false, Relaxed);
  init_hash_defaults();

  // 6. the first record stays below the root as the ply before it
  RootPosition = Position{};
  // Must follow the assignment above, which overwrites the whole record, pointers included.
  RootPosition.stack = RootStack;
  RootPosition.cur = RootStack + 1;

  // 7.
  InitThreads();
  NodeCheck = node_limit_check;

  // 8.
  WhiteBishopPair = BlackBishopPair = 45;
  WhitePawn = BlackPawn = 100;
  WhiteKnight = BlackKnight = 300;
  WhiteLightBishop = WhiteDarkBishop = BlackLightBishop = BlackDarkBishop = 310;
  WhiteRook = BlackRook = 500;
  WhiteQueen = BlackQueen = 950;
  MaterialWeighting = PawnsWeighting = KingSafetyWeighting = StaticWeighting = MobilityWeighting =
      1024;

  // 9.
  PawnsHashOneEighth = 1;
  PawnsHash = 4;
  Hash = 32;
  ResizeHash();
  ResizePawnHash();
  ResizePvHash(2);
  ResizeEvalHash(256);
  init_slab(SlabMegabytes);
  init_eval_tables();
  init_capture_order();
  init_king_shelter();

  // 10.
  SplitDepthALL = 14;
  SplitDepthPV = 12;
  SplitDepthCUT = 16;
  SplitAtCUT = 1;
  SendCurrmove = 1;
  AlternativeTimeUsage = 0;
  TimeImitateOpponent = TimeMoreWhenLosing = TimeMoreWhenWinning = 0;
  BufferTime = 0;
  OutputDelay = 0;
  Ponder = 0;
  VerifyNullMove = 1;
  MultiPV = 1;
  SendHash = 0;
  DoHashFull = 1;
  AllowInstantMoveFromHash = 1;
  TessoWdlBaseDirectory[0] = 0;
  TessoOmniBaseDirectory[0] = 0;
  // timer_main waits for this flag before it sets TimerReady.
  SearchIdle.store(true, Relaxed);
  HoldingBestmove.store(false, Relaxed);
  MultiCentiPawnPV = 65535;
  RandomCount = 0;
  RandomBits = 1;
  AlwaysAnalyze = 0;
  TryPVinAnalysis = 1;
  FixedAgeAnalysis = 0;

  // 11.
  bind_at_startup();
  ResizeWdlHash(1);

  // 12. LineBuffer is a static block
  TryLargePages = 0;
  InputBlocked.store(false, Relaxed);

  // 13.
  SearchWaiter.store(false, Relaxed);
  // The seven values from here to TimeBookExitMoves add up to 288 (15 + 33 + 100 + 75 + 25 + 40 +
  // 0), the sum long_clock_setting tests for before it tunes a long clock. Changing one default
  // alone turns that tuning off.
  TimeEasyFactor = 15;
  TimeEasyFactorPonder = 33;
  TimeBattleFactor = 100;
  TimeOrdinaryFactor = 75;
  TimeAbsolutePercent = 25;
  // Thousandths of the remaining clock, not milliseconds: 60 s left gives a target of 2.4 s before
  // the increment.
  TimeDesiredMillis = 40;
  TimeBookExitMoves = 0;
  ExtraExtendInCheck = 0;
  WdlWeakProbeDepthHalfPly = -10;
  WdlDefiniteProbeDepthHalfPly = 40;
  WdlDefiniteProbeHeight = 5;
  InputStalled.store(false, Relaxed);
  UCI_Chess960 = 0;
  UCI_LimitStrength = 0;
  // At 2000 strength_plan gives 40000 nodes and spread 0, so the best line is played.
  UCI_Elo = 2000;
  UCI_ShowWDL = 0;
  // every run of the engine varies its choices at a limited strength
  StrengthSeed ^= u64(micro_tick()) * 0x9E3779B97F4A7C15ull;

  // 14.
  new_game(RootPosition);

  // 15. the timer thread and Threads - 1 search threads
  IdleSearch = idle_search;
  StartThreads();
}

}  // namespace vornath
