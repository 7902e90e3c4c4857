#!/usr/bin/env bash
# The Python module on a synthetic EBCDIC file of MIB MiB (default 1024), each measure in a
# process of its own, and on a day of the same size whose numbers repeat as a real exchange's
# do (20,000 calling and 300,000 called subscribers):
#   read_frame / (orvalo --convert --output-type csv of the file to a file
#                 + 100 ns per distinct field text)                       goal: <= 1.0
#   read_frame's peak memory growth / (1.5 × the file + 72 bytes per
#                 distinct field text)                                    goal: <= 1.0
#   read_frame(columns=["f3", "f5"]) / read_frame                          goal: <= 0.4
#   pandas.read_csv of the converter's CSV / read_frame                    goal: >= 10
#   orvalo.read over the file: peak memory within 16 MiB of the same over 16 MiB
# and an archive of 32 files of MIB/32 MiB read on a local Dask cluster of two worker processes
# (the records per day counted) against `orvalo --convert -j 2` of the same files to CSV
#                                                                         goal: <= 2.0
# with the machine's floor beside them: reading the file, and touching its size of new memory.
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

# measure COMMAND...: "SECONDS PEAK_KIB" of one run.
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" > /dev/null
  tail -n 1 "$work/time"
}

"$bin/cdrgen" --blocks $((mib * 512)) --seed 11 "$work/random.cdr"
"$bin/cdrgen" --blocks $((mib * 512)) --seed 13 --callers 20000 --called 300000 "$work/day.cdr"
"$bin/cdrgen" --blocks $((16 * 512)) --seed 12 "$work/small.cdr"

# The floor: the file read from the cache, and as much new memory touched.
"$python" - "$work/day.cdr" <<'PY'
import mmap, sys, time
start = time.perf_counter()
with open(sys.argv[1], "rb") as f:
    while f.read(1 << 20):
        pass
read = time.perf_counter() - start
size = __import__("os").path.getsize(sys.argv[1])
memory = mmap.mmap(-1, size)
start = time.perf_counter()
for at in range(0, size, mmap.PAGESIZE):
    memory[at] = 1
print(f"floor: reading the file {read:.2f}s, touching {size >> 20} MiB of new memory "
      f"{time.perf_counter() - start:.2f}s")
PY

for name in random day; do
  file="$work/$name.cdr"
  read -r convert_s _ < <(measure "$bin/orvalo" --convert "$file" --output-type csv \
    --output "$work/$name.csv" -q)
  read -r base_kib < <(measure "$python" -c 'import orvalo, pandas' | awk '{print $2}')
  cat > "$work/frame.py" <<'PY'
import sys, time, orvalo
columns = None if sys.argv[2] == "all" else sys.argv[2].split(",")
start = time.perf_counter()
frame = orvalo.read_frame(sys.argv[1], columns=columns)
seconds = time.perf_counter() - start
distinct = sum(len(frame[c].cat.categories) for c in frame.columns
               if str(frame[c].dtype) == "category" and c.startswith("f"))
print(f"{seconds:.3f} {distinct} {len(frame)}", file=sys.stderr)
PY
  /usr/bin/time -f '%e %M' -o "$work/time" "$python" "$work/frame.py" "$file" all 2> "$work/out" \
    > /dev/null
  read -r frame_s distinct rows < <(grep -v '^Command' "$work/out" | head -n 1)
  read -r _ frame_kib < <(tail -n 1 "$work/time")
  "$python" "$work/frame.py" "$file" f3,f5 2> "$work/out" > /dev/null
  read -r two_s _ < <(head -n 1 "$work/out")
  read -r csv_s _ < <(measure "$python" -c \
    'import pandas, sys; print(len(pandas.read_csv(sys.argv[1])))' "$work/$name.csv")
  size=$(stat -c %s "$file")
  echo "$name ($mib MiB, $rows records, $distinct distinct field texts): read_frame ${frame_s}s," \
    "peak ${frame_kib} KiB; convert to CSV ${convert_s}s; f3 and f5 alone ${two_s}s;" \
    "pandas.read_csv of the CSV ${csv_s}s"
  allowed=$(awk -v c="$convert_s" -v d="$distinct" 'BEGIN { printf "%.3f", c + d * 1e-7 }')
  r=$(ratio "$frame_s" "$allowed")
  goal "$name: read_frame / (CSV conversion + 100 ns a distinct text)" "$r" "<= 1.0" \
    "$(verdict "$r" 1.0 "<=")"
  allowed_kib=$(awk -v s="$size" -v d="$distinct" 'BEGIN { printf "%d", (1.5 * s + 72 * d) / 1024 }')
  r=$(ratio $((frame_kib - base_kib)) "$allowed_kib")
  goal "$name: read_frame memory growth / (1.5 × file + 72 bytes a distinct text)" "$r" \
    "<= 1.0" "$(verdict "$r" 1.0 "<=")"
  r=$(ratio "$two_s" "$frame_s")
  goal "$name: read_frame of f3 and f5 / read_frame" "$r" "<= 0.4" "$(verdict "$r" 0.4 "<=")"
  r=$(ratio "$csv_s" "$frame_s")
  goal "$name: pandas.read_csv / read_frame" "$r" ">= 10" \
    "$(awk -v r="$r" 'BEGIN { print (r >= 10 ? "met" : "missed") }')"
done

iterate='import orvalo, sys
print(sum(1 for record in orvalo.read(sys.argv[1]) if record["problems"]))'
read -r _ small_kib < <(measure "$python" -c "$iterate" "$work/small.cdr")
read -r read_s read_kib < <(measure "$python" -c "$iterate" "$work/random.cdr")
echo "orvalo.read over $mib MiB: ${read_s}s, peak ${read_kib} KiB (over 16 MiB: ${small_kib} KiB)"
growth=$((read_kib - small_kib))
goal "orvalo.read, peak memory growth from 16 MiB to $mib MiB (KiB)" "$growth" "<= 16384" \
  "$(verdict "$growth" 16384 "<=")"

mkdir "$work/archive" "$work/csv"
for day in $(seq -w 1 32); do
  "$bin/cdrgen" --blocks $((mib * 512 / 32)) --seed "$day" --callers 20000 --called 300000 \
    "$work/archive/day$day.cdr"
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
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster):
        started = time.perf_counter()
        frame = orvalo.dask.read_records(sys.argv[1] + "/*.cdr")
        days = frame["f5"].value_counts().compute()
        done = time.perf_counter()
    print(f"{done - started:.2f} {frame.npartitions} {int(days.sum())}")
PY
read -r dask_s parts counted < <("$python" -W ignore::DeprecationWarning "$work/archive.py" \
  "$work/archive" | tail -n 1)
echo "dask: $parts partitions, $counted records counted by day in ${dask_s}s on two workers;" \
  "orvalo --convert -j 2 of the same 32 files to CSV: ${convert_s}s"
r=$(ratio "$dask_s" "$convert_s")
goal "Dask on two workers / orvalo --convert -j 2" "$r" "<= 2.0" "$(verdict "$r" 2.0 "<=")"
