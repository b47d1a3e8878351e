# Two entry points: `make run` builds and starts the engine, `make test` builds and runs every test.
JOBS ?= $(shell nproc)

.PHONY: run build test test-tsan perft-deep clean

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

test-tsan:
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNATH_TSAN=ON
	cmake --build build-tsan -j $(JOBS)
	ctest --test-dir build-tsan --output-on-failure -R Smp

clean:
	rm -rf build build-test build-tsan
