# Shared by the benchmark scripts: one line per goal, and the arithmetic behind it.

# goal NAME MEASURED TARGET VERDICT
goal() { printf 'goal %s: %s (target %s) %s\n' "$1" "$2" "$3" "$4"; }

# verdict MEASURED LIMIT OP: "met" when MEASURED OP LIMIT holds (OP is <= or <).
verdict() { awk -v m="$1" -v t="$2" -v op="$3" 'BEGIN { ok = (op == "<=") ? m <= t : m < t; print ok ? "met" : "missed" }'; }

# ratio A B: A / B with two decimals (0 when B is 0).
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# min A B, max A B: the smaller or larger of two numbers; an empty B (no value yet) gives A.
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }
max() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a > b) ? a : b }'; }
