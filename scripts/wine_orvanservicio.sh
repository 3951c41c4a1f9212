#!/usr/bin/env bash
# Runs the Windows orvanservicio.exe under Wine in place of the Linux
# program, for the tests and tools that start `orvanservicio` with a data
# folder in ProgramData (Wine sets ProgramData itself, so the variable
# cannot reach the program): the program and sqlite3.dll are copied into
# "$ProgramData/OrvanServer", where the ini the caller wrote lies, and run
# from there (an orvanserver.ini beside the program makes that folder the
# data folder). Unix paths in that ini resolve on Wine's Z: drive.
#   ORVAN_WIN_BUILD=<windows build folder> wine_orvanservicio.sh --headless
set -euo pipefail
build=${ORVAN_WIN_BUILD:?ORVAN_WIN_BUILD names the Windows build folder}
exe="$build/orvanservicio.exe"
if [ -n "${ProgramData:-}" ]; then
  carpeta="$ProgramData/OrvanServer"
  mkdir -p "$carpeta"
  cp "$build/orvanservicio.exe" "$build/sqlite3.dll" "$carpeta/"
  exe="$carpeta/orvanservicio.exe"
fi
exec wine "$exe" "$@"
