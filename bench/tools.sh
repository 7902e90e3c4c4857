#!/usr/bin/env bash
# The editor's tools against the outside tools that do the same, in one run, on MIB MiB (default
# 4096) of text:
#   SHA-256 of the whole document (as "Контрольные суммы" reads it) / sha256sum   goal: <= 1.0
#   every match of a word (as "Найти все" finds them) / grep -c -F of it          goal: <= 1.0
#
#   bench/tools.sh [BUILD_DIR] [MIB]        (run `make test` or `make build` first)
set -euo pipefail
. "$(cd "$(dirname "$0")" && pwd)/goals.sh"
build=$(cd "${1:-build}" && pwd)
mib=${2:-4096}
bench="$build/bin/bytegrid_bench"
work=$(mktemp -d "${TMPDIR:-/tmp}/tools-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

# Lines of text, as grep expects them: base64 of random bytes, 76 characters a line.
head -c "$((mib * 1024 * 1024 * 3 / 4))" /dev/urandom | base64 > "$work/doc.txt"
cat "$work/doc.txt" > /dev/null # in the cache for both

read -r _ ours _ tool _ < <("$bench" checksum "$work/doc.txt")
echo "SHA-256 of $mib MiB: ${ours}s; sha256sum ${tool}s"
r=$(ratio "$ours" "$tool")
goal "SHA-256 / sha256sum" "$r" "<= 1.0" "$(verdict "$r" 1.0 "<=")"

read -r _ ours _ grep _ hits < <("$bench" findall "$work/doc.txt" "Qz7")
echo "every match of \"Qz7\" in $mib MiB ($hits): ${ours}s; grep -c -F ${grep}s"
r=$(ratio "$ours" "$grep")
goal "find all / grep -c -F" "$r" "<= 1.0" "$(verdict "$r" 1.0 "<=")"
