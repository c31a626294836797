#!/usr/bin/env python3
"""Fails when a source file includes from a layer it may not use.

The layers are utils <- crypto <- storage <- ui / cli: each may include
itself and the layers below it, never one above it or a sibling, and only
the interface includes Qt. Reading the #include lines
is enough to keep a climbing include out of main.

    check_layers.py [SRC_DIR]   check the tree (default: src/ beside scripts/)
    check_layers.py --self-test plant one bad include per rule in temporary
                                copies of the tree and require each to fail
"""

import re
import shutil
import sys
import tempfile
from pathlib import Path

# The command-line program uses the core only, so it stays free of Qt too.
WITHOUT_QT = {"utils", "crypto", "storage", "cli"}
ALLOWED = {
    "utils": {"utils"},
    "crypto": {"utils", "crypto"},
    "storage": {"utils", "crypto", "storage"},
    "cli": {"utils", "crypto", "storage", "cli"},
    "ui": {"utils", "crypto", "storage", "ui"},
}
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".in"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# Qt's headers: <QWidget>, <QtCore/QObject>, <qglobal.h>.
QT_HEADER = re.compile(r"^(Q[A-Za-z0-9_]*|Qt[A-Za-z0-9_]*/.*|q[a-z0-9_]*\.h)$")


def layer_of_include(source: Path, target: str, src_dir: Path):
    """The project layer an include names, or None for a system header."""
    local = (source.parent / target).resolve()
    if local.is_file() and src_dir.resolve() in local.parents:
        return local.relative_to(src_dir.resolve()).parts[0]
    first = target.split("/", 1)[0]
    if "/" in target and first in ALLOWED:
        return first
    return None


def violations(src_dir: Path):
    found = []
    for layer, allowed in ALLOWED.items():
        layer_dir = src_dir / layer
        if not layer_dir.is_dir():
            continue
        for source in sorted(layer_dir.rglob("*")):
            if source.suffix not in SOURCE_SUFFIXES or not source.is_file():
                continue
            lines = source.read_text(encoding="utf-8", errors="replace").splitlines()
            for number, line in enumerate(lines, start=1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(2).strip()
                where = f"{source.relative_to(src_dir.parent)}:{number}"
                if layer in WITHOUT_QT and match.group(1) == "<" and QT_HEADER.match(target):
                    found.append(f"{where}: the {layer} layer includes Qt <{target}>")
                    continue
                included = layer_of_include(source, target, src_dir)
                if included is not None and included not in allowed:
                    found.append(f"{where}: the {layer} layer includes from {included}: {target}")
    return found


def check(src_dir: Path) -> int:
    found = violations(src_dir)
    for line in found:
        print(line, file=sys.stderr)
    if found:
        print(f"check_layers: {len(found)} include(s) break the layering", file=sys.stderr)
        return 1
    print("check_layers: every include keeps to its layer")
    return 0


# (file to plant in, include line) - one per forbidden direction.
BAD_INCLUDES = [
    ("utils/planted.cpp", '#include "crypto/cipher.h"'),
    ("utils/planted.cpp", '#include "storage/models.h"'),
    ("crypto/planted.cpp", '#include "storage/vault_manager.h"'),
    ("crypto/planted.cpp", '#include "../storage/models.h"'),
    ("storage/planted.cpp", '#include "ui/app.h"'),
    ("storage/planted.cpp", '#include "cli/commands.h"'),
    ("storage/planted.cpp", "#include <QString>"),
    ("utils/planted.h", "#include <QtCore/QObject>"),
    ("ui/planted.cpp", '#include "cli/commands.h"'),
    ("cli/planted.cpp", '#include "ui/app.h"'),
    ("cli/planted.cpp", "#include <QCoreApplication>"),
]


def self_test(src_dir: Path) -> int:
    failures = []
    with tempfile.TemporaryDirectory(prefix="ferrolume-layers-") as temp:
        copy = Path(temp) / "src"
        shutil.copytree(src_dir, copy)
        if violations(copy):
            failures.append("the unchanged tree already breaks the layering")
        for relative, include in BAD_INCLUDES:
            planted = copy / relative
            planted.write_text(include + "\n", encoding="utf-8")
            if not violations(copy):
                failures.append(f"not caught: {include} in src/{relative}")
            planted.unlink()
        allowed = copy / "ui" / "planted.cpp"
        allowed.write_text('#include <QWidget>\n#include "storage/models.h"\n', encoding="utf-8")
        if violations(copy):
            failures.append("refused an include the interface may use")
    for failure in failures:
        print(f"check_layers self-test: {failure}", file=sys.stderr)
    if failures:
        return 1
    print(f"check_layers self-test: all {len(BAD_INCLUDES)} planted includes caught")
    return 0


def main(argv):
    default_src = Path(__file__).resolve().parent.parent / "src"
    if argv[1:2] == ["--self-test"]:
        return self_test(Path(argv[2]) if len(argv) > 2 else default_src)
    return check(Path(argv[1]) if len(argv) > 1 else default_src)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
