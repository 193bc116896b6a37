#!/usr/bin/env bash
# Installs what `make fuzz` needs beyond the build's own packages: clang 19 with its runtime
# libraries (libFuzzer and the sanitizers). Debian's default clang cannot compile our C++23.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/apt-install.sh clang-19 libclang-rt-19-dev
