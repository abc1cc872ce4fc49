# Brainlure: `make run` plays the game, `make test` runs every test.

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
MAKEFLAGS  += --no-print-directory

.PHONY: run test bench deps configure build build-asan clean

run: configure
	@cmake --build $(BUILD) --target brainlure -j $(JOBS)
	./$(BUILD)/brainlure

test: build build-asan
	cd $(BUILD) && ctest --output-on-failure --timeout 600 -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure --timeout 900 -j $(JOBS)

bench: configure
	@cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	@cmake --build $(BUILD) --target run-benchmarks

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The same tests once more with AddressSanitizer and UndefinedBehaviorSanitizer.
build-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DBRAINLURE_SANITIZE=ON \
		-DBRAINLURE_BENCHMARKS=OFF > /dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
