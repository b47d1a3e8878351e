# Two entry points: `make run` builds and starts the engine, `make test` builds and runs every test.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

# Debian packages the build needs; the tests also need GoogleTest, and Stockfish
# as the judge of the moves the search picks.
PACKAGES = cmake g++ libzstd-dev zlib1g-dev libgaviotatb-dev gaviotatb
TEST_PACKAGES = $(PACKAGES) libgtest-dev stockfish

.PHONY: run build install test test-tsan stress startup-time perft-deep bench-smp clean windows

build:
	./scripts/need-packages.sh $(PACKAGES)
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVORNATH_TESTS=OFF
	cmake --build build -j $(JOBS) --target vornath tessobase_lib tessogen

run: build
	./build/vornath

# Installs what the install() rules name under $(PREFIX): bin/vornath and,
# beside it, bin/TessoBaseLib.so.
install: build
	cmake --install build --prefix "$(PREFIX)"

# 64-bit Windows: vornath.exe, TessoBaseLib.dll and tessogen.exe in
# build-windows/, cross-compiled with mingw-w64. zstd for the target is built
# once from Debian's source package and kept under build-windows/deps. The
# code is tuned for x86-64-v2 (popcnt, SSE4.2: any x86-64 processor since
# about 2009), not for this machine, since the files are meant to be copied.
WINDOWS_PACKAGES = cmake g++-mingw-w64-x86-64-posix dpkg-dev xz-utils
WINDOWS_ARCH ?= x86-64-v2
WINDOWS_DEPS = $(CURDIR)/build-windows/deps
windows:
	./scripts/need-packages.sh $(WINDOWS_PACKAGES)
	JOBS=$(JOBS) ./scripts/windows-zstd.sh $(WINDOWS_DEPS)/zstd
	cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DVORNATH_TESTS=OFF -DVORNATH_MARCH=$(WINDOWS_ARCH) \
	  -DZSTD_INCLUDE_DIR=$(WINDOWS_DEPS)/zstd/include -DZSTD_LIBRARY=$(WINDOWS_DEPS)/zstd/lib/libzstd.a
	cmake --build build-windows -j $(JOBS) --target vornath tessobase_lib tessogen

# Tests run on a sanitizer build (address + undefined). The address and leak
# reports of every process the tests start go to build-test/reports; the
# engines that the protocol tests start are ended with quit, their standard
# error is read, and a report there fails the test and is kept in the same
# folder. Any report there fails the target, even when the process that
# wrote it ended as its test expected. The Windows build runs beside them
# under wine (tests/windows), in a wine prefix of its own under
# build-windows, which the first run creates. One wine server stays up for
# the whole run: one that ends when idle, between two tests, resets the
# connection of the next test's engine as it starts.
REPORTS = build-test/reports
WINE_PACKAGES = wine wine64
# (no Mono or Gecko: nothing here needs them, and their install would ask)
WINE = WINEPREFIX=$(CURDIR)/build-windows/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
test: windows
	./scripts/need-packages.sh $(TEST_PACKAGES) $(WINE_PACKAGES)
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNATH_SANITIZE=ON -DVORNATH_LIBRARY_BESIDE_ENGINE=OFF \
	  -DVORNATH_WINDOWS_BUILD=$(CURDIR)/build-windows
	cmake --build build-test -j $(JOBS)
	@start=$$(date +%s); $(WINE) wineboot --init >/dev/null 2>&1; \
	  echo "wine prefix ready in $$(( $$(date +%s) - start )) s"
	$(WINE) wineserver -k 2>/dev/null; $(WINE) wineserver -w; $(WINE) wineserver -p || echo "no persistent wine server"
	rm -rf $(REPORTS) && mkdir -p $(REPORTS)
	VORNATH_ENGINE_REPORTS="$(CURDIR)/$(REPORTS)" \
	ASAN_OPTIONS="log_path=$(CURDIR)/$(REPORTS)/process" \
	UBSAN_OPTIONS="print_stacktrace=1:log_path=$(CURDIR)/$(REPORTS)/process" \
	  $(WINE) ctest --test-dir build-test --output-on-failure -j $(JOBS); rc=$$?; \
	  $(WINE) wineserver -k 2>/dev/null; \
	if ls $(REPORTS)/engine.* $(REPORTS)/process.* >/dev/null 2>&1; then \
	  cat $(REPORTS)/engine.* $(REPORTS)/process.* 2>/dev/null; \
	  echo "test: sanitizer reports above"; exit 1; fi; exit $$rc

