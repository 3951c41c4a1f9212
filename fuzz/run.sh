#!/usr/bin/env bash
# Runs each harness for a while from its seeds and reports executions,
# coverage and findings.
#   fuzz/run.sh <build-folder> <seconds> [harness ...]     (default: all)
# New corpus entries go to a temporary folder (the seeds stay as they are);
# a finding leaves crash-*/leak-*/timeout-* files in <build-folder>/hallazgos
# and makes the script fail.
set -uo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
dir=$(cd "${1:?build folder}" && pwd)
segundos=${2:?seconds}
shift 2
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  harnesses=(json_text tokens puente mcp pedido fecha consultar_sql restauracion json_sintaxis)
fi
# Scratch databases (one per harness process) in memory when there is
# /dev/shm: SQLite syncs every commit, and on a disk the syncs cost more
# than the inputs. FUZZ_TMPDIR chooses another place.
if [ -n "${FUZZ_TMPDIR:-}" ]; then
  export TMPDIR=$FUZZ_TMPDIR
elif [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
hallazgos="$dir/hallazgos"
mkdir -p "$hallazgos"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
fallos=0
for h in "${harnesses[@]}"; do
  exe="$dir/fuzz_$h"
  corpus=$(mktemp -d "${TMPDIR:-/tmp}/orvan-corpus-$h.XXXXXX")
  registro="$dir/fuzz_$h.log"
  opciones=(-max_total_time="$segundos" -timeout=30 -rss_limit_mb=2560 -max_len=8192
            -print_final_stats=1 -artifact_prefix="$hallazgos/$h-")
  case $h in
    puente|mcp|pedido|consultar_sql) opciones+=(-dict="$raiz/fuzz/orvan.dict") ;;
  esac
  "$exe" "${opciones[@]}" "$corpus" "$raiz/fuzz/semillas/$h" >"$registro" 2>&1
  codigo=$?
  ejecuciones=$(sed -n 's/^stat::number_of_executed_units: *//p' "$registro" | tail -n1)
  cobertura=$(grep -o 'cov: [0-9]*' "$registro" | tail -n1)
  rasgos=$(grep -o 'ft: [0-9]*' "$registro" | tail -n1)
  entradas=$(find "$corpus" -type f | wc -l)
  if [ "$codigo" -eq 0 ]; then
    echo "fuzz_$h: ${segundos} s, ${ejecuciones:-?} ejecuciones, ${cobertura:-cov: ?}, ${rasgos:-ft: ?}, $entradas entradas nuevas, sin hallazgos"
  else
    echo "fuzz_$h: HALLAZGO (código $codigo), ver $registro"
    grep -m3 -E 'ERROR|PROPIEDAD|SUMMARY' "$registro" | sed 's/^/    /'
    fallos=$((fallos + 1))
  fi
  rm -rf "$corpus"
done
exit $((fallos > 0))
