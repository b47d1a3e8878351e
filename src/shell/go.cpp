#include "shell/go.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/print.h"
#include "board/fen.h"
#include "board/movetext.h"
#include "shell/driver.h"
#include "shell/time.h"

namespace vornath {

namespace {

// Next blank-separated word of *s into word (cut at its size); false at the end.
bool next_word(const char*& s, char* word, std::size_t size) {
  while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n') ++s;
  if (!*s) return false;
  std::size_t n = 0;
  while (*s && *s != ' ' && *s != '\t' && *s != '\r' && *s != '\n') {
    if (n + 1 < size) word[n++] = *s;
    ++s;
  }
  word[n] = 0;
  return true;
}

// Every number of a go line is clamped here, once, to a range that the time
// code can multiply and add without overflow. 10^10 ms is about 115 days, far
// beyond any clock, so a larger time is "no limit" in practice; a negative
// time counts as 0.
constexpr i64 MaxGoMillis = 10000000000;
constexpr i64 MaxMovesToGo = 10000;

i64 go_number(const char* text, i64 lo, i64 hi) {
  return std::clamp<i64>(std::strtoll(text, nullptr, 10), lo, hi);
}

void reset_limits() {
  StopSearch = false;
  Infinite = false;
  DO_PONDER = false;
  NEW_PONDERHIT = false;
  MaxDepth = 255;
  AbsoluteTime = TimeUnlimited;
  DesiredTime = TimeUnlimited;
  SearchMovesGiven = false;
  SearchMoves[0] = 0;
  LastInfoTime.store(0, std::memory_order_relaxed);
  NodeLimit = 0;
  MateLimit = 0;
}

}  // namespace

void parse_go(Position& root, const char* line) {
  reset_limits();
  GoClock clock{{TimeUnlimited, TimeUnlimited}, {0, 0}, 0};
  int moves = 0;
  char word[256];
  const char* s = line;
  next_word(s, word, sizeof word);  // "go"
  while (next_word(s, word, sizeof word)) {
    if (SearchMovesGiven) {
      if (moves < SearchMovesSize - 1) SearchMoves[moves++] = parse_move(root, word);
      continue;
    }
    if (!std::strcmp(word, "infinite")) {
      Infinite = true;
      continue;
    }
    if (!std::strcmp(word, "ponder")) {
      DO_PONDER = true;
      continue;
    }
    if (!std::strcmp(word, "searchmoves")) {
      SearchMovesGiven = true;
      continue;
    }
    static const char* const valued[] = {"depth", "movetime",  "wtime", "winc", "btime",
                                         "binc",  "movestogo", "nodes", "mate"};
    int key = -1;
    for (int k = 0; k < int(std::size(valued)); ++k)
      if (!std::strcmp(word, valued[k])) key = k;
    if (key < 0) {
      // A GUI may send limits we do not know: say so and go on.
      print("info string go: unknown token %s ignored\n", word);
      continue;
    }
    char value[64];
    if (!next_word(s, value, sizeof value)) {
      print("info string go: %s without a value ignored\n", word);
      break;
    }
    constexpr i64 MaxI32 = 2147483647;
    switch (key) {
      case 0:
        MaxDepth = i32(go_number(value, 1, MaxI32));
        break;
      case 1:
        AbsoluteTime = go_number(value, 1, MaxGoMillis) * 1000;
        break;
      case 2:
        clock.time[0] = go_number(value, 0, MaxGoMillis) * 1000;
        break;
      case 3:
        clock.inc[0] = go_number(value, 0, MaxGoMillis) * 1000;
        break;
      case 4:
        clock.time[1] = go_number(value, 0, MaxGoMillis) * 1000;
        break;
      case 5:
        clock.inc[1] = go_number(value, 0, MaxGoMillis) * 1000;
        break;
      case 6:
        clock.movestogo = i32(go_number(value, 0, MaxMovesToGo));
        break;
      case 7:
        NodeLimit = u64(go_number(value, 1, INT64_MAX));
        break;
      case 8:
        MateLimit = i32(go_number(value, 1, MaxI32));
        break;
    }
  }
  if (SearchMovesGiven) SearchMoves[moves] = 0;
  set_time_budget(clock, root.white_to_move != 0,
                  BudgetContext{FreshGame, SearchCount, RootDepth, RootScore});
}

}  // namespace vornath
