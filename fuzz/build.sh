#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang into a build folder of their own.
#   fuzz/build.sh [build-folder]     (default: build-fuzz)
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$raiz/build-fuzz}
bash "$raiz/scripts/bootstrap.sh" fuzz
CC=clang CXX=clang++ cmake -S "$raiz/fuzz" -B "$dir" -G Ninja >/dev/null
cmake --build "$dir"
