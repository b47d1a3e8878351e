# Two entry points: `make run` builds and starts the engine, `make test` builds and runs every test.
JOBS ?= $(shell nproc)

# Debian packages the build needs; the tests also need GoogleTest.
PACKAGES = cmake g++ libzstd-dev zlib1g-dev libgaviotatb-dev gaviotatb
TEST_PACKAGES = $(PACKAGES) libgtest-dev

.PHONY: run build test test-tsan perft-deep clean

build:
	./scripts/need-packages.sh $(PACKAGES)
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVORNATH_TESTS=OFF
	cmake --build build -j $(JOBS) --target vornath tessobase_lib tessogen

run: build
	./build/vornath

# Tests run on a sanitizer build (address + undefined).
test:
	./scripts/need-packages.sh $(TEST_PACKAGES)
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNATH_SANITIZE=ON -DVORNATH_LIBRARY_BESIDE_ENGINE=OFF
	cmake --build build-test -j $(JOBS)
	ctest --test-dir build-test --output-on-failure -j $(JOBS)

test-tsan:
	./scripts/need-packages.sh $(TEST_PACKAGES)
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNATH_TSAN=ON -DVORNATH_LIBRARY_BESIDE_ENGINE=OFF
	cmake --build build-tsan -j $(JOBS)
	ctest --test-dir build-tsan --output-on-failure -R 'Smp|TessoLibConcurrency'

# Every count of tests/data/perft.txt at every listed depth, on a Release build (minutes).
perft-deep:
	cmake -S . -B build-perft -DCMAKE_BUILD_TYPE=Release
	cmake --build build-perft -j $(JOBS) --target vornath_tests
	VORNATH_PERFT_DEEP=1 ./build-perft/vornath_tests --gtest_filter='Perft.*'

clean:
	rm -rf build build-test build-tsan build-perft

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
