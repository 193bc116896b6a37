# The two set-up commands: `make run` and `make test`. Each installs what is missing first.
BUILD ?= build
ARGS ?=

.PHONY: bootstrap build run test clean

bootstrap:
	@scripts/bootstrap.sh

build: bootstrap
	@cmake -S . -B $(BUILD) -G Ninja
	@cmake --build $(BUILD)

run: build
	@$(BUILD)/cli/tevo $(ARGS)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure --parallel $$(nproc)

clean:
	rm -rf $(BUILD)
