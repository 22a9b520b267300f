# Two entry points: `make demo` and `make test`. Each installs what is
# missing, configures, builds and runs. `make fuzz` runs the fuzz targets of
# the file readers, FUZZ_TIME seconds each, in a clang build of its own.
# `make storm` runs the event storm with STORM_EVENTS operations (STORM_SEED
# replays a run) in BUILD, e.g. BUILD=build-asan with the sanitizers.
# `make bench` builds the benchmarks in a release build of their own
# (build-bench) and prints the table (scripts/bench.sh says what it runs).
# `make package` builds the Debian packages in BUILD/packages.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_ARGS ?=
FUZZ_TIME ?= 600
FUZZ_BUILD ?= build-fuzz
STORM_EVENTS ?= 100000

.PHONY: all deps configure build test demo fuzz storm bench package clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

demo: build
	@bash scripts/run-demo.sh $(BUILD)

fuzz: deps
	@FUZZ_TIME=$(FUZZ_TIME) FUZZ_BUILD=$(FUZZ_BUILD) bash scripts/fuzz.sh

storm: build
	@. $(BUILD)/storm-env.sh && STORM_EVENTS=$(STORM_EVENTS) $(BUILD)/bin/tst_EventStorm

bench: deps
	@bash scripts/bench.sh

package: build
	@cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD)
