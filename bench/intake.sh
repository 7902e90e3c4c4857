#!/usr/bin/env bash
# The intake (orvalo --watch -j 2) on 64 files of 16 MiB delivered at once (renamed into the
# inbox together), from the delivery until every file is done, against `orvalo --convert -j 2`
# of the same files to the same output:
#   SQLite output, CSV output                                             goal: <= 1.2
# (the batch mode also until its outputs are on disk, beside it)
# and the time from a small file's close to its records being committed (SQLite output, the
# median and the worst of 20 files)                                       goal: <= 0.5 s
# and 5,000 files of 16 KiB delivered at once with CSV outputs, against the batch mode until its
# outputs are on disk                                                     goal: <= 2
#
#   bench/intake.sh [BUILD_DIR] [FILES] [MIB_EACH]        (run `make build` first)
set -euo pipefail
. "$(cd "$(dirname "$0")" && pwd)/goals.sh"

build=$(cd "${1:-build}" && pwd)
files=${2:-64}
mib=${3:-16}
bin="$build/bin"
work=$(mktemp -d "${TMPDIR:-/tmp}/intake-bench.XXXXXX")
trap 'kill $(jobs -p) 2> /dev/null || true; rm -rf "$work"' EXIT

staging="$work/staging"
mkdir "$staging"
for ((i = 0; i < files; i++)); do
  "$bin/cdrgen" --blocks $((mib * 512)) --seed $((100 + i)) "$staging/$(printf 'cdr%03d.cdr' "$i")"
