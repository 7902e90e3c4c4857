#!/usr/bin/env bash
# The viewer program against cp, in one run:
#   from starting it on a 1 GiB file to the first painted frame of its window (offscreen):
#     goal at most 1.2 × cp of the same file
#   peak memory with that file open and scrolled to its end: goal under 96 MiB
#   Find of an absent 8-byte code through the window: goal at most 1.5 × grep -c -F
#   printing 16 MiB to PDF: goal peak memory under 160 MiB; reports pages per second
#
#   bench/viewer.sh [BUILD_DIR] [MIB]        (run `make test` or `make build` first)
set -euo pipefail
. "$(cd "$(dirname "$0")" && pwd)/goals.sh"
build=$(cd "${1:-build}" && pwd)
mib=${2:-1024}
work=$(mktemp -d "${TMPDIR:-/tmp}/viewer-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

head -c "$((mib * 1024 * 1024))" /dev/urandom > "$work/doc.bin"
cat "$work/doc.bin" > /dev/null # both start from the page cache

best_cp=
best_start=
peak=
for _ in 1 2 3; do
  start=$(date +%s.%N)
  cp "$work/doc.bin" "$work/copy.bin"
  end=$(date +%s.%N)
  rm -f "$work/copy.bin"
  cp_time=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  read -r _ seconds _ kib < <(TMPDIR="$work" "$build/bin/viewer_bench" startup "$work/doc.bin" 2>/dev/null)
  best_cp=$(min "$cp_time" "$best_cp")
  best_start=$(min "$seconds" "$best_start")
  peak=$kib
done
echo "start to first frame ${best_start}s, cp ${best_cp}s"
ratio=$(ratio "$best_start" "$best_cp")
goal "start to first frame on $mib MiB vs cp" "$ratio" "<= 1.2" "$(verdict "$ratio" 1.2 "<=")"
peak_mib=$((peak / 1024))
goal "peak memory, $mib MiB open and scrolled to the end (MiB)" "$peak_mib" "< 96" \
  "$(verdict "$peak_mib" 96 "<")"

# Find of an absent 8-byte code through the window's command, against grep -c -F.
pattern=$'\x01\x9f\x7e\x33\xc4\x58\xe2\x0d'
best_find=
best_grep=
for _ in 1 2 3; do
  read -r _ seconds _ found < <("$build/bin/viewer_bench" find "$work/doc.bin" "01 9F 7E 33 C4 58 E2 0D" 2>/dev/null)
  start=$(date +%s.%N)
  LC_ALL=C grep -c -F "$pattern" "$work/doc.bin" > /dev/null || true
  end=$(date +%s.%N)
  grep_time=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  best_find=$(min "$seconds" "$best_find")
  best_grep=$(min "$grep_time" "$best_grep")
done
echo "find through the window ${best_find}s (found $found), grep -c -F ${best_grep}s"
ratio=$(ratio "$best_find" "$best_grep")
goal "find absent 8-byte code through the window vs grep -c -F" "$ratio" "<= 1.5" \
  "$(verdict "$ratio" 1.5 "<=")"

# Printing 16 MiB to PDF: pages are streamed, so memory stays low.
head -c $((16 * 1024 * 1024)) "$work/doc.bin" > "$work/print.bin"
read -r _ seconds _ kib < <("$build/bin/viewer_bench" print "$work/print.bin" "$work/print.pdf" 2>/dev/null)
if command -v pdfinfo > /dev/null; then
  pages=$(pdfinfo "$work/print.pdf" | awk '/^Pages:/ { print $2 }')
  echo "printed $pages pages in ${seconds}s: $(awk -v p="$pages" -v s="$seconds" 'BEGIN { printf "%.0f", p / s }') pages per second"
fi
peak_mib=$((kib / 1024))
goal "peak memory printing 16 MiB to PDF (MiB)" "$peak_mib" "< 160" "$(verdict "$peak_mib" 160 "<")"
