# The two entry points are `make run` and `make test`; both install what is missing first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps interface build run test test-boundaries test-native test-sanitize test-interface test-flows test-e2e bench bench-console fuzz clean

deps:
	@./scripts/install-deps

# The interface bundle first: the native build embeds interface/dist.
interface: deps
	@./scripts/build-interface

build: deps interface
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@./scripts/run

test: build
	@$(MAKE) --no-print-directory test-boundaries test-native test-sanitize test-interface test-flows test-e2e

# The native floors include one way only (see the script for the floors).
test-boundaries:
	@./scripts/check-boundaries

test-native:
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Second leg: the native code and its tests under AddressSanitizer and UBSan.
test-sanitize:
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOSTREL_SANITIZE=ON -DOSTREL_GUI=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS) --target ostrel_tests ostrel-invoke
	@./scripts/test-sanitize $(ASAN_BUILD) $(JOBS)

test-interface:
	@cd interface && npm test --silent
	@node --test --test-reporter=dot tools/standin/test/

# The production bundle in Debian's Chromium with a stand-in bridge and the stand-in service.
test-flows:
	@node --test --test-reporter=spec --test-concurrency=1 interface/flows/

test-e2e:
	@cd interface && OSTREL_BUILD=$(abspath $(BUILD)) npx vitest run --config vitest.e2e.config.ts
	@if [ -x tests/e2e/run ]; then tests/e2e/run $(BUILD); fi

bench: build
	@./scripts/bench $(BUILD)

# The console fed 600 sheets a minute, one every 100 ms (SHEETS, PACE_MS and SCALE change the run).
bench-console: build
	@cd interface && OSTREL_BENCH=1 OSTREL_BUILD=$(abspath $(BUILD)) npx vitest run --config vitest.e2e.config.ts

fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_FUZZ=ON -DOSTREL_GUI=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	@./scripts/fuzz $(FUZZ_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
