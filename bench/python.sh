#!/usr/bin/env bash
# The Python module on a synthetic EBCDIC file of MIB MiB (default 1024), each measure in a
# process of its own:
#   orvalo.read_frame of the file         goal: at most 1.5 × pandas.read_csv of the converter's
#                                          CSV of the same file
#   orvalo.read over the file             goal: peak memory within 16 MiB of the same over 16 MiB
# and an archive of 32 files of MIB/32 MiB read on a local Dask cluster of two worker processes
# (the records per day counted), against `orvalo --convert -j 2` of the same files to CSV.
#
#   bench/python.sh [BUILD_DIR] [MIB]        (run `make test` or `make build` first)
set -euo pipefail
. "$(cd "$(dirname "$0")" && pwd)/goals.sh"

build=$(cd "${1:-build}" && pwd)
mib=${2:-1024}
bin="$build/bin"
python=/usr/bin/python3
export PYTHONPATH="$build/python"
work=$(mktemp -d "${TMPDIR:-/tmp}/python-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

# measure NAME COMMAND...: "SECONDS PEAK_KIB" of one run.
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" > /dev/null
  tail -n 1 "$work/time"
}

"$bin/cdrgen" --blocks $((mib * 512)) --seed 11 "$work/calls.cdr"
"$bin/cdrgen" --blocks $((16 * 512)) --seed 12 "$work/small.cdr"
"$bin/orvalo" --convert "$work/calls.cdr" --output-type csv --output "$work/calls.csv" -q
cat "$work/calls.cdr" "$work/calls.csv" > /dev/null

read -r csv_s csv_kib < <(measure "$python" -c \
  'import pandas, sys; print(len(pandas.read_csv(sys.argv[1])))' "$work/calls.csv")
read -r frame_s frame_kib < <(measure "$python" -c \
  'import orvalo, sys; print(len(orvalo.read_frame(sys.argv[1])))' "$work/calls.cdr")
echo "$mib MiB into a DataFrame: orvalo.read_frame ${frame_s}s (peak ${frame_kib} KiB)," \
  "pandas.read_csv of its CSV ${csv_s}s (peak ${csv_kib} KiB)"
ratio=$(ratio "$frame_s" "$csv_s")
goal "read_frame vs pandas.read_csv" "$ratio" "<= 1.5" "$(verdict "$ratio" 1.5 "<=")"

iterate='import orvalo, sys
print(sum(1 for record in orvalo.read(sys.argv[1]) if record["problems"]))'
read -r _ small_kib < <(measure "$python" -c "$iterate" "$work/small.cdr")
read -r read_s read_kib < <(measure "$python" -c "$iterate" "$work/calls.cdr")
echo "orvalo.read over $mib MiB: ${read_s}s, peak ${read_kib} KiB (over 16 MiB: ${small_kib} KiB)"
growth=$((read_kib - small_kib))
goal "orvalo.read, peak memory growth from 16 MiB to $mib MiB (KiB)" "$growth" "<= 16384" \
  "$(verdict "$growth" 16384 "<=")"

mkdir "$work/archive" "$work/csv"
for day in $(seq -w 1 32); do
  "$bin/cdrgen" --blocks $((mib * 512 / 32)) --seed "$day" "$work/archive/day$day.cdr"
done
cat "$work/archive"/*.cdr > /dev/null
read -r convert_s _ < <(measure "$bin/orvalo" --convert "$work/archive"/*.cdr --output-type csv \
  --output-dir "$work/csv" -j 2 -q)
# Dask's workers are started afresh and import the main module: it must be a file, guarded.
cat > "$work/archive.py" <<'PY'
import sys, time
from distributed import Client, LocalCluster
import orvalo.dask

if __name__ == "__main__":
    start = time.perf_counter()
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster):
        started = time.perf_counter()
        frame = orvalo.dask.read_records(sys.argv[1] + "/*.cdr")
        days = frame["f5"].value_counts().compute()
        done = time.perf_counter()
    print(f"dask: {frame.npartitions} partitions, {int(days.sum())} records counted by day in "
          f"{done - started:.2f}s on two workers (the cluster started in {started - start:.2f}s)")
PY
"$python" -W ignore::DeprecationWarning "$work/archive.py" "$work/archive"
echo "orvalo --convert -j 2 of the same 32 files to CSV: ${convert_s}s"
