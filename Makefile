# Quick start: `make demo` runs the tour, `make test` runs the tests (Debug, ASan+UBSan).
JOBS ?= $(shell nproc)
# The builds below run make again: their progress lines are what to see, not which folder
# each one enters.
MAKEFLAGS += --no-print-directory
DEBUG_DIR   := build/debug
RELEASE_DIR := build/release
FUZZ_DIR    := build/fuzz
TSAN_DIR    := build/tsan
FUZZ_SECONDS ?= 60

.PHONY: all bootstrap demo test bench fuzz fuzz-run clean release debug tsan package format format-check

all: release

bootstrap:
	@scripts/bootstrap

release: bootstrap
	@cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DORVI_TESTS=OFF -DORVI_BENCH=ON >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)

# CI (CI=true) builds with warnings as errors.
WERROR := $(if $(CI),ON,OFF)

debug: bootstrap
	@cmake -S . -B $(DEBUG_DIR) -DCMAKE_BUILD_TYPE=Debug -DORVI_SANITIZE=ON -DORVI_TESTS=ON -DORVI_WERROR=$(WERROR) >/dev/null
	@cmake --build $(DEBUG_DIR) -j $(JOBS)

demo: release
	@scripts/demo $(RELEASE_DIR)/bin/orvidb

test: debug
	@cd $(DEBUG_DIR) && ctest --output-on-failure -j $(JOBS)

# The tests that run threads (suites named *ThreadsTest), under ThreadSanitizer.
tsan: bootstrap
	@cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVI_TSAN=ON -DORVI_TESTS=ON >/dev/null
	@cmake --build $(TSAN_DIR) -j $(JOBS) --target tests_orvilib tests_events
	@cd $(TSAN_DIR) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure -R 'ThreadsTest\.'

# A Debian package of the release build (module, libraries, headers, CMake package, orvidb and
# its support files under /opt/orvilib_db), in build/release.
package: release
	@cd $(RELEASE_DIR) && cpack -G DEB

bench: release
	@bench/run $(RELEASE_DIR)/bin/orvi_bench
	@bench/peak-rss $(RELEASE_DIR)/bin/orvidb

fuzz: bootstrap
	@cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DORVI_TESTS=OFF -DORVI_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS)
	@echo "fuzz targets in $(FUZZ_DIR)/bin (run e.g. $(FUZZ_DIR)/bin/fuzz_drawing_file fuzz/corpus/drawing_file)"

# Every fuzz target for FUZZ_SECONDS each (scripts/fuzz-run); fails on any finding.
fuzz-run: fuzz
	@FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz-run $(FUZZ_DIR)/bin

# Every C and C++ file through clang-format 14 (.clang-format); format-check changes nothing
# and fails naming the files that differ (CI runs it).
format: bootstrap
	@scripts/format

format-check: bootstrap
	@scripts/format --check

clean:
	rm -rf build