# The thread tests (the pool, searches on 4, 8 and 14 threads, the engine on 8
# threads over pipes), the protocol tests (searches started, stopped, pondered,
# quit during a search and a benchmark), the tablebase library's concurrent
# probes and a four-thread search on a library that is then rebound, on a
# thread-sanitizer build. The
# engines the protocol tests start leave their reports in build-tsan/reports;
# any report there fails the target.
# (Resident memory is no figure under the sanitizer's shadow memory, nor is the
# speed of many threads on few cores under its instrumented atomics.)
TSAN_TESTS = ^((Smp[A-Za-z/]*|PlatformLock|PlatformWait|Supervision|PlayProtocol|CommandLoop|TessoLibConcurrency)\.|TablebaseProtocol\.ARebindStartsWithNothingLoaded$$)
TSAN_SKIP = ResidentMemory|TwiceAsManyThreadsAsCoresKeepTheirSpeed
test-tsan:
	./scripts/need-packages.sh $(TEST_PACKAGES)
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNATH_TSAN=ON -DVORNATH_LIBRARY_BESIDE_ENGINE=OFF
	cmake --build build-tsan -j $(JOBS)
	rm -rf build-tsan/reports && mkdir -p build-tsan/reports
	VORNATH_ENGINE_REPORTS="$(CURDIR)/build-tsan/reports" \
	TSAN_OPTIONS="log_path=$(CURDIR)/build-tsan/reports/race" \
	  ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)' -E '$(TSAN_SKIP)'
	@if ls build-tsan/reports/race* build-tsan/reports/engine.* >/dev/null 2>&1; then \
	  cat build-tsan/reports/race* build-tsan/reports/engine.* 2>/dev/null; echo "test-tsan: thread sanitizer reports above"; exit 1; fi

# Figures outside the suite, on the Release build: long stress runs over pipes
# (quit during benchmarks and infinite searches, go after go; some minutes)
# and the start-up time.
stress: build
	python3 tools/protocol_stress.py ./build/vornath

startup-time: build
	python3 tools/startup_time.py ./build/vornath

# Every count of tests/data/perft.txt at every listed depth, on a Release build (minutes).
perft-deep:
	cmake -S . -B build-perft -DCMAKE_BUILD_TYPE=Release
	cmake --build build-perft -j $(JOBS) --target vornath_tests
	VORNATH_PERFT_DEEP=1 ./build-perft/vornath_tests --gtest_filter='Perft.*'

# Speed of the parallel search on a Release build (minutes; not part of CI):
# nodes per second of "benchmark" (a second a position) on 1, 2, 4, 8 and 14
# threads, and the time the
# sixteen benchmark positions take to a fixed depth on 1, 4, 8 and 14 threads.
# Quote it from a quiet machine: the ratios are what counts.
TTD_DEPTH ?= 16
SMP_RUNS ?= 6
bench-smp: build
	python3 tools/smp_speed.py build/vornath --ttd-depth $(TTD_DEPTH) \
	  --threads 1,2,4,8,14 --ttd-threads 1,2,4,8,14 --runs $(SMP_RUNS)

clean:
	rm -rf build build-test build-tsan build-perft build-windows

# Tablebases in TABLES: every 3- and 4-man ending, the check of every table
# there, and the whole 5-man set (hours and several GB; not run by CI).
TABLES ?= build/tables
.PHONY: tessogen tables verify-tables tables-5

tessogen:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVORNATH_TESTS=OFF
	cmake --build build -j $(JOBS) --target tessogen

tables: tessogen
	./build/tessobase/tessogen $(TABLES)

verify-tables: tessogen
	./build/tessobase/tessogen --verify $(TABLES)

tables-5: tessogen
	./build/tessobase/tessogen --men 5 $(TABLES)
