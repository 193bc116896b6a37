# The set-up commands: `make run`, `make test` and `make bench`. Each installs what is missing first.
# `make headless` builds `tevo` without its window (no GTK or WebKit) into build-headless/.
BUILD ?= build
HEADLESS ?= build-headless
ARGS ?=

.PHONY: bootstrap build run test bench headless clean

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

headless: bootstrap
	@cmake -S . -B $(HEADLESS) -G Ninja -DTEVO_WINDOW=OFF
	@cmake --build $(HEADLESS) --target tevo

clean:
	rm -rf $(BUILD) $(HEADLESS)
