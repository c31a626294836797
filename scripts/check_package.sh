#!/usr/bin/env bash
# Builds the Debian package and checks what it ships: the file list against
# packaging/expected-contents.txt, the desktop entry, the AppStream data, the
# lintian report (no errors), the manual pages (no roff warnings), the
# version, the dependencies, the icon sizes and the bash completion.
# A missing tool fails the check: nothing here is ever skipped.
#   bash scripts/check_package.sh [BUILD_DIR]   (see scripts/package.sh: with a
#   folder, the package is made from that Release build)
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "check_package: $*" >&2
  exit 1
}

for tool in dpkg-deb dpkg-shlibdeps cpack rsvg-convert desktop-file-validate appstreamcli \
  lintian man file; do
  command -v "$tool" >/dev/null || fail "missing tool: $tool (run scripts/install_deps.sh)"
done

BUILD=${1:-}
started=$SECONDS
bash scripts/package.sh ${BUILD:+"$BUILD"}
built=$SECONDS

folder=${BUILD:-build-package}
shopt -s nullglob
debs=("$folder"/ferrolume_*.deb)
shopt -u nullglob
((${#debs[@]} == 1)) || fail "expected one package in $folder/, found ${#debs[@]}"
deb=${debs[0]}

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb --extract "$deb" "$unpacked"

echo "== Contents"
# Files and links only: directories follow from them.
actual=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' | grep -v '/$' | LC_ALL=C sort)
diff -u packaging/expected-contents.txt <(echo "$actual") ||
  fail "the package's files differ from packaging/expected-contents.txt"

echo "== Control fields"
version=$(dpkg-deb --field "$deb" Version)
depends=$(dpkg-deb --field "$deb" Depends)
for needed in libc6 libqt6widgets6 libqt6pdfwidgets6 libqt6pdf6 libssl3 libargon2-1 libzxcvbn0 fonts-noto-color-emoji \
  qt6-translations-l10n qt6-qpa-plugins qt6-image-formats-plugins; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed: $depends"
done
[[ $(dpkg-deb --field "$deb" Section) == utils ]] || fail "Section is not utils"
[[ -n $(dpkg-deb --field "$deb" Maintainer) ]] || fail "no Maintainer"

echo "== Version"
cli_version=$("$unpacked/usr/bin/ferrolume-cli" --version)
[[ $cli_version == "ferrolume-cli $version" ]] ||
  fail "ferrolume-cli --version says '$cli_version', the package is $version"

echo "== Desktop entry"
desktop=("$unpacked"/usr/share/applications/*.desktop)
report=$(desktop-file-validate "${desktop[@]}" 2>&1) || fail "desktop-file-validate: $report"
# Hints are advice (it would like Security beside Settings or System); errors
# and warnings fail.
[[ -n $report ]] && echo "$report"
if grep -Eq ': (error|warning): ' <<<"$report"; then
  fail "desktop-file-validate: $report"
fi
icon=$(sed -n 's/^Icon=//p' "${desktop[0]}")
[[ $(basename "${desktop[0]}" .desktop) == "$icon" ]] || fail "Icon= does not name the entry's id"

echo "== AppStream"
appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml ||
  fail "appstreamcli validate failed"

echo "== Icons"
for png in "$unpacked"/usr/share/icons/hicolor/*/apps/"$icon".png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  file "$png" | grep -q "PNG image data, ${size/x/ x }," || fail "$png is not a ${size} PNG"
done

echo "== Manual pages"
for page in "$unpacked"/usr/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "$(basename "$page") renders with warnings: $warnings"
done

echo "== Bash completion"
completion="$unpacked/usr/share/bash-completion/completions/ferrolume-cli"
completion_dir=$(mktemp -d -p "$unpacked")
mkdir "$completion_dir/baul" && touch "$completion_dir/informe.pdf"
# Each row: the words typed (the last one being completed) | the expected replies.
while IFS='|' read -r typed expected; do
  replies=$(cd "$completion_dir" && bash -c '
    source "$1"; shift
    COMP_WORDS=(ferrolume-cli "$@"); COMP_CWORD=$#
    _ferrolume_cli
    printf "%s " "${COMPREPLY[@]}"' _ "$completion" $typed 2>&1 | sed 's/ $//')
  [[ $replies == "$expected" ]] ||
    fail "completing '$typed' gave '$replies', expected '$expected'"
done <<'ROWS'
e|extract
p|passwd
ls baul -|--json --
add baul --s|--shred
extract baul id -|--keep-both --all --
info b|baul
add baul i|informe.pdf
extract baul id b|baul
extract baul --all b|baul
rm baul i|
verify baul --json|
ROWS
bash -c 'source "$1" && complete -p ferrolume-cli' _ "$completion" >/dev/null ||
  fail "the completion does not register for ferrolume-cli"

echo "== Lintian"
lintian --fail-on error --info --display-info "$deb" || fail "lintian reports errors"

echo "Package checks passed: $deb (package build $((built - started)) s, checks $((SECONDS - built)) s)"
