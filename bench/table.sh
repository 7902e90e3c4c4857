#!/usr/bin/env bash
# The viewer's record table on a 1 GiB EBCDIC file made by cdrgen, in one run:
#   a filter on a number substring over all records: goal at most 1.0 × the converter's
#     `--convert FILE --output-type csv --output /dev/null`
#   sorting all rows by field 4: goal at most 2.0 × the same conversion
#   peak memory of the filter or the sort beyond the viewer's before it: under 16 bytes a record
#   start to first frame with the table open against without: goal at most 1.1 ×
#   holding Down in the grid (2,000 steps, each painted) with the table shown against hidden:
#     goal at most 1.1 ×
#
#   bench/table.sh [BUILD_DIR] [BLOCKS]        (run `make test` or `make build` first)
set -euo pipefail
. "$(cd "$(dirname "$0")" && pwd)/goals.sh"
build=$(cd "${1:-build}" && pwd)
blocks=${2:-524288}
work=$(mktemp -d "${TMPDIR:-/tmp}/table-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

"$build/bin/cdrgen" --blocks "$blocks" "$work/calls.cdr"
cat "$work/calls.cdr" > /dev/null # everything from the page cache
records=$((blocks * 34))

convert=
for _ in 1 2 3; do
  start=$(date +%s.%N)
  (cd "$build/bin" && ./orvalo --convert "$work/calls.cdr" --output-type csv --output /dev/null --quiet)
  end=$(date +%s.%N)
  convert=$(min "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')" "$convert")
done
echo "conversion to CSV ${convert}s ($records records)"

# The window first: the sorts below leave the kernel busy with their large pages for a while.
plain=
table=
for _ in 1 2 3 4 5; do
  read -r _ seconds _ < <("$build/bin/viewer_bench" startup "$work/calls.cdr" 2>/dev/null)
  plain=$(min "$seconds" "$plain")
  read -r _ seconds _ < <("$build/bin/viewer_bench" startup "$work/calls.cdr" table 2>/dev/null)
  table=$(min "$seconds" "$table")
done
echo "start to first frame: ${plain}s, with the table ${table}s"
ratio=$(ratio "$table" "$plain")
goal "start to first frame with the table vs without" "$ratio" "<= 1.1" "$(verdict "$ratio" 1.1 "<=")"

hidden=
shown=
for _ in 1 2 3; do
  read -r _ seconds _ < <("$build/bin/viewer_bench" records "$work/calls.cdr" hidden 2000 2>/dev/null)
  hidden=$(min "$seconds" "$hidden")
  read -r _ seconds _ < <("$build/bin/viewer_bench" records "$work/calls.cdr" table 2000 2>/dev/null)
  shown=$(min "$seconds" "$shown")
done
echo "2000 steps down: table shown ${shown}s, hidden ${hidden}s"
ratio=$(ratio "$shown" "$hidden")
goal "steps down with the record table vs without" "$ratio" "<= 1.1" "$(verdict "$ratio" 1.1 "<=")"

for mode in filter sort; do
  best=
  grown=
  for _ in 1 2 3; do
    read -r _ seconds _ rows _ before _ after < <("$build/bin/viewer_bench" table "$work/calls.cdr" "$mode" 2>/dev/null)
    best=$(min "$seconds" "$best")
    grown=$(max "$((after - before))" "$grown")
  done
  per_record=$(awk -v k="$grown" -v r="$records" 'BEGIN { printf "%.2f", k * 1024 / r }')
  echo "$mode ${best}s ($rows rows), memory grew by ${grown} KiB"
  limit=$([ "$mode" = filter ] && echo 1.0 || echo 2.0)
  ratio=$(ratio "$best" "$convert")
  goal "$mode vs conversion to CSV" "$ratio" "<= $limit" "$(verdict "$ratio" "$limit" "<=")"
  goal "$mode memory beyond the viewer (bytes a record)" "$per_record" "< 16" \
    "$(verdict "$per_record" 16 "<")"
done

