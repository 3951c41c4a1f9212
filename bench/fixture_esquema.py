#!/usr/bin/env python3
"""The benchmark fixture with the application's whole schema beside it.

    fixture_esquema.py FIXTURE SCHEMA_SQL OUT

OUT is a copy of FIXTURE (the peers kit's tables, rows and indexes) plus every
table, index, view and trigger of SCHEMA_SQL, empty. A schema object whose name
is already taken in the fixture is created as "app_<name>" (a table renamed so
takes its indexes and triggers along). Every server then parses the same
realistic schema when it opens the file, as it would in an office.
"""
import sqlite3
import sys


def main():
    fixture, esquema_sql, salida = sys.argv[1:4]
    origen = sqlite3.connect(fixture)
    destino = sqlite3.connect(salida)
    destino.execute("PRAGMA journal_mode=DELETE")
    origen.backup(destino)
    origen.close()
    ocupados = {n.lower() for (n,) in destino.execute("SELECT name FROM sqlite_master")}

    memoria = sqlite3.connect(":memory:")
    with open(esquema_sql, encoding="utf-8") as f:
        memoria.executescript(f.read())
    filas = memoria.execute(
        "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'").fetchall()
    for tipo, nombre in filas:
        if nombre.lower() not in ocupados:
            continue
        nuevo = "app_" + nombre
        if tipo == "table":
            memoria.execute(f'ALTER TABLE "{nombre}" RENAME TO "{nuevo}"')
        else:
            # Indexes, views and triggers cannot be renamed: made again under
            # the new name from their own text.
            (sql,) = memoria.execute(
                "SELECT sql FROM sqlite_master WHERE name = ?", (nombre,)).fetchone()
            memoria.execute(f'DROP {tipo.upper()} "{nombre}"')
            memoria.execute(sql.replace(nombre, nuevo, 1))

    orden = {"table": 0, "index": 1, "view": 2, "trigger": 3}
    objetos = memoria.execute(
        "SELECT type, sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%'"
    ).fetchall()
    with destino:
        for tipo, sql in sorted(objetos, key=lambda o: orden[o[0]]):
            destino.execute(sql)
    tablas, indices = destino.execute(
        "SELECT sum(type = 'table'), sum(type = 'index') FROM sqlite_master").fetchone()
    destino.close()
    print(f"{salida}: {tablas} tables, {indices} indexes")


if __name__ == "__main__":
    main()
