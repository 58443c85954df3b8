# Two commands for a fresh Debian 12 machine: `make run` and `make test`.
PRESET ?= dev
BUILD  := build/$(PRESET)
PORT   ?= 8080

.PHONY: all deps configure build run test asan tsan fuzz fuzz-run bench soak install package clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake --preset $(PRESET)

configure: deps
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET)

run: build
	$(BUILD)/app/tervalo serve --port $(PORT) --root examples/site/ --logs $(BUILD)/logs/

CTEST_EXCLUDE ?=
test: build
	ctest --preset $(PRESET) -j2 $(if $(CTEST_EXCLUDE),-E '$(CTEST_EXCLUDE)')

# The whole suite under ASan and UBSan, but for the compile-scale cases: their
# 10^5-element programs take minutes there and run the same compiler paths
# the small cases do; the plain suite runs them.
asan:
	$(MAKE) test PRESET=asan CTEST_EXCLUDE='tvsCompilerScale'

# The tests where threads meet (server, engine and its executions, settings)
# under ThreadSanitizer. Only their executables (and tervalo, which the
# engine's `tervalo run` tests start) are built; ctest lists the others as
# not built, and those are left out. Two single-threaded tests are left out
# too: the 10^5-deep expressions of the compile-scale cases overflow
# ThreadSanitizer's own fixed-size shadow call stack, and its shadow memory
# spoils the resident-memory bound of the memory-limit page; both run in the
# plain and ASan suites.
TSAN_TESTS := tervalo_server_tests tvs_engine_tests tervalo_settings_tests tervalo
TSAN_SKIP := _NOT_BUILT$$|tvsCompilerScale|MemoryLimitEndsAGrowingPage
tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan --target $(TSAN_TESTS)
	ctest --preset tsan -j2 -E '$(TSAN_SKIP)'

# libFuzzer targets with ASan and UBSan (clang): build/fuzz/fuzz/. fuzz-run
# runs each for FUZZ_SECONDS on its seeds (fuzz/README.md).
FUZZ_SECONDS ?= 30
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz

fuzz-run: fuzz
	fuzz/run.sh $(FUZZ_SECONDS)

bench:
	@scripts/install-bench-deps.sh
	$(MAKE) build PRESET=release
	bench/http.sh
	bench/pages.sh
	bench/script/run.sh

# Ten minutes of mixed load against tervalo serve, printing its memory.
soak:
	@scripts/install-bench-deps.sh
	$(MAKE) build PRESET=release
	bench/soak.sh

install: build
	cmake --install $(BUILD)

# A Debian package of a release build for /usr: build/package/tervalo_<version>_amd64.deb
package: deps
	cmake --preset package
	cmake --build --preset package
	cd build/package && cpack

clean:
	rm -rf build
