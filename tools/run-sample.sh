#!/usr/bin/env bash
# The main job of `make run`: the converter on the bundled sample.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
sample="$root/samples/s12-ebcdic.cdr"
out="$build/run"
mkdir -p "$out"

# The table files are looked up in the current directory: run beside them.
cd "$build/bin"
./orvalo --convert "$sample" --output "$out/s12-ebcdic.txt"
echo
echo "First lines of $out/s12-ebcdic.txt:"
head -n 5 "$out/s12-ebcdic.txt"
