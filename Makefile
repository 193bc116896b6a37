# The set-up commands: `make run`, `make test` and `make bench`. Each installs what is missing first.
# `make headless` builds `tevo` without its window (no GTK or WebKit) into build-headless/;
# `make sanitize` builds everything but the window with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-sanitize/ and runs the unit and command-line tests there
# (warnings are not errors there: the instrumentation makes g++ warn wrongly inside std::regex).
# `make fuzz` builds the libFuzzer targets of fuzz/ with clang 19 into build-fuzz/ and runs each
# for FUZZ_SECONDS; FUZZ_TARGETS="manifest rule_file" runs only those.
# `make corpus-check` installs some 450 Debian crate packages and fails when our parser finds an
# error in a file of theirs that syn parses, or takes over 5 s on one (bench/corpus-check.sh).
BUILD ?= build
HEADLESS ?= build-headless
SANITIZE ?= build-sanitize
FUZZ ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
ARGS ?=

.PHONY: bootstrap build run test bench corpus-check headless sanitize-build sanitize fuzz clean

bootstrap:
	@scripts/bootstrap.sh

build: bootstrap
	@cmake -S . -B $(BUILD) -G Ninja
	@cmake --build $(BUILD)

run: build
	@$(BUILD)/cli/tevo $(ARGS)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure --parallel $$(nproc)

bench: build
	@bench/bench.sh $(BUILD)

corpus-check: bootstrap
	@cmake -S . -B $(BUILD) -G Ninja
	@cmake --build $(BUILD) --target tevo_bench_parse_check
	@bench/corpus-check.sh $(BUILD)

headless: bootstrap
	@cmake -S . -B $(HEADLESS) -G Ninja -DTEVO_WINDOW=OFF
	@cmake --build $(HEADLESS) --target tevo

sanitize-build: bootstrap
	@cmake -S . -B $(SANITIZE) -G Ninja -DTEVO_SANITIZE=ON -DTEVO_WINDOW=OFF -DTEVO_WERROR=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	@cmake --build $(SANITIZE)

sanitize: sanitize-build
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE) --output-on-failure --parallel $$(nproc)

# clang 19 for libFuzzer (Debian's default clang 14 cannot compile our C++23), warnings not
# errors as in the sanitizer build: clang warns inside libstdc++'s own headers.
fuzz: bootstrap
	@scripts/bootstrap-fuzz.sh
	@CC=clang-19 CXX=clang++-19 cmake -S . -B $(FUZZ) -G Ninja -DTEVO_FUZZ=ON -DTEVO_SANITIZE=ON -DTEVO_WINDOW=OFF \
	  -DTEVO_WERROR=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	@cmake --build $(FUZZ) --target fuzz_targets
	@FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_TARGETS="$(FUZZ_TARGETS)" fuzz/run.sh $(FUZZ)

clean:
	rm -rf $(BUILD) $(HEADLESS) $(SANITIZE) $(FUZZ)
