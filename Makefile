# Quick start: `make demo` runs the tour, `make test` runs the tests (Debug, ASan+UBSan).
JOBS ?= $(shell nproc)
# The builds below run make again: their progress lines are what to see, not which folder
# each one enters.
MAKEFLAGS += --no-print-directory
# The configurations are CMakePresets.json's; these are the folders its presets build into.
RELEASE_DIR := build/release
FUZZ_DIR    := build/fuzz
FUZZ_SECONDS ?= 60

.PHONY: all bootstrap demo test bench fuzz fuzz-run clean release debug tsan package format format-check

all: release

bootstrap:
	@scripts/bootstrap

release: bootstrap
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

# CI (CI=true) builds with warnings as errors.
WERROR := $(if $(CI),ON,OFF)

debug: bootstrap
	@cmake --preset debug -DORVI_WERROR=$(WERROR) >/dev/null
	@cmake --build --preset debug -j $(JOBS)

demo: release
	@scripts/demo $(RELEASE_DIR)/bin/orvidb

test: debug
	@ctest --preset debug -j $(JOBS)

# The tests that run threads (suites named *ThreadsTest), under ThreadSanitizer: the tsan
# presets build their test programs and run only them.
tsan: bootstrap
	@cmake --preset tsan >/dev/null
	@cmake --build --preset tsan -j $(JOBS)
	@ctest --preset tsan

# A Debian package of the release build (module, libraries, headers, CMake package, orvidb and
# its support files under /opt/orvilib_db), in build/release.
package: release
	@cd $(RELEASE_DIR) && cpack -G DEB

bench: release
	@bench/run $(RELEASE_DIR)/bin/orvi_bench
	@bench/peak-rss $(RELEASE_DIR)/bin/orvidb

fuzz: bootstrap
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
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
