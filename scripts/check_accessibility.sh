#!/usr/bin/env bash
# Checks what a screen reader gets from the real window: starts a virtual X
# server and a private session bus (the accessibility bus starts on it when
# asked), runs Ferrolume on a scratch home with a test vault made by the
# command-line tool, and reads the accessibility tree from outside the
# program (scripts/check_accessibility_tree.py). Fails when anything it needs
# is missing: a check that cannot run is a failed check.
#
#   bash scripts/check_accessibility.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/virtual_display.sh

BUILD_DIR=${1:-build}
APP="$BUILD_DIR/src/ui/ferrolume"
CLI="$BUILD_DIR/src/cli/ferrolume-cli"
# The system's Python: the accessibility bindings are Debian packages.
PYTHON=/usr/bin/python3
PASSWORD="clave-accesible-1"

fail() {
  echo "check_accessibility.sh: $*" >&2
  exit 1
}

for program in "$APP" "$CLI"; do
  [[ -x $program ]] || fail "no se encuentra $program (compila primero)"
done
for tool in Xvfb dbus-run-session "$PYTHON"; do
  command -v "$tool" >/dev/null || fail "falta $tool (bash scripts/install_deps.sh)"
done
[[ -x /usr/libexec/at-spi-bus-launcher ]] ||
  fail "falta el bus de accesibilidad (at-spi2-core)"
"$PYTHON" -c "import gi; gi.require_version('Atspi', '2.0'); from gi.repository import Atspi" ||
  fail "falta gir1.2-atspi-2.0 / python3-gi"

scratch=$(mktemp -d)
cleanup() {
  stop_virtual_display
  rm -rf "$scratch"
}
trap cleanup EXIT

export HOME="$scratch/home"
mkdir -p "$HOME"

# The test vault: a long name that the list must elide but still announce
# whole, a name with markup, and a plain one.
vault="$scratch/Documentos"
created=$(printf '%s\n%s\n' "$PASSWORD" "$PASSWORD" | "$CLI" create "$vault" "Documentos")
vault_id=$(sed -n 's/^ID del baúl: //p' <<<"$created")
[[ -n $vault_id ]] || fail "el programa de línea de órdenes no dio el ID del baúl"
sources="$scratch/origen"
mkdir -p "$sources"
printf 'contenido\n' >"$sources/notas.txt"
head -c 5000 /dev/zero >"$sources/Informe_trimestral_consolidado_de_resultados_financieros_2025_version_final_revisada.pdf"
printf 'x\n' >"$sources/<u>nota.txt"
printf '%s\n' "$PASSWORD" | "$CLI" add "$vault" "$sources"/* >/dev/null
printf '%s\n' "$PASSWORD" | "$CLI" ls "$vault" --json >"$scratch/files.json"

# Onboarded, with the vault registered: the window opens on its locked view.
mkdir -p "$HOME/.ferrolume"
"$PYTHON" - "$HOME/.ferrolume/config.json" "$vault_id" "$vault" <<'PY'
import json, sys
path, vault_id, folder = sys.argv[1:]
config = {
    "is_onboarded": True, "theme": "dark", "auto_lock_minutes": 10, "app_auth": None,
    "registered_vaults": [{"id": vault_id, "name": "Documentos", "path": folder,
                           "created_at": "2026-01-01T00:00:00+00:00", "last_opened": None}],
}
with open(path, "w", encoding="utf-8") as out:
    json.dump(config, out)
PY

start_virtual_display "$scratch" || fail "no hay pantalla virtual"

# Qt talks to the accessibility bus only when asked to (or when a screen
# reader has switched it on for the whole desktop).
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export QT_QPA_PLATFORM=xcb
timeout 120 dbus-run-session -- "$PYTHON" scripts/check_accessibility_tree.py \
  --app "$APP" --password "$PASSWORD" --files "$scratch/files.json"
