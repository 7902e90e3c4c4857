#!/usr/bin/env bash
# Conversion speed and memory against dd, in one run on one synthetic file.
#
#   bench/conversion.sh [BUILD_DIR] [MIB]
#
# Builds nothing: run `make test` (or `make build`) first. Generates a synthetic EBCDIC file of
# MIB mebibytes (default 512), warms the page cache, then times, best of five interleaved rounds:
#   dd if=IN of=OUT conv=ascii bs=1M         the reference
#   orvalo mode 1 (binary re-encoding)       goal: ratio to dd <= 0.55
#   orvalo mode 0, formatted text            goal: ratio to dd <= 0.90
#   orvalo mode 0, plain text ("*")          goal: ratio to dd <= 0.80
# and the converter's peak resident memory (goal: under 32 MiB).
set -euo pipefail
. "$(cd "$(dirname "$0")" && pwd)/goals.sh"

build=$(cd "${1:-build}" && pwd)
mib=${2:-512}
bin="$build/bin"
work=$(mktemp -d "${TMPDIR:-/tmp}/orvalo-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

blocks=$((mib * 512))
"$bin/cdrgen" --blocks "$blocks" --seed 1 "$work/in.cdr"
cat "$work/in.cdr" > /dev/null

# time_of COMMAND...: runs it once on a settled page cache (earlier outputs removed and written
# back, so their writeback does not land in this run); prints "SECONDS MAX_RSS_KIB".
time_of() {
  rm -f "$work"/out.*
  sync
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" > /dev/null
  cat "$work/time"
}

cd "$bin" # the converter reads its tables from the current directory
dd_s="" bin_s="" txt_s="" plain_s="" peak_kib=0
for _ in 1 2 3 4 5; do # rounds interleave the three, best of five each
  read -r s _ < <(time_of dd if="$work/in.cdr" of="$work/out.dd" conv=ascii bs=1M status=none)
  dd_s=$(min "$s" "$dd_s")
  read -r s kib < <(time_of ./orvalo --convert "$work/in.cdr" --output "$work/out.asc" --output-type binary)
  bin_s=$(min "$s" "$bin_s"); (( kib > peak_kib )) && peak_kib=$kib
  read -r s kib < <(time_of ./orvalo --convert "$work/in.cdr" --output "$work/out.txt")
  txt_s=$(min "$s" "$txt_s"); (( kib > peak_kib )) && peak_kib=$kib
  read -r s kib < <(time_of ./orvalo --convert "$work/in.cdr" --output "$work/out.plain" --plain)
  plain_s=$(min "$s" "$plain_s"); (( kib > peak_kib )) && peak_kib=$kib
done

echo "input: $mib MiB ($blocks blocks); dd ${dd_s}s, mode 1 ${bin_s}s, mode 0 formatted ${txt_s}s, plain ${plain_s}s"


ratio=$(ratio "$bin_s" "$dd_s")
goal "binary re-encoding vs dd conv=ascii" "$ratio" "<= 0.55" "$(verdict "$ratio" 0.55 "<=")"
ratio=$(ratio "$txt_s" "$dd_s")
goal "formatted text vs dd conv=ascii" "$ratio" "<= 0.90" "$(verdict "$ratio" 0.90 "<=")"
ratio=$(ratio "$plain_s" "$dd_s")
goal "plain text vs dd conv=ascii" "$ratio" "<= 0.80" "$(verdict "$ratio" 0.80 "<=")"
peak=$(( peak_kib / 1024 ))
goal "peak memory (MiB)" "$peak" "< 32" "$(verdict "$peak" 32 "<")"
