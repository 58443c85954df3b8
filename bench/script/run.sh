#!/bin/bash
# Times script programs through `tervalo run` next to the same programs in
# Lua 5.4 and PHP 8, in one run on one machine, and prints the ratios.
# Usage: bench/script/run.sh [NAME ...]   (default: startup fib loop strbuild sieve sort objects)
# Needs a release build (make build PRESET=release) and lua5.4, php-cli
# (scripts/install-bench-deps.sh). The script programs are the peers' own,
# copied here unchanged; the Lua and PHP versions and the expected output
# come from the peers' folder.
set -u
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
HERE="$ROOT/bench/script"
PEERS="${PEERS:-$ROOT/../shared/bench-peers}"
TERVALO="${TERVALO:-$ROOT/build/release/app/tervalo}"
RUNS="${RUNS:-7}"
NAMES=("$@")
[ ${#NAMES[@]} -eq 0 ] && NAMES=(startup fib loop strbuild sieve sort objects)

# Wall time of one run in microseconds.
time_us() {
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s%N)
    echo $(((t1 - t0) / 1000))
}

median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

ms() { awk "BEGIN{printf \"%.1f\", $1/1000}"; }

check() { # name, expected file, command...
    local name=$1 expected=$2; shift 2
    local out
    out=$("$@" 2>&1 | tr -d '\r')
    if [ "$out" != "$(tr -d '\r' <"$expected")" ]; then
        echo "  $name: wrong output: $out" >&2
        return 1
    fi
}

printf '%-10s %10s %10s %10s %12s %12s\n' name tervalo lua5.4 php tervalo/lua tervalo/php
for name in "${NAMES[@]}"; do
    script="$HERE/$name.pas"
    check "$name" "$PEERS/expected/$name.txt" "$TERVALO" run "$script" || continue
    # One warm-up each, then the three in turn on every round, so that a
    # busy moment of the machine falls on all of them alike.
    "$TERVALO" run "$script" >/dev/null 2>&1
    lua5.4 "$PEERS/lua/$name.lua" >/dev/null 2>&1
    php "$PEERS/php/$name.php" >/dev/null 2>&1
    t=() l=() p=()
    for ((r = 0; r < RUNS; r++)); do
        t+=("$(time_us "$TERVALO" run "$script")")
        l+=("$(time_us lua5.4 "$PEERS/lua/$name.lua")")
        p+=("$(time_us php "$PEERS/php/$name.php")")
    done
    mt=$(median "${t[@]}") ml=$(median "${l[@]}") mp=$(median "${p[@]}")
    printf '%-10s %7s ms %7s ms %7s ms %12s %12s\n' "$name" "$(ms "$mt")" "$(ms "$ml")" \
        "$(ms "$mp")" "$(awk "BEGIN{printf \"%.2f\", $mt/$ml}")" \
        "$(awk "BEGIN{printf \"%.2f\", $mt/$mp}")"
done
