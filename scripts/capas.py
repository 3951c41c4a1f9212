#!/usr/bin/env python3
"""Checks every #include "folder/..." under src/ against the layer order.

  capas.py SRC LAYER...

LAYER... is the order from the bottom up (the build passes its own list, so
the order is written once, in CMakeLists.txt). A file in src/<A>/ (or in a
folder below it) may include headers of <A> and of the layers listed before
<A>, never of one listed after it, and never through "../". Each include against the order is printed
as "file:line: includes folder/header.h (folder is above A)"; the exit code is
1 when there is any, 2 when a folder of src/ is missing from the order.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/[^"]+"')
# "../x.h" would reach another folder without naming it.
RELATIVA = re.compile(r'^\s*#\s*include\s+"[^"]*\.\./')


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    src, capas = argv[1], argv[2:]
    nivel = {c: i for i, c in enumerate(capas)}
    carpetas = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    sueltas = [d for d in carpetas if d not in nivel]
    if sueltas:
        print("folders of src/ missing from the layer order: %s" % ", ".join(sueltas))
        return 2
    faltas = []
    for carpeta in carpetas:
        for raiz, _, archivos in os.walk(os.path.join(src, carpeta)):
            for nombre in sorted(archivos):
                if not nombre.endswith((".h", ".cpp")):
                    continue
                ruta = os.path.join(raiz, nombre)
                with open(ruta, encoding="utf-8", errors="replace") as f:
                    for n, linea in enumerate(f, 1):
                        if RELATIVA.match(linea):
                            faltas.append("%s:%d: %s (name the folder: \"folder/header.h\")" % (
                                os.path.relpath(ruta, src), n, linea.strip()))
                            continue
                        m = INCLUDE.match(linea)
                        if not m or m.group(1) not in nivel:
                            continue  # a system header, or one beside the file
                        if nivel[m.group(1)] > nivel[carpeta]:
                            faltas.append("%s:%d: includes %s (%s is above %s)" % (
                                os.path.relpath(ruta, src), n, linea.strip()[len("#include "):],
                                m.group(1), carpeta))
    for f in faltas:
        print(f)
    if faltas:
        print("%d include(s) against the layer order %s" % (len(faltas), " < ".join(capas)))
        return 1
    print("%d folders, every include follows %s" % (len(carpetas), " < ".join(capas)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
