#!/usr/bin/env bash
# Our /proxy server beside the peer stand-ins of shared/peers, in one run.
#
#   bash bench/peers.sh [compare.sh options...]   e.g. --repeats 3 --duration 10
#
# Builds orvanservicio in release mode, builds the benchmark fixture with the
# kit (inventario 100,000 rows, kardex 200,000, empty scratch), starts our
# server headless on it (its own data folder under the work dir, port 8090),
# samples the server's RSS every 100 ms, and runs the kit with --ours/--db.
# Then the kit runs again on the fixture plus the application's whole schema
# (W1 unless SUITE_ESQUEMA says more), and one extra W1 run, no target, on
# the fixture switched to WAL. Everything stays on 127.0.0.1;
# the server is stopped by PID on exit.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
kit=${KIT:-$raiz/../shared/peers}
trabajo=${WORK:-/tmp/orvan-peers}
puerto=${PUERTO:-8090}
cd "$raiz"

bash scripts/bootstrap.sh run
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVAN_TESTS=OFF -DORVAN_WINDOW=OFF >/dev/null
cmake --build build-release --target orvanservicio

bash "$kit/compare.sh" --work "$trabajo" >/dev/null
fixture="$trabajo/fixture.db"
[ -f "$fixture" ] || { echo "no fixture at $fixture" >&2; exit 1; }

datos="$trabajo/ours"
mkdir -p "$datos/OrvanServer"
pid=""; muestreo=""
parar() {
  [ -n "$muestreo" ] && kill "$muestreo" 2>/dev/null || true
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  pid=""; muestreo=""
}
trap parar EXIT

# Starts our server on a database; waits until it answers.
arrancar() {
  local base=$1
  umask 077
  printf '[servidor]\nBaseDatos=%s\nPuerto=%s\nBackupsActivo=0\n[seguridad]\nPass=mi_clave_de_prueba\n' \
    "$base" "$puerto" >"$datos/OrvanServer/orvanserver.ini"
  ProgramData="$datos" ./build-release/orvanservicio --headless >"$datos/salida.txt" 2>&1 &
  pid=$!
  for _ in $(seq 100); do
    curl -s -o /dev/null -X POST "http://127.0.0.1:$puerto/proxy" -d '{"action":"ping"}' && return 0
    sleep 0.1
  done
  echo "the server did not start" >&2; cat "$datos/salida.txt" >&2; exit 1
}

# Peak RSS (kB) of the server, sampled every 100 ms into a file.
muestrear() {
  local archivo=$1; : >"$archivo"
  ( while kill -0 "$pid" 2>/dev/null; do
      awk '/VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null >>"$archivo" || true
      sleep 0.1
    done ) &
  muestreo=$!
}

arrancar "$fixture"
muestrear "$datos/rss.txt"
bash "$kit/compare.sh" --work "$trabajo" --ours "http://127.0.0.1:$puerto/proxy" --db "$fixture" "$@" | tee "$datos/compare.txt"
echo "ours peak RSS over the whole run, all workloads (kB): $(sort -n "$datos/rss.txt" | tail -1)"
echo "ours idle RSS at start (kB): $(head -1 "$datos/rss.txt")"
parar

# Peak RSS of W3 alone: a fresh server, three whole-kardex answers in a row.
arrancar "$fixture"
muestrear "$datos/rss-w3.txt"
token=$(curl -s -X POST "http://127.0.0.1:$puerto/proxy" -d '{"action":"login","pass":"mi_clave_de_prueba"}' |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])')
sleep 0.5
reposo=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
bytes=0
for _ in 1 2 3; do
  bytes=$(curl -s -o /dev/null -w '%{size_download}' -X POST "http://127.0.0.1:$puerto/proxy" \
    -H 'Connection: close' -d "{\"action\":\"query\",\"token\":\"$token\",\"queries\":[{\"Query\":\"SELECT * FROM kardex\"}]}")
done
sleep 0.3
pico=$(sort -n "$datos/rss-w3.txt" | tail -1)
echo "== W3 alone: response $bytes bytes; RSS idle ${reposo} kB, peak ${pico} kB; peak/response = $(python3 -c "print(round($pico*1024/$bytes, 2))"); (peak-idle)/response = $(python3 -c "print(round(($pico-$reposo)*1024/$bytes, 2))") =="
parar

# The kit again, on the fixture plus the application's whole schema (37
# tables, 78 indexes, empty; clashing names prefixed "app_"): every server
# parses that schema on each connection it opens, as it would in an office.
esquema="$trabajo/fixture-esquema.db"
rm -f "$esquema"; python3 bench/fixture_esquema.py "$fixture" data/demo/schema.sql "$esquema"
arrancar "$esquema"
echo "== the kit on the fixture with the application's schema =="
bash "$kit/compare.sh" --work "$trabajo" --ours "http://127.0.0.1:$puerto/proxy" --db "$esquema" \
  --suite "${SUITE_ESQUEMA:-w1}" "$@" | tee "$datos/compare-esquema.txt"
parar

# W1 only, no target: the fixture switched to WAL (the kit, ours beside php).
wal="$trabajo/fixture-wal.db"
rm -f "$wal" "$wal-wal" "$wal-shm"
sqlite3 "$fixture" ".backup '$wal'"
sqlite3 "$wal" "PRAGMA journal_mode=WAL;" >/dev/null
arrancar "$wal"
echo "== W1 on the fixture in WAL mode (ours beside php) =="
bash "$kit/compare.sh" --work "$trabajo" --ours "http://127.0.0.1:$puerto/proxy" --db "$wal" \
  --suite w1 --peers php --repeats 1 --duration "${DURACION_EXTRA:-10}" | tail -4
parar
