#!/usr/bin/env python3
"""Fails when a source file includes from a layer it may not use.

The layers are utils <- crypto <- storage <- ui / cli: each may include
itself and the layers below it, never one above it or a sibling, and only
the interface includes Qt. Inside the interface the same holds for its
parts: the base (theme, appearance and the other files at the top of ui/)
<- jobs <- components <- views <- the main window (app.*, main.cpp).
Reading the #include lines is enough to keep a climbing include out of main.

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
# The interface's parts from the bottom up; each may include its own part
# and those below it.
UI_PARTS = ["base", "jobs", "components", "views", "app"]
UI_APP_FILES = {"app.h", "app.cpp", "main.cpp"}
# Known upward includes inside the interface, each to be removed: (including
# file, included file), both relative to ui/. None are left.
UI_UPWARD_ALLOWED: set[tuple[str, str]] = set()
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


def ui_part(relative: Path) -> str:
    """The part of the interface a path relative to ui/ belongs to."""
    if len(relative.parts) == 1:
        return "app" if relative.name in UI_APP_FILES else "base"
    return relative.parts[0] if relative.parts[0] in UI_PARTS else "base"


def ui_path_of_include(source: Path, target: str, src_dir: Path):
    """The included file relative to ui/, or None when it is not the interface's."""
    ui_dir = (src_dir / "ui").resolve()
    local = (source.parent / target).resolve()
    if local.is_file() and ui_dir in local.parents:
        return local.relative_to(ui_dir)
    if target.startswith("ui/"):
        return Path(target[len("ui/"):])
    return None


def ui_violation(source: Path, target: str, src_dir: Path):
    """Why an include inside the interface climbs, or None."""
    included = ui_path_of_include(source, target, src_dir)
    if included is None:
        return None
    including = source.resolve().relative_to((src_dir / "ui").resolve())
    if (including.as_posix(), included.as_posix()) in UI_UPWARD_ALLOWED:
        return None
    source_part, target_part = ui_part(including), ui_part(included)
    if UI_PARTS.index(target_part) <= UI_PARTS.index(source_part):
        return None
    return f"the interface's {source_part} includes from its {target_part}: {target}"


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
                    continue
                if layer == "ui" and included == "ui":
                    climbing = ui_violation(source, target, src_dir)
                    if climbing:
                        found.append(f"{where}: {climbing}")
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
    ("ui/planted.cpp", '#include "ui/components/elided_label.h"'),
    ("ui/planted.cpp", '#include "ui/app.h"'),
    ("ui/jobs/planted.cpp", '#include "ui/components/progress_dialog.h"'),
    ("ui/components/planted.h", '#include "ui/views/sidebar.h"'),
    ("ui/components/planted.cpp", '#include "../views/sidebar.h"'),
    ("ui/views/planted.cpp", '#include "ui/app.h"'),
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
        allowed.unlink()
        downward = copy / "ui" / "views" / "planted.cpp"
        downward.write_text(
            '#include "ui/components/elided_label.h"\n#include "ui/jobs/job_runner.h"\n'
            '#include "ui/theme.h"\n#include "toggle_switch.h"\n',
            encoding="utf-8",
        )
        if violations(copy):
            failures.append("refused a downward include inside the interface")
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
