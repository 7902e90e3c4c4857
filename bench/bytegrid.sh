#!/usr/bin/env bash
# The byte grid against cp, in one run:
#   loading a 1 GiB file         goal: at most 1.2 × cp of the same file
#   insert and delete at offset 0 of that document: goal peak memory under 64 MiB
#   a full repaint of 1920 × 1080 at 64 bytes per line (offscreen raster): goal under 8 ms
#   Find of an absent 8-byte pattern against grep -c -F: goal ratio at most 1.5; ignoring case
#   within 2 × exact; "aaaaaaab" over a document of "a" within 2 × the absent pattern
#
#   bench/bytegrid.sh [BUILD_DIR] [MIB]        (run `make test` or `make build` first)
# Set SAVE=shot.png to keep one painted frame.
set -euo pipefail
. "$(cd "$(dirname "$0")" && pwd)/goals.sh"
build=$(cd "${1:-build}" && pwd)
mib=${2:-1024}
bench="$build/bin/bytegrid_bench"
work=$(mktemp -d "${TMPDIR:-/tmp}/bytegrid-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

head -c "$((mib * 1024 * 1024))" /dev/urandom > "$work/doc.bin"


read -r _ load _ cp < <("$bench" load "$work/doc.bin")
ratio=$(ratio "$load" "$cp")
echo "load ${load}s, cp ${cp}s"
goal "load $mib MiB vs cp" "$ratio" "<= 1.2" "$(verdict "$ratio" 1.2 "<=")"

read -r _ seconds _ peak _ _ < <("$bench" edit "$work/doc.bin")
peak_mib=$((peak / 1024))
echo "insert and delete at 0: ${seconds}s"
goal "peak memory of insert/delete at 0 (MiB)" "$peak_mib" "< 64" "$(verdict "$peak_mib" 64 "<")"

read -r _ exact _ folded _ grep _ found < <(QT_QPA_PLATFORM=offscreen "$bench" search "$work/doc.bin")
echo "find ${exact}s, ignoring case ${folded}s, grep -c -F ${grep}s (found $found)"
ratio=$(ratio "$exact" "$grep")
goal "find absent 8-byte pattern vs grep -c -F" "$ratio" "<= 1.5" "$(verdict "$ratio" 1.5 "<=")"
ratio=$(ratio "$folded" "$exact")
goal "ignoring case vs exact" "$ratio" "<= 2.0" "$(verdict "$ratio" 2.0 "<=")"
head -c "$((mib * 1024 * 1024))" /dev/zero | tr '\0' a > "$work/doc.bin"
read -r _ worst _ _ < <(QT_QPA_PLATFORM=offscreen "$bench" worst "$work/doc.bin")
ratio=$(ratio "$worst" "$exact")
echo "worst case ${worst}s"
goal "worst-case pattern vs absent pattern" "$ratio" "<= 2.0" "$(verdict "$ratio" 2.0 "<=")"

head -c $((4 * 1024 * 1024)) "$work/doc.bin" > "$work/paint.bin"
read -r _ ms _ < <(QT_QPA_PLATFORM=offscreen "$bench" paint "$work/paint.bin" ${SAVE:+"$SAVE"})
goal "full repaint 1920x1080, 64 bytes per line (ms)" "$ms" "< 8" "$(verdict "$ms" 8 "<")"
