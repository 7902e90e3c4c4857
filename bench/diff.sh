#!/usr/bin/env bash
# The converter's comparison, in one run:
#   `--diff A B` of two 512 MiB EBCDIC files made by cdrgen, B with 1,000 planted differences,
#     against `cmp -l A B > FILE` (cmp writing to a file: to /dev/null it stops at the first
#     difference): goal at most 1.5 ×
#   its peak memory: goal under 64 MiB plus 16 bytes per record of the smaller file
#   the viewer's count of the differing bytes of the same two files, compared side by side:
#     goal at most 1.0 × the same cmp -l
#
#   bench/diff.sh [BUILD_DIR] [BLOCKS]        (run `make test` or `make build` first)
set -euo pipefail
. "$(cd "$(dirname "$0")" && pwd)/goals.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
blocks=${2:-262144}
work=$(mktemp -d "${TMPDIR:-/tmp}/diff-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$build/bin/cdrgen" --blocks "$blocks" "$work/a.cdr"
cp "$work/a.cdr" "$work/b.cdr"
python3 - "$work/b.cdr" <<'PY'
import os, random, sys
size = os.path.getsize(sys.argv[1])
with open(sys.argv[1], "r+b") as f:
    for at in random.Random(7).sample(range(size), 1000):
        f.seek(at)
        byte = f.read(1)[0]
        f.seek(at)
        f.write(bytes([byte ^ 0x01]))
PY
cat "$work/a.cdr" "$work/b.cdr" > /dev/null # both from the page cache
records=$((blocks * 34))

seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
cmp_best=
diff_best=
peak=
for _ in 1 2 3; do
  start=$(date +%s.%N)
  cmp -l "$work/a.cdr" "$work/b.cdr" > "$work/cmp.out" || true
  end=$(date +%s.%N)
  cmp_best=$(min "$(seconds "$start" "$end")" "$cmp_best")
  start=$(date +%s.%N)
  /usr/bin/time -f "%M" -o "$work/peak" "$build/bin/orvalo" --tables "$root/data" \
    --diff "$work/a.cdr" "$work/b.cdr" > "$work/diff.out" || true
  end=$(date +%s.%N)
  diff_best=$(min "$(seconds "$start" "$end")" "$diff_best")
  peak=$(max "$(tail -n 1 "$work/peak")" "$peak")
done
echo "diff ${diff_best}s, cmp -l ${cmp_best}s ($(wc -l < "$work/cmp.out") differing bytes)"
head -n 1 "$work/diff.out"
ratio=$(ratio "$diff_best" "$cmp_best")
goal "diff vs cmp -l" "$ratio" "<= 1.5" "$(verdict "$ratio" 1.5 "<=")"
limit=$((64 * 1024 + records * 16 / 1024))
goal "diff peak memory (KiB)" "$peak" "< $limit" "$(verdict "$peak" "$limit" "<")"

viewer_best=
for _ in 1 2 3; do
  read -r _ seconds _ < <(QT_QPA_PLATFORM=offscreen "$build/bin/viewer_bench" compare "$work/a.cdr" "$work/b.cdr" 2>/dev/null)
  viewer_best=$(min "$seconds" "$viewer_best")
done
echo "viewer's count ${viewer_best}s"
ratio=$(ratio "$viewer_best" "$cmp_best")
goal "viewer's count of differences vs cmp -l" "$ratio" "<= 1.0" "$(verdict "$ratio" 1.0 "<=")"
