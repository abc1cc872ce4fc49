# Brainlure: `make run` plays the game, `make test` runs every test.

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
# How long each fuzz target runs in `make fuzz`, in seconds.
FUZZ_SECONDS ?= 600
JOBS       ?= $(shell nproc)
MAKEFLAGS  += --no-print-directory
# New build folders use Ninja, which starts a target's compiles before the libraries it links are
# done; a folder already configured keeps the generator it was made with.
export CMAKE_GENERATOR ?= Ninja
# New build folders compile with clang: it builds the game, its tests and the sanitizer build in
# about two thirds of GCC's time (half, for the sanitizer build), and the game it makes draws its
# frames faster. A folder already configured keeps the compiler it was made with.
BRAINLURE_CC  ?= clang
BRAINLURE_CXX ?= clang++
CMAKE_CONFIGURE = CC=$(BRAINLURE_CC) CXX=$(BRAINLURE_CXX) cmake

.PHONY: run test bench fuzz deps test-deps configure build build-asan build-fuzz clean

# The game with its own server beside it (started here and stopped with the game, unless one
# already answers on 127.0.0.1:8470).
run: configure
	@cmake --build $(BUILD) --target brainlure brainlure-server -j $(JOBS)
	@scripts/run-with-server --build $(BUILD)

test: test-deps build build-asan build-fuzz
	cd $(BUILD) && ctest --output-on-failure --timeout 600 -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure --timeout 900 -j $(JOBS)
	cd $(FUZZ_BUILD) && ctest --output-on-failure --timeout 300 -j $(JOBS)

bench: configure
	@cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	@cmake --build $(BUILD) --target run-benchmarks

deps:
	@scripts/install-deps

test-deps:
	@scripts/install-deps --tests

configure: deps
	@$(CMAKE_CONFIGURE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The same tests once more with AddressSanitizer and UndefinedBehaviorSanitizer.
build-asan: deps
	@$(CMAKE_CONFIGURE) -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DBRAINLURE_SANITIZE=ON \
		-DBRAINLURE_BENCHMARKS=OFF > /dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

# The readers of stored and outside input under libFuzzer (clang), with AddressSanitizer and
# UndefinedBehaviorSanitizer; `make test` gives each target a short run. Unoptimised, the
# targets build in half the time and try about half as many inputs a second.
build-fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DBRAINLURE_FUZZ=ON \
		> /dev/null
	@cmake --build $(FUZZ_BUILD) --target fuzzers -j $(JOBS)

# Long fuzz runs: FUZZ_SECONDS for each target, new inputs kept in the build's corpus folders.
fuzz: build-fuzz
	@cd $(FUZZ_BUILD) && ctest -R fuzz.make_corpus > /dev/null
	@for target in $$(ls $(FUZZ_BUILD)/fuzz-corpus); do \
		echo "fuzzing $$target for $(FUZZ_SECONDS) s"; \
		ASAN_OPTIONS=$$([ "$$target" = server ] && echo detect_leaks=0) \
			./$(FUZZ_BUILD)/tests/fuzz/$${target}_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=65536 \
			-timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
			$$([ "$$target" = server ] && echo -detect_leaks=0) \
			-artifact_prefix=$(FUZZ_BUILD)/fuzz-artifacts/$$target- \
			$(FUZZ_BUILD)/fuzz-corpus/$$target || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
