// Generated tables shared by the tests of one build: a folder under the build
// tree, filled on first use under a file lock (ctest runs tests in parallel
// processes) and emptied whenever the test binary has been rebuilt.
#pragma once

#include <string>
#include <vector>

namespace tesso::testing {

// The folder, holding at least the tables of `endings` and of every ending
// they lead to, made by `threads` workers. Tests that need many tables use a
// folder of their own, so that the others need not wait for them.
std::string generated_tables(const std::vector<std::string>& endings,
                             const std::string& folder = "shared", int threads = 2);

// The five 3-man endings.
inline const std::vector<std::string> ThreeMen = {"KQK", "KRK", "KBK", "KNK", "KPK"};

// Every 3-man ending, KQKR, KBNK, KRKP and what they lead to: the folder the
// engine tests of the library, the binding and the Windows build share.
const std::string& engine_tables();

}  // namespace tesso::testing
