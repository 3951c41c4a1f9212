#!/usr/bin/env bash
# Builds everything and runs every test.
#   scripts/test.sh           normal build (build/)
#   scripts/test.sh --asan    AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/)
#   scripts/test.sh --tsan    ThreadSanitizer (build-tsan/), the concurrent server tests
# ORVAN_WERROR=ON makes any compiler warning of the normal build an error
# (CI; the build folder keeps the choice until ORVAN_WERROR=OFF is given);
# the sanitizer builds keep warnings as warnings.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"

bash scripts/bootstrap.sh test

modo=${1:-}
case "$modo" in
  "") dir=build; extra=(${ORVAN_WERROR:+-DORVAN_WERROR="$ORVAN_WERROR"}); filtro=() ;;
  --asan) dir=build-asan; extra=(-DORVAN_SANITIZE=address -DORVAN_WERROR=OFF); filtro=() ;;
  --tsan) dir=build-tsan; extra=(-DORVAN_SANITIZE=thread -DORVAN_WERROR=OFF); filtro=(-R '^(ServerTest|ListenerTest|RouterTest|McpServidorTest|HostilTest)\.|Concurrent') ;;
  *) echo "uso: $0 [--asan|--tsan]" >&2; exit 2 ;;
esac

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" >/dev/null
cmake --build "$dir"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
ctest --test-dir "$dir" --output-on-failure -j2 "${filtro[@]}"
