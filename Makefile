# The set-up commands: `make run`, `make test` and `make bench`. Each installs what is missing first.
BUILD ?= build
ARGS ?=

.PHONY: bootstrap build run test bench clean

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

clean:
	rm -rf $(BUILD)
