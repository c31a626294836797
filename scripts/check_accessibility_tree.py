#!/usr/bin/python3
"""Reads Ferrolume's accessibility tree the way a screen reader does.

Run by check_accessibility.sh inside a virtual display and a private session
bus. Starts the program (whose configuration opens a locked vault), checks
the locked view, unlocks through the accessibility interfaces alone (the
password typed into the entry, the unlock button pressed), then checks the
file browser: every button, entry and list item that is shown has a name
with words in it (not a bare symbol), and every file row announces its name,
size and date. Exits 1 with the reasons on any failure.
"""

import argparse
import json
import re
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

APP_NAME = "Ferrolume"
WAIT_SECONDS = 30
NAMED_ROLES = {
    Atspi.Role.PUSH_BUTTON: "botón",
    Atspi.Role.TOGGLE_BUTTON: "botón conmutador",
    Atspi.Role.CHECK_BOX: "casilla",
    Atspi.Role.RADIO_BUTTON: "opción",
    Atspi.Role.ENTRY: "campo",
    Atspi.Role.PASSWORD_TEXT: "campo de contraseña",
    Atspi.Role.TEXT: "campo de texto",
    Atspi.Role.COMBO_BOX: "lista desplegable",
    Atspi.Role.SPIN_BUTTON: "selector numérico",
    Atspi.Role.LIST_ITEM: "elemento de lista",
    Atspi.Role.LIST: "lista",
}
SIZE = re.compile(r"\d+(?:[.,]\d+)? ?(?:B|KB|MB|GB|TB|bytes)\b")


def has_words(text):
    return any(ch.isalpha() for ch in text or "")


def wait_for(what, probe, seconds=WAIT_SECONDS):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            found = probe()
        except GLib.Error:
            found = None  # an object went away while being read: read again
        if found:
            return found
        time.sleep(0.2)
    raise SystemExit(f"{what} no apareció en {seconds} s")


def find_application():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        child = desktop.get_child_at_index(i)
        if child is not None and child.get_name() == APP_NAME:
            return child
    return None


class Shown:
    """An object on screen, with its role and name as read during the walk."""

    def __init__(self, obj):
        self.obj = obj
        self.role = obj.get_role()
        self.name = obj.get_name() or ""
        self.role_name = obj.get_role_name()

    def describe(self):
        return f"{self.role_name} «{self.name}»"


def walk(node, depth=0):
    """Every object below `node` that is shown on screen."""
    if node is None or depth > 60:
        return
    try:
        if not node.get_state_set().contains(Atspi.StateType.SHOWING):
            return
        shown = Shown(node)
        count = node.get_child_count()
    except GLib.Error:
        return  # gone while being read: a screen changed under the walk
    yield shown
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except GLib.Error:
            continue
        yield from walk(child, depth + 1)


def shown_objects(app):
    app.clear_cache()
    return list(walk(app))


def unnamed_controls(objects):
    problems = []
    for shown in objects:
        if shown.role in NAMED_ROLES and not has_words(shown.name):
            problems.append(f"{NAMED_ROLES[shown.role]} sin nombre legible: '{shown.name}'")
    return problems


def first(objects, role, name_part=""):
    for shown in objects:
        if shown.role == role and name_part in shown.name:
            return shown.obj
    return None


def check_locked_view(app, password):
    objects = wait_for(
        "el campo de contraseña de la vista bloqueada",
        lambda: (lambda objs: objs if first(objs, Atspi.Role.PASSWORD_TEXT) else None)(
            shown_objects(app)
        ),
    )
    problems = unnamed_controls(objects)
    entry = first(objects, Atspi.Role.PASSWORD_TEXT)
    button = first(objects, Atspi.Role.PUSH_BUTTON, "Desbloquear")
    if button is None:
        problems.append("no hay un botón «Desbloquear» en la vista bloqueada")
        return problems
    if not entry.set_text_contents(password):
        problems.append("el campo de contraseña no acepta texto por accesibilidad")
        return problems
    button.do_action(0)
    return problems


def file_list(app):
    objects = shown_objects(app)
    for shown in objects:
        if shown.role == Atspi.Role.LIST and shown.name == "Archivos del baúl":
            if shown.obj.get_child_count() > 0:
                return shown.obj, objects
    return None


def check_file_browser(app, files):
    found = wait_for("la lista de archivos del baúl desbloqueado", lambda: file_list(app))
    listing, objects = found
    problems = unnamed_controls(objects)
    rows = [listing.get_child_at_index(i) for i in range(listing.get_child_count())]
    row_names = [row.get_name() or "" for row in rows if row is not None]
    for entry in files:
        name = entry["original_name"]
        year = entry["added_at"][:4]
        announced = [text for text in row_names if text.startswith(name + ",")]
        if not announced:
            problems.append(f"ninguna fila anuncia el archivo «{name}»: {row_names}")
            continue
        text = announced[0]
        if not SIZE.search(text[len(name):]):
            problems.append(f"la fila de «{name}» no anuncia su tamaño: «{text}»")
        if "añadido" not in text or year not in text[len(name):]:
            problems.append(f"la fila de «{name}» no anuncia su fecha: «{text}»")
    for title in ("Nombre del Archivo", "Tamaño Original", "Fecha Añadido"):
        if first(objects, Atspi.Role.PUSH_BUTTON, title) is None:
            problems.append(f"el título de columna «{title}» no es un botón con nombre")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--files", required=True)
    args = parser.parse_args()
    with open(args.files, encoding="utf-8") as listing:
        files = json.load(listing)

    Atspi.init()
    # The accessibility bus and its registry start on first use; started
    # before the program, they are there when it announces itself.
    Atspi.get_desktop(0).get_child_count()
    with tempfile.TemporaryFile() as log:
        program = subprocess.Popen([args.app], stdout=log, stderr=subprocess.STDOUT)
        app = None
        problems = []
        try:
            app = wait_for("la aplicación en el bus de accesibilidad", find_application)
            problems += check_locked_view(app, args.password)
            problems += check_file_browser(app, files)
        except SystemExit as missing:
            problems.append(str(missing))
            if app is not None:
                problems += ["visible: " + shown.describe() for shown in shown_objects(app)]
        finally:
            program.terminate()
            try:
                program.wait(timeout=10)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
        if problems:
            print("FALLO: el árbol de accesibilidad tiene problemas:")
            for problem in problems:
                print("  -", problem)
            log.seek(0)
            print("Salida del programa:")
            print(log.read().decode("utf-8", "replace")[-3000:])
            return 1
    print(f"Árbol de accesibilidad correcto ({len(files)} filas de archivo comprobadas).")
    return 0


if __name__ == "__main__":
    sys.exit(main())