done
cat "$staging"/*.cdr > /dev/null # from the cache, for both sides

# convert_time OUTPUT_OPTIONS...: "SECONDS SECONDS_TO_DISK" of the batch mode over the staged
# files: until it exits, and until its outputs are on disk too (the intake syncs every output
# before it calls the file done; the batch mode leaves that to the system).
convert_time() {
  local start end synced
  sync # what an earlier run left to write does not slow this one
  start=$(date +%s.%N)
  "$bin/orvalo" --convert "$staging"/*.cdr -j 2 -q "$@" > /dev/null
  end=$(date +%s.%N)
  sync
  synced=$(date +%s.%N)
  awk -v a="$start" -v b="$end" -v c="$synced" 'BEGIN { printf "%.2f %.2f\n", b - a, c - a }'
}

# intake_time NAME OUTPUT_OPTIONS...: seconds from the delivery of every staged file (hard
# links renamed in at once) until the inbox holds none.
intake_time() {
  local name=$1
  shift
  local inbox="$work/$name-inbox"
  mkdir "$inbox" "$work/$name-links"
  "$bin/orvalo" --lang en --watch "$inbox" -j 2 "$@" 2> "$work/$name.log" &
  local pid=$!
  until grep -q watching "$work/$name.log"; do sleep 0.05; done
  for file in "$staging"/*.cdr; do ln "$file" "$work/$name-links/"; done
  sync
  python3 - "$work/$name-links" "$inbox" <<'PY'
import os, sys, time
links, inbox = sys.argv[1:3]
names = sorted(os.listdir(links))
start = time.perf_counter()
for name in names:
    os.rename(os.path.join(links, name), os.path.join(inbox, name))
while any(e.is_file() for e in os.scandir(inbox)):
    time.sleep(0.01)
print(f"{time.perf_counter() - start:.2f}")
PY
  kill -TERM "$pid"
  wait "$pid"
}

for output in sqlite csv; do
  if [[ $output == sqlite ]]; then
    batch_options=(--output-type sqlite --output "$work/batch.sqlite")
    intake_options=(--output-type sqlite --output "$work/intake.sqlite")
  else
    mkdir -p "$work/batch-csv" "$work/intake-csv"
    batch_options=(--output-type csv --output-dir "$work/batch-csv")
    intake_options=(--output-type csv --output-dir "$work/intake-csv")
  fi
  # The best of three runs of each (one of each for SQLite, which takes long), in turn: the
  # machine's noise is as large as what is measured.
  runs=3
  [[ $output == sqlite ]] && runs=1
  batch="" synced="" intake=""
  for ((run = 0; run < runs; run++)); do
    read -r b s < <(convert_time "${batch_options[@]}")
    rm -rf "$work/batch-csv"/* "$work/batch.sqlite"
    i=$(intake_time "$output-$run" "${intake_options[@]}")
    rm -rf "$work/intake-csv"/* "$work/intake.sqlite"
    batch=$(min "$b" "$batch") synced=$(min "$s" "$synced") intake=$(min "$i" "$intake")
  done
  echo "$output: $files files of $mib MiB: orvalo --convert -j 2 ${batch}s (${synced}s with its outputs on disk), orvalo --watch -j 2 ${intake}s"
  r=$(ratio "$intake" "$batch")
  goal "intake throughput, $output / orvalo --convert -j 2" "$r" "<= 1.2" "$(verdict "$r" 1.2 "<=")"
  echo "  against orvalo --convert -j 2 with its outputs on disk: $(ratio "$intake" "$synced")"
done

# The latency of a small file: closed, then committed with its records.
mkdir "$work/latency-inbox"
"$bin/orvalo" --lang en --watch "$work/latency-inbox" --output-type sqlite --output "$work/latency.sqlite" \
  2> "$work/latency.log" &
pid=$!
until grep -q watching "$work/latency.log"; do sleep 0.05; done
"$bin/cdrgen" --blocks 4 --seed 5 "$work/small.cdr"
read -r median worst < <(python3 - "$work/small.cdr" "$work/latency-inbox" "$work/latency.sqlite" <<'PY'
import os, sqlite3, sys, time
source, inbox, database = sys.argv[1:4]
data = bytearray(open(source, "rb").read())
times = []
for i in range(20):
    data[8] = i  # another content each time
    path = os.path.join(inbox, "small%02d.cdr" % i)
    with open(path, "wb") as f:
        f.write(data)
    closed = time.perf_counter()
    while True:
        try:
            db = sqlite3.connect(database, timeout=5)
            # The records name the file where it went: done/NAME.
            found = db.execute("SELECT 1 FROM files WHERE path LIKE ?",
                               ("%/done/" + os.path.basename(path),)).fetchone()
            db.close()
        except sqlite3.OperationalError:
            found = None
        if found:
            break
        time.sleep(0.002)
    times.append(time.perf_counter() - closed)
    time.sleep(0.05)
times.sort()
print(f"{times[len(times) // 2]:.3f} {times[-1]:.3f}")
PY
)
kill -TERM "$pid"
wait "$pid"
echo "a small file from its close to its records committed: median ${median}s, worst ${worst}s"
goal "close to commit, worst of 20" "${worst}s" "<= 0.5 s" "$(verdict "$worst" 0.5 "<=")"

# Many small files: each output is made durable, in groups, with its row.
staging="$work/small-staging"
mkdir "$staging" "$work/batch-small" "$work/intake-small"
python3 - "$bin/cdrgen" "$staging" <<'PY'
import os, subprocess, sys
cdrgen, folder = sys.argv[1:3]
subprocess.run([cdrgen, "--blocks", "8", "--seed", "3", os.path.join(folder, "base")], check=True)
data = bytearray(open(os.path.join(folder, "base"), "rb").read())
os.remove(os.path.join(folder, "base"))
for i in range(5000):
    data[8:12] = i.to_bytes(4, "little")  # another content each
    with open(os.path.join(folder, "s%04d.cdr" % i), "wb") as f:
        f.write(data)
PY
read -r b s < <(convert_time --output-type csv --output-dir "$work/batch-small")
i=$(intake_time small --output-type csv --output-dir "$work/intake-small")
echo "5000 files of 16 KiB: orvalo --convert -j 2 ${b}s (${s}s with its outputs on disk), orvalo --watch -j 2 ${i}s"
r=$(ratio "$i" "$s")
goal "intake of 5000 small files / orvalo --convert -j 2 with its outputs on disk" "$r" "<= 2" "$(verdict "$r" 2 "<=")"
