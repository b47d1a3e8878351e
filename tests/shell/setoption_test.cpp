// setoption over pipes: name matching, the replies, clamping, text cutting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_process.h"

using vornath::testing::EngineProcess;

namespace {

// One setoption text and the reply it must get.
struct Step {
  std::string text;   // after "setoption name "
  std::string reply;  // "" = no reply at all, "*" = any option reply
};

// Handlers of other subsystems may print lines of their own first, so the
// reply is the first line that begins like an option reply.
std::string option_reply(EngineProcess& engine, const std::string& text, int timeout_ms = 5000) {
  engine.send("setoption name " + text);
  engine.send("isready");
  std::string reply;
  for (const std::string& line : engine.read_until("readyok", timeout_ms)) {
    if (reply.empty() &&
        (line.rfind("info string Optional", 0) == 0 || line.rfind("info string Button", 0) == 0))
      reply = line;
  }
  return reply;
}

void run_steps(const std::vector<Step>& steps) {
  EngineProcess engine;
  for (const Step& step : steps) {
    std::string got = option_reply(engine, step.text);
    if (step.reply == "*")
      EXPECT_FALSE(got.empty()) << "setoption name " << step.text;
    else
      EXPECT_EQ(got, step.reply) << "setoption name " << step.text;
  }
}

}  // namespace

TEST(SetOption, SameValueTwiceAnswersAllready) {
  // ResizeHash reports the 64 MB it took.
  run_steps({
      {"Hash value 64", "info string Optional Hash 64"},
      {"Hash value 64", "info string Optional Hash allready 64"},
  });
}

TEST(SetOption, SpinValuesAreClampedToTheirRange) {
  run_steps({
      {"MultiPV value 1000", "info string Optional MultiPV 250"},
      {"MultiPV value 250", "info string Optional MultiPV allready 250"},
      {"MultiPV value -3", "info string Optional MultiPV 1"},
      {"MultiPV value abc", "info string Optional MultiPV allready 1"},  // not a number: 0
      {"MultiPV value 99999999999", "info string Optional MultiPV 250"},
      {"WdlWeakProbeDepthHalfPly value -100",
       "info string Optional WdlWeakProbeDepthHalfPly allready -10"},
      {"SplitDepthCUT value 0", "info string Optional SplitDepthCUT allready 16"},
      {"Threads value 0", "info string Optional Threads 1"},
  });
}

TEST(SetOption, NamesMatchByPrefixInTableOrder) {
  run_steps({
      // the first row beginning with "Pawns" is PawnsHash; the reply may show
      // the size in use, but the variable holds 8 either way
      {"Pawns value 8", "*"},
      {"PawnsHash value 8", "info string Optional PawnsHash allready 8"},
      // "Time" reaches TimeImitateOpponent, a check that takes no number
      {"Time value 20", "info string Optional TimeImitateOpponent false"},
      // exactly one blank before "value"
      {"Hash  value 64", "info string Optional unknown: Hash  value 64"},
      // names match in any case, the shortest prefix included
      {"multipv value 3", "info string Optional MultiPV 3"},
      {"NoSuchOption value 3", "info string Optional unknown: NoSuchOption value 3"},
      // blanks and tabs around the text do not count
      {"   MultiPV value 7 \t ", "info string Optional MultiPV 7"},
  });
}

// Move Overhead, the name tools use for the lag reserve, is BufferTime itself.
TEST(SetOption, MoveOverheadIsBufferTime) {
  run_steps({
      {"Move Overhead value 250", "info string Optional Move Overhead 250"},
      {"BufferTime value 250", "info string Optional BufferTime allready 250"},
      {"BufferTime value 40", "info string Optional BufferTime 40"},
      {"Move Overhead value 40", "info string Optional Move Overhead allready 40"},
      {"move overhead value 99999", "info string Optional Move Overhead 10000"},
      {"BufferTime value 10000", "info string Optional BufferTime allready 10000"},
  });
}

