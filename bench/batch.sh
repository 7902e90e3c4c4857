#!/usr/bin/env bash
# Many files at once, in one run on the same synthetic files:
#   orvalo -j 2 binary re-encoding of 64 files of 8 MiB against
#     ls | xargs -P 2 -I{} dd if={} of={}.out conv=ascii bs=1M      goal: ratio <= 1.0
#   orvalo -j 2 against orvalo -j 1                                  goal: ratio <= 0.55
#
#   bench/batch.sh [BUILD_DIR] [FILES] [MIB_EACH]      (run `make test` or `make build` first)
set -euo pipefail
. "$(cd "$(dirname "$0")" && pwd)/goals.sh"
build=$(cd "${1:-build}" && pwd)
files=${2:-64}
mib=${3:-8}
bin="$build/bin"
work=$(mktemp -d "${TMPDIR:-/tmp}/orvalo-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir "$work/in" "$work/out"
for i in $(seq 1 "$files"); do
  "$bin/cdrgen" --blocks $((mib * 512)) --seed "$i" "$work/in/f$i.cdr"
done
cat "$work"/in/* > /dev/null

seconds() { # seconds COMMAND...: wall time of one run, outputs removed and written back first
  rm -f "$work"/out/* "$work"/in/*.out
  sync
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

run_dd() { (cd "$work/in" && ls | grep -v '\.out$' | xargs -P 2 -I{} dd if={} of={}.out conv=ascii bs=1M status=none); }
run_ours() {
  "$bin/orvalo" --convert "$work"/in/*.cdr --output-dir "$work/out" --output-type binary \
    --tables "$bin" --quiet -j "$1"
}

dd_s="" j2_s="" j1_s=""
for _ in 1 2 3; do
  dd_s=$(min "$(seconds run_dd)" "$dd_s")
  j2_s=$(min "$(seconds run_ours 2)" "$j2_s")
  j1_s=$(min "$(seconds run_ours 1)" "$j1_s")
done
echo "xargs -P 2 dd ${dd_s}s, orvalo -j 2 ${j2_s}s, orvalo -j 1 ${j1_s}s ($files files of $mib MiB)"
ratio=$(ratio "$j2_s" "$dd_s")
goal "orvalo -j 2 vs xargs -P 2 dd conv=ascii" "$ratio" "<= 1.0" "$(verdict "$ratio" 1.0 "<=")"
ratio=$(ratio "$j2_s" "$j1_s")
goal "orvalo -j 2 vs -j 1" "$ratio" "<= 0.55" "$(verdict "$ratio" 0.55 "<=")"
