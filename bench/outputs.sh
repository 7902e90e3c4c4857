#!/usr/bin/env bash
# The check and the new outputs, in one run on synthetic files:
#   orvalo --check of MIB (default 512) MiB            goal: at most 0.8 × dd conv=ascii bs=1M
#   --output-type csv of the same file                 goal: at most 1.5 × formatted text
#   --output-type sqlite of 64 MiB                     goal: at least 300,000 records per second
#   peak memory of the csv and sqlite runs             goal: under 64 MiB each
#
#   bench/outputs.sh [BUILD_DIR] [MIB]        (run `make test` or `make build` first)
set -euo pipefail
. "$(cd "$(dirname "$0")" && pwd)/goals.sh"

build=$(cd "${1:-build}" && pwd)
mib=${2:-512}
bin="$build/bin"
work=$(mktemp -d "${TMPDIR:-/tmp}/outputs-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

"$bin/cdrgen" --blocks $((mib * 512)) --seed 1 "$work/in.cdr"
"$bin/cdrgen" --blocks $((64 * 512)) --seed 2 "$work/small.cdr"
cat "$work/in.cdr" "$work/small.cdr" > /dev/null

time_of() {
  rm -f "$work"/out.*
  sync
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" > /dev/null
  cat "$work/time"
}

cd "$bin"
dd_s="" check_s="" txt_s="" csv_s="" db_s="" peak_csv=0 peak_db=0
for _ in 1 2 3; do
  read -r s _ < <(time_of dd if="$work/in.cdr" of="$work/out.dd" conv=ascii bs=1M status=none)
  dd_s=$(min "$s" "$dd_s")
  read -r s _ < <(time_of ./orvalo --check "$work/in.cdr")
  check_s=$(min "$s" "$check_s")
  read -r s _ < <(time_of ./orvalo --convert "$work/in.cdr" --output "$work/out.txt")
  txt_s=$(min "$s" "$txt_s")
  read -r s kib < <(time_of ./orvalo --convert "$work/in.cdr" --output "$work/out.csv" --output-type csv)
  csv_s=$(min "$s" "$csv_s"); (( kib > peak_csv )) && peak_csv=$kib
  read -r s kib < <(time_of ./orvalo -q --convert "$work/small.cdr" --output "$work/out.sqlite" --output-type sqlite)
  db_s=$(min "$s" "$db_s"); (( kib > peak_db )) && peak_db=$kib
done
records=$("$bin/orvalo" --check "$work/small.cdr" --report json | awk -F': ' '/"records"/ { r = $2 } /"left_out"/ { l = $2 } END { gsub(",", "", r); gsub(",", "", l); print r - l }')
echo "dd ${dd_s}s, check ${check_s}s, text ${txt_s}s, csv ${csv_s}s; sqlite of 64 MiB ${db_s}s ($records records)"

ratio=$(ratio "$check_s" "$dd_s")
goal "check of $mib MiB vs dd conv=ascii" "$ratio" "<= 0.8" "$(verdict "$ratio" 0.8 "<=")"
ratio=$(ratio "$csv_s" "$txt_s")
goal "csv vs formatted text" "$ratio" "<= 1.5" "$(verdict "$ratio" 1.5 "<=")"
rate=$(awk -v r="$records" -v s="$db_s" 'BEGIN { printf "%.0f", (s > 0 ? r / s : 0) }')
goal "sqlite records per second" "$rate" ">= 300000" "$(awk -v r="$rate" 'BEGIN { print (r >= 300000 ? "met" : "missed") }')"
goal "peak memory of csv (MiB)" "$((peak_csv / 1024))" "< 64" "$(verdict $((peak_csv / 1024)) 64 "<")"
goal "peak memory of sqlite (MiB)" "$((peak_db / 1024))" "< 64" "$(verdict $((peak_db / 1024)) 64 "<")"
