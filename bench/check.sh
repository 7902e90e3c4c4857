#!/usr/bin/env bash
# The check on hostile input: MIB (default 32) MiB of random bytes read as ASCII against the
# same size of sound ASCII records, in each report; dd conv=ascii of the random file alongside.
#   --check of random bytes, each report           goal: at most 2 × the same report of sound records
#
#   bench/check.sh [BUILD_DIR] [MIB]        (run `make test` or `make build` first)
set -euo pipefail
. "$(cd "$(dirname "$0")" && pwd)/goals.sh"

build=$(cd "${1:-build}" && pwd)
mib=${2:-32}
bin="$build/bin"
work=$(mktemp -d "${TMPDIR:-/tmp}/check-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

"$bin/cdrgen" --ascii --blocks $((mib * 512)) --seed 1 "$work/sound.cdr"
head -c $((mib * 1048576)) /dev/urandom > "$work/random.cdr"
cat "$work/sound.cdr" "$work/random.cdr" > /dev/null

seconds() {
  /usr/bin/time -f '%e' -o "$work/time" "$@" > /dev/null || true
  cat "$work/time" | tail -n 1
}

cd "$bin"
dd_s=""
read -r dd_s < <(seconds dd if="$work/random.cdr" of=/dev/null conv=ascii bs=1M status=none)
for report in human json html; do
  sound="" random=""
  for _ in 1 2 3; do
    sound=$(min "$(seconds ./orvalo --check "$work/sound.cdr" --input-type ascii --report "$report")" "$sound")
    random=$(min "$(seconds ./orvalo --check "$work/random.cdr" --input-type ascii --report "$report")" "$random")
  done
  echo "$report: sound ${sound}s, random ${random}s (dd conv=ascii of the random file ${dd_s}s)"
  ratio=$(ratio "$random" "$sound")
  goal "check of $mib MiB random vs sound, $report" "$ratio" "<= 2" "$(verdict "$ratio" 2 "<=")"
done

# The search for repeated records: two days of 256 MiB of sound records each, checked together,
# against the same check with --no-duplicates. Goal: at most 1.3 ×, and the peak memory under
# 64 MiB plus 16 bytes a record.
"$bin/cdrgen" --ascii --blocks 131072 --seed 2 "$work/day1.cdr"
"$bin/cdrgen" --ascii --blocks 131072 --seed 3 "$work/day2.cdr"
cat "$work/day1.cdr" "$work/day2.cdr" > /dev/null
# with_and_without FILE... [-- OPTION...]: the best of three checks of the files with the search
# for repeats and without it, in $with and $without, and the peak memory with it in $peak.
with_and_without() {
  local files=() options=()
  while (($#)) && [[ $1 != -- ]]; do files+=("$1"); shift; done
  (($#)) && shift && options=("$@")
  with="" without="" peak=""
  for _ in 1 2 3; do
    without=$(min "$(seconds ./orvalo --check "${files[@]}" --input-type ascii --no-duplicates)" "$without")
    /usr/bin/time -f '%e %M' -o "$work/time" ./orvalo --check "${files[@]}" --input-type ascii "${options[@]}" > /dev/null || true
    read -r seconds kib < <(tail -n 1 "$work/time")
    with=$(min "$seconds" "$with")
    peak=$(max "$kib" "$peak")
  done
}
with_and_without "$work/day1.cdr" "$work/day2.cdr"
echo "check of two days: ${with}s, without the search for repeats ${without}s, peak ${peak} KiB"
ratio=$(ratio "$with" "$without")
goal "check with the search for repeats vs without" "$ratio" "<= 1.3" "$(verdict "$ratio" 1.3 "<=")"
limit=$((64 * 1024 + 2 * 131072 * 34 * 16 / 1024))
goal "check with the search for repeats, peak memory (KiB)" "$peak" "< $limit" "$(verdict "$peak" "$limit" "<")"
# What memory costs on this machine the first time it is touched: the hashes of the two days
# (8 bytes a record) are that much new memory, which the kernel clears page by page. On a
# virtual machine that hands freed pages back to its host this alone can be most of the search.
fresh_mib=$((2 * 131072 * 34 * 8 / 1048576))
python3 - "$fresh_mib" <<'PY'
import mmap, sys, time
size = int(sys.argv[1]) << 20
memory = mmap.mmap(-1, size)
start = time.perf_counter()
for at in range(0, size, mmap.PAGESIZE):
    memory[at] = 1
print(f"first touch of {size >> 20} MiB of new memory: {time.perf_counter() - start:.3f}s")
PY

# A file delivered twice, the commonest repeat: every record of 64 MiB repeats once. Goal: at
# most 2 × the same check with --no-duplicates, and the peak memory under 64 MiB plus 24 bytes
# a record (the hashes, then a tally of each repeated hash; places only of the listed repeats).
"$bin/cdrgen" --ascii --blocks 32768 --seed 4 "$work/once.cdr"
cp "$work/once.cdr" "$work/twice.cdr"
with_and_without "$work/once.cdr" "$work/twice.cdr" -- --report json
echo "check of a file given twice: ${with}s, without the search for repeats ${without}s, peak ${peak} KiB"
ratio=$(ratio "$with" "$without")
goal "check of a file given twice vs without the search" "$ratio" "<= 2" "$(verdict "$ratio" 2 "<=")"
limit=$((64 * 1024 + 2 * 32768 * 34 * 24 / 1024))
goal "check of a file given twice, peak memory (KiB)" "$peak" "< $limit" "$(verdict "$peak" "$limit" "<")"