TEST(SetOption, PawnsPrefixSetsPawnsHash) {
  run_steps({
      // the reply shows the size in use: one eighth of the 32 MB Hash
      {"Pawns value 8", "info string Optional PawnsHash 4"},
      {"PawnsHashOneEighth value false", "info string Optional PawnsHashOneEighth false"},
      {"Pawns value 16", "info string Optional PawnsHash 16"},
  });
}

TEST(SetOption, EmptyNamesAndValueFirstAreUnknown) {
  run_steps({
      {"value 5", "info string Optional unknown: value 5"},
      {"", "info string Optional unknown: "},
      {"   ", "info string Optional unknown: "},
      {" value", "info string Optional unknown: value"},
      {"H", "info string Optional unknown: H"},
  });
}

TEST(SetOption, ButtonsActWithoutAValue) {
  run_steps({
      {"Clear Hash", "info string Button Clear Hash pushed, action worked true"},
      {"Clear Hash value 3", "info string Button Clear Hash pushed, action worked true"},
      // no tablebase library is bound, so the action fails
      {"TessoInformatory", "info string Button TessoInformatory pushed, action worked false"},
  });
}

TEST(SetOption, ChecksTakeTrueOrFalseOnly) {
  run_steps({
      {"Ponder value maybe", "info string Optional Ponder false"},
      {"Ponder value true", "info string Optional Ponder true"},
      {"Ponder value true", "info string Optional Ponder allready true"},
      {"Ponder value TRUE", "info string Optional Ponder allready true"},
      {"Ponder value False", "info string Optional Ponder false"},
      {"Ponder value false", "info string Optional Ponder allready false"},
      {"UCI_Chess960 value true", "info string Optional UCI_Chess960 true"},
  });
}

TEST(SetOption, NamesAndCheckValuesIgnoreCase) {
  run_steps({
      {"hash value 64", "info string Optional Hash 64"},
      {"HASH value 64", "info string Optional Hash allready 64"},
      {"uci_chess960 value TRUE", "info string Optional UCI_Chess960 true"},
      {"UCI_CHESS960 value tRuE", "info string Optional UCI_Chess960 allready true"},
      {"Uci_Chess960 value FALSE", "info string Optional UCI_Chess960 false"},
      {"clear hash", "info string Button Clear Hash pushed, action worked true"},
      {"sendcurrmove value false", "info string Optional SendCurrmove false"},
      // the value of a string option keeps its case
      {"loadonweakprobe value Refrain", "info string Optional LoadOnWeakProbe Refrain"},
  });
}

TEST(SetOption, MissingValueIsIgnoredSilently) {
  run_steps({
      {"MultiPV", ""},
      {"Ponder", ""},
      {"TessoWdlBaseDirectory", ""},
      {"MultiPV value 3", "info string Optional MultiPV 3"},
  });
}

TEST(SetOption, StringsAndCombosKeepTheirText) {
  run_steps({
      {"TessoWdlBulkLoadThisDirectory value /no/such dir",
       "info string Optional TessoWdlBulkLoadThisDirectory /no/such dir"},
      // load and detach of a directory share one buffer
      {"TessoWdlBulkDetachThisDirectory value /other",
       "info string Optional TessoWdlBulkDetachThisDirectory /other"},
      {"LoadOnWeakProbe value UnlessPondered",
       "info string Optional LoadOnWeakProbe UnlessPondered"},
      {"LoadOnWeakProbe value anything", "info string Optional LoadOnWeakProbe anything"},
      {"LoadOnWeakProbe value", "info string Optional LoadOnWeakProbe "},
  });
}

TEST(SetOption, LongValuesAreCutToTheirBuffers) {
  std::string long_text(5000, 'd');
  run_steps({
      {"TessoWdlBulkLoadThisName value " + long_text,
       "info string Optional TessoWdlBulkLoadThisName " + long_text.substr(0, 1023)},
      {"LoadOnWeakProbe value " + long_text,
       "info string Optional LoadOnWeakProbe " + long_text.substr(0, 15)},
  });
}
