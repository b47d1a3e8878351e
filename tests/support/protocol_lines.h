// Reading the engine's protocol lines in tests: fields of info lines, the
// bestmove, counts of lines of one kind.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_process.h"

namespace vornath::testing {

// Sends isready and reads up to readyok; false when it never came.
inline bool ready(EngineProcess& e, int timeout_ms = 10000) {
  e.send("isready");
  return !e.read_until("readyok", timeout_ms).empty();
}

// Sends isready and returns the lines before readyok, without it.
inline std::vector<std::string> until_ready(EngineProcess& e, int timeout_ms = 20000) {
  e.send("isready");
  std::vector<std::string> lines = e.read_until("readyok", timeout_ms);
  EXPECT_FALSE(lines.empty()) << "no readyok";
  if (!lines.empty()) lines.pop_back();
  return lines;
}

// The lines as one text, a line feed after each, for failure messages.
inline std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// Every line until the engine closes its output (or `timeout_ms` passes).
inline std::vector<std::string> read_to_end(EngineProcess& e, int timeout_ms) {
  std::vector<std::string> lines;
  std::string line;
  long until = e.elapsed_ms() + timeout_ms;
  while (e.elapsed_ms() < until && e.read_line(line, int(until - e.elapsed_ms())))
    lines.push_back(line);
  return lines;
}

inline bool starts(const std::string& s, const std::string& p) {
  return s.compare(0, p.size(), p) == 0;
}

// The number after `key` in an info line, or -1.
inline long long field(const std::string& line, const std::string& key) {
  std::string k = " " + key + " ";
  size_t at = line.find(k);
  if (at == std::string::npos) return -1;
  return std::stoll(line.substr(at + k.size()));
}

// The word after `key`, or "".
inline std::string word_after(const std::string& line, const std::string& key) {
  std::string k = key + " ";
  size_t at = line.find(k);
  if (at == std::string::npos) return "";
  size_t from = at + k.size();
  return line.substr(from, line.find(' ', from) - from);
}

// The move of the last line, when it is a bestmove line.
inline std::string bestmove_of(const std::vector<std::string>& lines) {
  if (lines.empty()) return "";
  return word_after(lines.back(), "bestmove");
}

inline int count_starting(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const std::string& l : lines) n += starts(l, prefix);
  return n;
}

}  // namespace vornath::testing
