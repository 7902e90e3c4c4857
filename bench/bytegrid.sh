#!/usr/bin/env bash
# The byte grid against cp, in one run:
#   opening to the first painted frame: a 16 GiB sparse file at most 2 × a 16 MiB file, and a
#   1 GiB file at most 0.05 × cp of it
#   10,000 scattered overwrites, 1,000 insertions and deletions and a Find across a 16 GiB
#   sparse file: goal peak memory under 96 MiB, temporary space only the bytes typed and inserted
#   saving 1 GiB with a few edits: at most 1.3 × cp followed by sync of the copy (a save is
#   flushed before it takes the target's name; cp alone is printed too)
#   saving 100 overwrites of a 16 GiB file in place: under 0.01 × cp of a 16 GiB file (the
#   sparse file holds no data for cp to copy, so cp's time is that of the MIB file of data,
#   scaled to 16 GiB)
#   PgDown at offset 15 GiB of a 16 GiB file: the same cost as at offset 0 (within 1.5 ×)
#   a full repaint of 1920 × 1080 at 64 bytes per line (offscreen raster): goal under 8 ms
#   Find of an absent 8-byte pattern over 4 GiB against grep -c -F: goal ratio at most 1.5;
#   ignoring case within 2 × exact; "aaaaaaab" over a document of "a" within 2 × the absent
#   pattern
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


export QT_QPA_PLATFORM=offscreen
truncate -s 16G "$work/sparse.bin"
head -c $((16 * 1024 * 1024)) "$work/doc.bin" > "$work/small.bin"
read -r _ big _ _ < <("$bench" open "$work/sparse.bin")
read -r _ small _ _ < <("$bench" open "$work/small.bin")
ratio=$(ratio "$big" "$small")
echo "open 16 GiB sparse ${big}s, 16 MiB ${small}s"
goal "open 16 GiB vs 16 MiB" "$ratio" "<= 2.0" "$(verdict "$ratio" 2.0 "<=")"
read -r _ load _ cp < <("$bench" load "$work/doc.bin")
ratio=$(ratio "$load" "$cp")
echo "open $mib MiB ${load}s, cp ${cp}s"
goal "open $mib MiB vs cp" "$ratio" "<= 0.05" "$(verdict "$ratio" 0.05 "<=")"

read -r _ seconds _ find _ _ _ peak _ temp < <("$bench" edit "$work/sparse.bin")
peak_mib=$((peak / 1024))
echo "edits ${seconds}s, find ${find}s, temporary space ${temp} bytes"
goal "peak memory of edits and Find over 16 GiB (MiB)" "$peak_mib" "< 96" "$(verdict "$peak_mib" 96 "<")"
typed=$((10000 + 500 * 64))
goal "temporary space (bytes typed and inserted: $typed)" "$temp" "<= $typed" "$(verdict "$temp" "$typed" "<=")"

read -r _ save _ cp _ cpsync < <("$bench" save "$work/doc.bin")
echo "save $mib MiB ${save}s, cp ${cp}s, cp and sync ${cpsync}s"
ratio=$(ratio "$save" "$cpsync")
goal "save $mib MiB with a few edits vs cp and sync" "$ratio" "<= 1.3" "$(verdict "$ratio" 1.3 "<=")"
ratio=$(ratio "$save" "$cp")
echo "save vs cp alone (unflushed): $ratio"

read -r _ inplace < <("$bench" inplace "$work/sparse.bin")
ratio=$(awk -v a="$inplace" -v c="$cp" -v m="$mib" 'BEGIN { printf "%.4f", a / (c * 16384 / m) }')
echo "save in place of 100 overwrites in 16 GiB ${inplace}s, cp of 16 GiB about $(awk -v c="$cp" -v m="$mib" 'BEGIN { printf "%.1f", c * 16384 / m }')s"
goal "save in place vs cp of 16 GiB" "$ratio" "< 0.01" "$(verdict "$ratio" 0.01 "<")"

read -r _ near _ _ _ far _ < <("$bench" paging "$work/sparse.bin")
ratio=$(ratio "$far" "$near")
echo "PgDown ${near} ms at 0, ${far} ms at 15 GiB"
goal "PgDown at 15 GiB vs at 0" "$ratio" "<= 1.5" "$(verdict "$ratio" 1.5 "<=")"

# Find over 4 GiB of data: the random file repeated; the sparse file would flatter grep, which
# skips holes.
reps=$(((4096 + mib - 1) / mib))
for _ in $(seq "$reps"); do cat "$work/doc.bin"; done > "$work/find.bin"
read -r _ exact _ folded _ grep _ found < <("$bench" search "$work/find.bin")
rm -f "$work/find.bin"
echo "4 GiB: find ${exact}s, ignoring case ${folded}s, grep -c -F ${grep}s (found $found)"
ratio=$(ratio "$exact" "$grep")
goal "find absent 8-byte pattern vs grep -c -F" "$ratio" "<= 1.5" "$(verdict "$ratio" 1.5 "<=")"
ratio=$(ratio "$folded" "$exact")
goal "ignoring case vs exact" "$ratio" "<= 2.0" "$(verdict "$ratio" 2.0 "<=")"
head -c "$((mib * 1024 * 1024))" /dev/zero | tr '\0' a > "$work/doc.bin"
read -r _ worst _ _ < <(QT_QPA_PLATFORM=offscreen "$bench" worst "$work/doc.bin")
ratio=$(ratio "$worst" "$(awk -v e="$exact" -v r="$reps" 'BEGIN { print e / r }')") # per MIB
echo "worst case ${worst}s"
goal "worst-case pattern vs absent pattern" "$ratio" "<= 2.0" "$(verdict "$ratio" 2.0 "<=")"

head -c $((4 * 1024 * 1024)) "$work/doc.bin" > "$work/paint.bin"
read -r _ ms _ < <(QT_QPA_PLATFORM=offscreen "$bench" paint "$work/paint.bin" ${SAVE:+"$SAVE"})
goal "full repaint 1920x1080, 64 bytes per line (ms)" "$ms" "< 8" "$(verdict "$ms" 8 "<")"
