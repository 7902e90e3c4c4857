#!/usr/bin/env bash
# The viewer on call-record files, in one run:
#   holding Down through a 64 MiB EBCDIC file (2,000 steps, each painted) with the record panel
#     shown against the same with it hidden: goal at most 1.1 ×
#   Find of an absent text ignoring case with EBCDIC characters in the EBCDIC file against the
#     same search in code page 1251 in the same records written in ASCII: goal at most 1.2 ×
#
#   bench/records.sh [BUILD_DIR] [PRESSES]        (run `make test` or `make build` first)
set -euo pipefail
. "$(cd "$(dirname "$0")" && pwd)/goals.sh"
build=$(cd "${1:-build}" && pwd)
presses=${2:-2000}
work=$(mktemp -d "${TMPDIR:-/tmp}/records-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$build/bin/cdrgen" --blocks 32768 "$work/calls.cdr" # 64 MiB, EBCDIC
"$build/bin/cdrgen" --ascii --blocks 32768 "$work/calls.asc" # the same records in ASCII
cat "$work/calls.cdr" "$work/calls.asc" > /dev/null

hidden=
shown=
for _ in 1 2 3; do
  read -r _ seconds _ < <(QT_QPA_PLATFORM=offscreen "$build/bin/viewer_bench" records "$work/calls.cdr" hidden "$presses" 2>/dev/null)
  hidden=$(min "$seconds" "$hidden")
  read -r _ seconds _ < <(QT_QPA_PLATFORM=offscreen "$build/bin/viewer_bench" records "$work/calls.cdr" shown "$presses" 2>/dev/null)
  shown=$(min "$seconds" "$shown")
done
echo "$presses steps down: panel shown ${shown}s, hidden ${hidden}s"
ratio=$(ratio "$shown" "$hidden")
goal "steps down with the record panel vs without" "$ratio" "<= 1.1" "$(verdict "$ratio" 1.1 "<=")"

plain=
ebcdic=
for _ in 1 2 3 4 5; do
  read -r _ seconds _ < <(QT_QPA_PLATFORM=offscreen "$build/bin/viewer_bench" findtext "$work/calls.asc" "zq#absent" plain 2>/dev/null)
  plain=$(min "$seconds" "$plain")
  read -r _ seconds _ < <(QT_QPA_PLATFORM=offscreen "$build/bin/viewer_bench" findtext "$work/calls.cdr" "zq#absent" ebcdic 2>/dev/null)
  ebcdic=$(min "$seconds" "$ebcdic")
done
echo "find ignoring case: EBCDIC ${ebcdic}s, code page 1251 ${plain}s"
ratio=$(ratio "$ebcdic" "$plain")
goal "find ignoring case with EBCDIC characters vs code page 1251" "$ratio" "<= 1.2" \
  "$(verdict "$ratio" 1.2 "<=")"
