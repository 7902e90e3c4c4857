#!/usr/bin/env bash
# The main job of `make run`: the converter on the bundled sample. With a display the window
# opens with the sample chosen; without one the command-line mode converts it.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
out="$build/run"
mkdir -p "$out"
# Work on a copy, so outputs named after the input land in the build folder.
cp "$root/samples/s12-ebcdic.cdr" "$out/s12-ebcdic.cdr"

# The table files are looked up in the current directory: run beside them.
cd "$build/bin"
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  exec ./orvalo "$out/s12-ebcdic.cdr"
fi
./orvalo --convert "$out/s12-ebcdic.cdr"
echo
echo "First lines of $out/s12-ebcdic.txt:"
head -n 5 "$out/s12-ebcdic.txt"
