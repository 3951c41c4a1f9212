#!/usr/bin/env bash
# Checks the Debian packages scripts/paquete.sh left in build-release/paquetes
# (CI runs it right after that script):
#  1. lintian reports no errors (its warnings are printed, not fatal);
#  2. each package holds its files, the console package no window, and
#     neither has maintainer scripts (installing enables no service);
#  3. Depends names the Debian package of every library each program links
#     (found here with readelf and dpkg, apart from dpkg-shlibdeps), plus
#     libsqlite3-0 (loaded at run time) and, for the window, orvanserver;
#     the console package pulls in no Qt;
#  4. orvanservicio unpacked with dpkg-deb -x into a throw-away folder prints
#     its version and serves /proxy on loopback from there (--headless on the
#     demo database): ping, login, and a query that reads the database.
# Talks only to 127.0.0.1; the server is stopped by its PID.
#   bash scripts/ci_paquete.sh [folder-with-the-debs]
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
carpeta=${1:-$raiz/build-release/paquetes}

bash "$raiz/scripts/bootstrap.sh" paquete

fallos=0
fallo() {
  echo "FALLO: $*" >&2
  fallos=$((fallos + 1))
}

unico() {
  local -a hallados
  mapfile -t hallados < <(compgen -G "$carpeta/$1" || true)
  if [ ${#hallados[@]} -ne 1 ]; then
    echo "FALLO: se esperaba un $1 en $carpeta, hay ${#hallados[@]}" >&2
    exit 1
  fi
  echo "${hallados[0]}"
}
servidor=$(unico 'orvanserver_*.deb')
ventana=$(unico 'orvanserver-ventana_*.deb')

tmp=$(mktemp -d)
pid=""
parar() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
  fi
}
trap 'parar; rm -rf "$tmp"' EXIT

echo "== lintian"
# Non-zero on an error tag, or when lintian itself fails; warnings print.
if ! lintian --fail-on error --tag-display-limit 0 "$servidor" "$ventana" >"$tmp/lintian.txt" 2>&1; then
  fallo "lintian reports errors"
fi
grep -v '^running with root privileges' "$tmp/lintian.txt" || echo "lintian: no errors, no warnings"

echo "== contents"
# tiene <deb> <path>...: every path is a file in the package.
tiene() {
  local deb=$1 ruta
  shift
  dpkg-deb --contents "$deb" | awk '{print $6}' >"$tmp/contenido"
  for ruta in "$@"; do
    grep -qxF "./$ruta" "$tmp/contenido" || fallo "$(basename "$deb") lacks /$ruta"
  done
}
tiene "$servidor" usr/bin/orvanservicio usr/share/man/man1/orvanservicio.1.gz \
  usr/share/doc/orvanserver/README.md usr/share/doc/orvanserver/copyright \
  usr/share/doc/orvanserver/changelog.gz
tiene "$ventana" usr/bin/OrvanServer usr/share/man/man1/OrvanServer.1.gz \
  usr/share/applications/OrvanServer.desktop usr/share/icons/hicolor/32x32/apps/OrvanServer.png \
  usr/share/doc/orvanserver-ventana/copyright usr/share/doc/orvanserver-ventana/changelog.gz
dpkg-deb --contents "$servidor" >"$tmp/contenido"
if grep -q 'OrvanServer\.desktop\|/bin/OrvanServer$' "$tmp/contenido"; then
  fallo "the console package holds the window"
fi
for deb in "$servidor" "$ventana"; do
  for guion in preinst postinst prerm postrm; do
    if dpkg-deb --info "$deb" "$guion" >/dev/null 2>&1; then
      fallo "$(basename "$deb") has a $guion script"
    fi
  done
done

echo "== Depends"
# comprobar_depends <deb> <program inside> <extra package>...: Depends names
# the package of every library the program links (each NEEDED entry as the
# dynamic linker finds it, looked up in dpkg's file lists in one call) and
# every extra package.
comprobar_depends() {
  local deb=$1 programa=$2 depends nombres soname ruta candidato paquete linea
  shift 2
  depends=$(dpkg-deb --field "$deb" Depends)
  echo "$(basename "$deb"): Depends: $depends"
  nombres=" $(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/^ *//; s/ *$//' | tr '\n' ' ') "
  rm -rf "$tmp/x" && mkdir "$tmp/x"
  dpkg-deb -x "$deb" "$tmp/x"
  local -a sonames
  mapfile -t sonames < <(readelf -d "$tmp/x/$programa" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p')
  [ ${#sonames[@]} -gt 0 ] || fallo "$programa: no NEEDED entries read"
  # The paths a library may be listed under: merged /usr makes /lib and
  # /usr/lib the same folder, and dpkg knows only the one the package used.
  local -A rutas=()
  local -a todas=()
  for soname in "${sonames[@]}"; do
    ruta=$(awk -v l="$soname" '$1 == l && /x86-64/ {print $NF; exit}' "$tmp/ldconfig")
    [ -n "$ruta" ] || continue
    rutas[$soname]="$ruta $(readlink -f "$ruta") ${ruta#/usr} /usr$ruta"
    todas+=(${rutas[$soname]})
  done
  local -A duenos=()
  while IFS= read -r linea; do
    duenos[${linea#*: }]=${linea%%:*}
  done < <(dpkg -S "${todas[@]}" 2>/dev/null || true)
  for soname in "${sonames[@]}"; do
    paquete=""
    for candidato in ${rutas[$soname]:-}; do
      if [ -n "${duenos[$candidato]:-}" ]; then
        paquete=${duenos[$candidato]}
        break
      fi
    done
    if [ -z "$paquete" ]; then
      fallo "$programa links $soname, which no installed package holds"
    elif [[ "$nombres" != *" $paquete "* ]]; then
      fallo "$(basename "$deb") does not depend on $paquete ($soname)"
    fi
  done
  for paquete in "$@"; do
    [[ "$nombres" == *" $paquete "* ]] || fallo "$(basename "$deb") does not depend on $paquete"
  done
}
ldconfig -p >"$tmp/ldconfig"
comprobar_depends "$servidor" usr/bin/orvanservicio libsqlite3-0
comprobar_depends "$ventana" usr/bin/OrvanServer orvanserver
if [[ "$(dpkg-deb --field "$servidor" Depends)" == *[Qq]t* ]]; then
  fallo "the console package depends on Qt"
fi

echo "== orvanservicio unpacked"
dpkg-deb -x "$servidor" "$tmp/raiz"
programa="$tmp/raiz/usr/bin/orvanservicio"
version=$("$programa" --version)
[ "$version" = "OrvanServer 1.0" ] || fallo "--version printed '$version'"
bash "$raiz/scripts/crear_demo.sh" "$tmp/kardex.db" >/dev/null
mkdir -p "$tmp/datos/OrvanServer"

# Starts the unpacked program headless on a free loopback port; true once
# /proxy answers ping.
arrancar() {
  puerto=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
  cat >"$tmp/datos/OrvanServer/orvanserver.ini" <<INI
[servidor]
BaseDatos=$tmp/kardex.db
Puerto=$puerto
BackupsActivo=0
[seguridad]
Pass=clave_de_prueba
INI
  (cd "$tmp" && exec env ProgramData="$tmp/datos" "$programa" --headless) >"$tmp/servidor.out" 2>&1 &
  pid=$!
  local _
  for _ in $(seq 1 300); do
    if [ "$(pedir '{"action":"ping"}')" = '{"success":"Pong"}' ]; then return 0; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  parar
  return 1
}
pedir() {
  curl -s --max-time 5 -X POST "http://127.0.0.1:$puerto/proxy" \
    -H 'Content-Type: application/json' -d "$1" || true
}
# A port taken between choosing and binding it: try another.
servido=0
for _ in 1 2 3; do
  if arrancar; then
    servido=1
    break
  fi
done
if [ "$servido" -eq 0 ]; then
  fallo "the unpacked orvanservicio did not serve /proxy"
  cat "$tmp/servidor.out" >&2
else
  echo "serving on 127.0.0.1:$puerto: $(head -n1 "$tmp/servidor.out")"
  token=$(pedir '{"action":"login","pass":"clave_de_prueba"}' |
    python3 -c 'import json, sys; print(json.load(sys.stdin).get("token", ""))' 2>/dev/null || true)
  [ -n "$token" ] || fallo "login through the unpacked program gave no token"
  esperado=$(sqlite3 "$tmp/kardex.db" 'SELECT COUNT(*) FROM inventario')
  respuesta=$(pedir "{\"action\":\"scalar\",\"token\":\"$token\",\"queries\":[{\"Query\":\"SELECT COUNT(*) FROM inventario\"}]}")
  # "scalar" answers the bare value: the row count as a JSON integer.
  echo "scalar: $respuesta (sqlite3: $esperado)"
  [ -n "$esperado" ] && [ "$respuesta" = "$esperado" ] ||
    fallo "the query through /proxy did not read the database"
  parar
fi

echo "== orvanservicio --registrar from the unpacked folder"
# The unit must start the program where it lies (here the unpacked
# /usr/bin), whatever folder it was called from. A stand-in systemctl
# first on PATH and a unit folder of this run keep the system untouched.
mkdir -p "$tmp/unidades" "$tmp/bin"
cat >"$tmp/bin/systemctl" <<'SH'
#!/bin/sh
# is-active: not running; daemon-reload and enable succeed.
if [ "$1" = is-active ]; then echo inactive; exit 3; fi
exit 0
SH
chmod +x "$tmp/bin/systemctl"
(cd / && env PATH="$tmp/bin:$PATH" ORVAN_SYSTEMD_DIR="$tmp/unidades" ProgramData="$tmp/datos" \
  "$programa" --registrar) >"$tmp/registrar.out" 2>&1 || fallo "--registrar failed: $(cat "$tmp/registrar.out")"
exec_start=$(sed -n 's/^ExecStart=//p' "$tmp/unidades/OrvanServer.service" 2>/dev/null || true)
echo "ExecStart=$exec_start"
[ "$exec_start" = "\"$programa\" --service" ] || fallo "the unit does not start $programa"

if [ "$fallos" -gt 0 ]; then
  echo "ci_paquete: $fallos check(s) failed" >&2
  exit 1
fi
echo "ci_paquete: packages OK"
