/*
 * Hands tests a folder of generated tables, making those it finds missing. One exclusive file lock
 * spans the pass: compare the folder's stamp with the running binary's, drop tables on a mismatch,
 * then generate. Processes naming the same folder take turns, and later ones reuse the files.
 */
#include "tessobase/tables_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/ending.h"
#include "core/table.h"
#include "gen/driver.h"

namespace tesso::testing {

namespace {

// Identity of the running test binary: tables made by an older build are stale.
std::string binary_stamp() {
  struct stat st;
  if (stat("/proc/self/exe", &st) != 0) return "unknown";
  // Seconds 12, nanoseconds 5 and size 900 give "12.5 900", used only for an equality test.
  return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
         std::to_string(st.st_size);
}

}  // namespace

std::string generated_tables(const std::vector<std::string>& endings, const std::string& folder,
                             int threads) {
  namespace fs = std::filesystem;
  const std::string dir = std::string(TESSO_TEST_TABLES) + "/" + folder;
  fs::create_directories(dir);
  const int lock = open((dir + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + dir);
  const std::string stamp = binary_stamp();
  std::string old;
  std::getline(std::ifstream(dir + "/.stamp"), old);
  if (old != stamp) {
    // The lock file must stay: a new file under its name would be a separate lock.
    for (const auto& f : fs::directory_iterator(dir))
      if (f.path().extension() == ".tsw" || f.path().extension() == ".tsd") fs::remove(f.path());
    std::ofstream(dir + "/.stamp") << stamp << "\n";
  }
  std::vector<Ending> missing;
  for (const std::string& name : endings) {
    Ending e;
    if (!parse_ending(name, e)) throw std::runtime_error("not an ending: " + name);
    // The distance file for side 1 stands for the whole ending.
    if (!fs::exists(dir + "/" + table_file_name(e.name, 1, TableKind::Distance)))
      missing.push_back(e);
  }
  // The status is checked after unlocking, so a failed run does not hold up waiting processes.
  const int status = missing.empty() ? 0 : gen::run_generation(dir, missing, threads, false);
  flock(lock, LOCK_UN);
  close(lock);
  if (status != 0) throw std::runtime_error("table generation failed in " + dir);
  return dir;
}

const std::string& engine_tables() {
  // Runs once per process; if it throws, the next call tries again.
  static const std::string dir =
      generated_tables({"KQK", "KRK", "KBK", "KNK", "KPK", "KQKR", "KBNK", "KRKP"}, "engine");
  return dir;
}

}  // namespace tesso::testing
