#!/usr/bin/env bash
# Reliability checks for CI, beside the normal and ASan+UBSan test runs:
#  1. the tests that run the server with concurrent clients, built with
#     ThreadSanitizer (build-rel-tsan/);
#  2. every libFuzzer harness of fuzz/ for FUZZ_SEGUNDOS seconds (default
#     30), built with clang, ASan and UBSan (build-rel-fuzz/).
# Fails on the first sanitizer report, failed test or fuzz finding.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"

bash scripts/bootstrap.sh test fuzz

# Tests with several threads or clients against one server: the listener
# and lifecycle, the router, MCP under load, hostile input, and every test
# named Concurrent* (orders, backups, the log, the SQLite binding).
concurrentes='^(ServerTest|ListenerTest|RouterTest|McpServidorTest|HostilTest)\.|Concurrent'

echo "== ThreadSanitizer: $concurrentes"
cmake -S . -B build-rel-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVAN_SANITIZE=thread -DORVAN_WINDOW=OFF >/dev/null
cmake --build build-rel-tsan --target orvanservicio foundation_tests sqlite_tests http_tests backups_tests bridge_tests mcp_tests orders_tests
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
# Some kernels place mappings where TSan cannot shadow them; without
# address randomisation it always can.
sin_aslr=()
if command -v setarch >/dev/null 2>&1 && setarch "$(uname -m)" -R true 2>/dev/null; then
  sin_aslr=(setarch "$(uname -m)" -R)
fi
"${sin_aslr[@]}" ctest --test-dir build-rel-tsan -R "$concurrentes" --output-on-failure -j2 \
  --no-tests=error

echo "== libFuzzer: ${FUZZ_SEGUNDOS:-30} s per harness"
bash fuzz/build.sh "$raiz/build-rel-fuzz"
bash fuzz/run.sh "$raiz/build-rel-fuzz" "${FUZZ_SEGUNDOS:-30}"
