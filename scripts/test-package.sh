#!/usr/bin/env bash
# test-package.sh [BUILD_DIR]: makes the Debian package of what BUILD_DIR builds (default
# build/test, which the test command has just built) and checks it: its files, the unpacked
# programs, the desktop entry, the AppStream metadata, lintian, and the manual pages and bash
# completion against the programs' own --help.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build/test}

fail() {
  echo "test-package.sh: $*" >&2
  exit 1
}

"$root/scripts/package.sh" "$dir" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$dir/CMakeCache.txt")
deb="$root/build/package/rotobench_${version}_amd64.deb"
[ -f "$deb" ] || fail "CPack made no $deb"
echo "Checking $deb"

expected_files() {
  cat <<'LIST'
usr/bin/rotobench
usr/bin/rotobench-board
usr/lib/python3/dist-packages/rotobench/__init__.py
usr/lib/python3/dist-packages/rotobench/__main__.py
usr/lib/python3/dist-packages/rotobench/bench.py
usr/lib/python3/dist-packages/rotobench/console.py
usr/lib/python3/dist-packages/rotobench/errors.py
usr/lib/python3/dist-packages/rotobench/telemetry.py
usr/lib/udev/rules.d/60-rotobench-serial.rules
usr/share/applications/rotobench.desktop
usr/share/bash-completion/completions/rotobench
usr/share/bash-completion/completions/rotobench-board
usr/share/doc/rotobench/changelog.gz
usr/share/doc/rotobench/copyright
usr/share/doc/rotobench/examples/backup.py
usr/share/doc/rotobench/examples/liveplot.py
usr/share/doc/rotobench/examples/sweep.py
usr/share/doc/rotobench/user-guide.html
usr/share/icons/hicolor/scalable/apps/rotobench.svg
usr/share/man/man1/rotobench-board.1.gz
usr/share/man/man1/rotobench.1.gz
usr/share/metainfo/com.halvora.Rotobench.metainfo.xml
LIST
  # The guide's pictures, whichever there are.
  for picture in "$root"/docs/screenshots/*.png; do
    echo "usr/share/doc/rotobench/screenshots/${picture##*/}"
  done
}
if ! difference=$(diff <(expected_files | LC_ALL=C sort) \
    <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | LC_ALL=C sort)); then
  echo "$difference" >&2
  fail "the package's files differ from the expected ones (< expected, > in the package)"
fi

depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6serialport6 libsimpleini1; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library (the libraries it links): $depends"
done

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg -x "$deb" "$unpacked"
bin="$unpacked/usr/bin"
shown=$(QT_QPA_PLATFORM=offscreen "$bin/rotobench" --version) || fail "the unpacked rotobench --version failed"
[ "$shown" = "Rotobench $version" ] || fail "rotobench --version says \"$shown\", not \"Rotobench $version\""
board_help=$("$bin/rotobench-board" --help) || fail "the unpacked rotobench-board --help failed"
[[ $board_help == "Usage: rotobench-board"* ]] || fail "rotobench-board --help printed: $board_help"
changelog_top=$(zcat "$unpacked/usr/share/doc/rotobench/changelog.gz" | head -n 1)
[[ $changelog_top == "rotobench ($version) "* ]] ||
  fail "the changelog's latest entry is not for version $version: $changelog_top"

# The Python package imports from where the package puts it, and names the program's failures.
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$unpacked/usr/lib/python3/dist-packages" python3 -c '
import rotobench, sys
assert rotobench.__file__.startswith(sys.argv[1]), rotobench.__file__
assert isinstance(rotobench.from_code("port_lost", "lost"), rotobench.LinkLost)
' "$unpacked" || fail "the unpacked Python package rotobench does not import"
suggests=$(dpkg-deb -f "$deb" Suggests)
[[ $suggests == *python3-matplotlib* ]] || fail "Suggests lacks python3-matplotlib: $suggests"

desktop-file-validate "$unpacked/usr/share/applications/rotobench.desktop"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$unpacked/usr/share/metainfo/com.halvora.Rotobench.metainfo.xml"
fi
lintian --fail-on error "$deb" 2> >(grep -v 'running with root privileges' >&2)

# Every option of --help, and every script command, has its place in the manual page and in
# the completion.
man_text() { zcat "$unpacked/usr/share/man/man1/$1.1.gz" | sed 's/\\-/-/g'; }
completion="$unpacked/usr/share/bash-completion/completions"
help_text=$(QT_QPA_PLATFORM=offscreen "$bin/rotobench" --help)
for program in rotobench rotobench-board; do
  if [ "$program" = rotobench ]; then text=$help_text; else text=$board_help; fi
  page=$(man_text "$program")
  for option in $(grep -oE -- '--[a-z][a-z-]*' <<< "$text" | sort -u); do
    grep -qF -- "$option" <<< "$page" || fail "the manual page $program(1) lacks $option"
    grep -qF -- "$option" "$completion/$program" || fail "the completion of $program lacks $option"
  done
done
page=$(man_text rotobench)
commands=$(sed -n '/^Script commands/,$p' <<< "$help_text" | tail -n +2 | tr ',' '\n' | awk '{ print $1 }')
[ -n "$commands" ] || fail "rotobench --help names no script commands"
for command in $commands; do
  grep -qE -- "^\.B[IR]? \"?$command\b" <<< "$page" ||
    fail "the manual page rotobench(1) does not describe the script command $command"
done
"$root/tests/packaging/check-completion.sh" "$completion"
echo "Package checks passed"
