#!/usr/bin/env bash
# Builds orvanservicio and runs the bridge headless on the demo database.
# Everything it writes stays in ./run: kardex.db (built from data/demo when
# missing) and the data folder run/OrvanServer (orvanserver.ini, the log,
# backups). PUERTO=8090 scripts/run.sh picks another port.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"

bash scripts/bootstrap.sh run
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVAN_TESTS=OFF -DORVAN_WINDOW=OFF \
  ${ORVAN_WERROR:+-DORVAN_WERROR="$ORVAN_WERROR"} >/dev/null
cmake --build build-release --target orvanservicio

puerto=${PUERTO:-8080}
datos="$raiz/run"
mkdir -p "$datos/OrvanServer"
bash scripts/crear_demo.sh "$datos/kardex.db"

ini="$datos/OrvanServer/orvanserver.ini"
if [ ! -f "$ini" ]; then
  umask 077
  cat >"$ini" <<INI
[servidor]
BaseDatos=$datos/kardex.db
Puerto=$puerto
Backups=
AutoIniciar=1
BackupsActivo=1
[mcp]
Activo=1
Token=
[ui]
Idioma=es
[seguridad]
Pass=mi_clave_de_prueba
INI
fi
puerto=$(sed -n 's/^Puerto=//p' "$ini" | head -n1)
clave=$(sed -n 's/^Pass=//p' "$ini" | head -n1)

echo "Datos en $datos/OrvanServer; base de datos $datos/kardex.db"
echo "Desde otro equipo: http://$(./build-release/orvanservicio --ip):$puerto/proxy"
echo "Probar el acceso:"
echo "  curl -s -X POST http://127.0.0.1:$puerto/proxy -H 'Content-Type: application/json' -d '{\"action\":\"login\",\"pass\":\"$clave\"}'"
export ProgramData="$datos"
exec ./build-release/orvanservicio --headless
