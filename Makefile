# Two entry points: `make run` builds and starts the engine, `make test` builds and runs every test.
JOBS ?= $(shell nproc)

.PHONY: run build test test-tsan perft-deep bench-smp clean

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVORNATH_TESTS=OFF
	cmake --build build -j $(JOBS) --target vornath

run: build
	./build/vornath

# Tests run on a sanitizer build (address + undefined).
test:
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNATH_SANITIZE=ON
	cmake --build build-test -j $(JOBS)
	ctest --test-dir build-test --output-on-failure -j $(JOBS)

# The thread pool, the parallel searches on 4 and 8 threads and the engine on
# 8 threads over pipes, under the thread sanitizer; any report fails the run
# (also one from the engine process, which then stops at once).
test-tsan:
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNATH_TSAN=ON
	cmake --build build-tsan -j $(JOBS)
	TSAN_OPTIONS="halt_on_error=1 $(TSAN_OPTIONS)" ctest --test-dir build-tsan --output-on-failure -R Smp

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
SMP_RUNS ?= 3
bench-smp: build
	python3 tools/smp_speed.py build/vornath --ttd-depth $(TTD_DEPTH) \
	  --threads 1,2,4,8,14 --ttd-threads 1,4,8,14 --runs $(SMP_RUNS)

clean:
	rm -rf build build-test build-tsan build-perft
