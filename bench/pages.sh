#!/bin/sh
# Requests per second and server CPU per request of a server page under
# `tervalo serve`, next to the same page as PHP under `php -S`, on 127.0.0.1,
# measured with wrk in one run. The page loops 100 times building table rows
# and echoes one query parameter.
#
# Both connection modes are measured: a new connection per request
# (Connection: close) and kept-alive connections. PHP runs four ways: with and
# without its opcode cache, with one and with two workers
# (PHP_CLI_SERVER_WORKERS); tervalo is compared with the best of them.
# `php -S` closes every connection after its answer, so wrk counts read
# errors for it in both modes; its answers are complete all the same.
#
#   bench/pages.sh                          uses build/release/app/tervalo
#   TERVALO=path/to/tervalo bench/pages.sh  any other build
#
# Settings: DURATION (10s), CONNECTIONS (32), THREADS (wrk threads, 2),
# PEERS (folder of the peer pages, ../shared/bench-peers), UNCACHED=1 also
# measures tervalo with --no-page-cache.
set -eu

cd "$(dirname "$0")/.."
TERVALO=${TERVALO:-build/release/app/tervalo}
PEERS=${PEERS:-../shared/bench-peers}
DURATION=${DURATION:-10s}
CONNECTIONS=${CONNECTIONS:-32}
THREADS=${THREADS:-2}
PHP=${PHP:-php}
UNCACHED=${UNCACHED:-0}

for tool in wrk curl "$PHP" "$TERVALO"; do
    if ! command -v "$tool" >/dev/null 2>&1 && [ ! -x "$tool" ]; then
        echo "bench/pages.sh: $tool not found (build with: make build PRESET=release)" >&2
        exit 1
    fi
done
for page in "$PEERS/http/page.dsp" "$PEERS/http/page.php"; do
    if [ ! -f "$page" ]; then
        echo "bench/pages.sh: $page not found (set PEERS)" >&2
        exit 1
    fi
done

work=$(mktemp -d /tmp/tervalo-bench-pages-XXXXXX)
pids=""
# php -S with workers forks them: they are stopped by their own ids too.
cleanup() {
    for pid in $pids; do
        children=$(pgrep -P "$pid" 2>/dev/null || true)
        kill "$pid" $children 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

mkdir -p "$work/site" "$work/php" "$work/logs"
cp "$PEERS/http/page.dsp" "$work/site/page.dsp"
cp "$PEERS/http/page.php" "$work/php/page.php"

. bench/lib.sh

# The servers, one line each: name, port, pid, page.
servers=""
start_tervalo() { # name, extra options
    port=$(free_port)
    # shellcheck disable=SC2086 # the options are words
    "$TERVALO" serve --port "$port" --root "$work/site/" --logs "$work/logs/" $2 \
        >"$work/$1.out" 2>&1 &
    pids="$pids $!"
    servers="$servers
$1 $port $! page.dsp"
}
start_php() { # name, opcache (0 or 1), workers
    port=$(free_port)
    PHP_CLI_SERVER_WORKERS=$3 "$PHP" -d "opcache.enable=$2" -d "opcache.enable_cli=$2" \
        -S "127.0.0.1:$port" -t "$work/php" >"$work/$1.out" 2>&1 &
    pids="$pids $!"
    servers="$servers
$1 $port $! page.php"
}

start_tervalo tervalo ""
[ "$UNCACHED" = 1 ] && start_tervalo tervalo-uncached --no-page-cache
start_php php-1w 0 1
start_php php-2w 0 2
start_php php-opc-1w 1 1
start_php php-opc-2w 1 2
servers=$(printf '%s\n' "$servers" | sed '/^$/d')

printf '%s\n' "$servers" | while read -r name port pid page; do
    wait_for_port "$port"
done

# Every server must give the full answer before its speed means anything.
printf '%s\n' "$servers" | while read -r name port pid page; do
    body=$(curl -s --max-time 10 "http://127.0.0.1:$port/$page?name=bench")
    rows=$(printf '%s\n' "$body" | grep -c '<tr><td>' || true)
    if [ "$rows" -ne 100 ] || ! printf '%s' "$body" | grep -q 'Hello, bench!'; then
        echo "bench/pages.sh: $name answered a wrong page:" >&2
        printf '%s\n' "$body" | head -20 >&2
        exit 1
    fi
done

# The server process and the workers it forked.
server_pids() {
    echo "$1" $(pgrep -P "$1" 2>/dev/null || true)
}

# Prints "requests/s cpu-us-per-request" for one server in one mode;
# complains on stderr about errors and answers other than 2xx, which would
# make the figure meaningless.
measure() { # port, pid, page, name, header (or "")
    procs=$(server_pids "$2")
    # shellcheck disable=SC2086
    before=$(cpu_ticks $procs)
    if [ -n "$5" ]; then
        out=$(wrk -t "$THREADS" -c "$CONNECTIONS" -d "$DURATION" -H "$5" \
            "http://127.0.0.1:$1/$3?name=bench")
    else
        out=$(wrk -t "$THREADS" -c "$CONNECTIONS" -d "$DURATION" \
            "http://127.0.0.1:$1/$3?name=bench")
    fi
    # shellcheck disable=SC2086
    after=$(cpu_ticks $procs)
    errors=$(printf '%s\n' "$out" | grep -E 'Socket errors|Non-2xx' || true)
    case $4 in php*) errors=$(printf '%s\n' "$errors" | grep -v 'Socket errors: connect 0, read [0-9]*, write 0, timeout 0' || true) ;; esac
    [ -n "$errors" ] && printf '  (%s) %s\n' "$4" "$errors" >&2
    rps=$(printf '%s\n' "$out" | awk '/Requests\/sec/ { print $2 }')
    requests=$(printf '%s\n' "$out" | awk '/requests in/ { print $1 }')
    printf '%s %s\n' "$rps" "$(per_request_us "$before" "$after" "$requests")"
}

printf 'wrk: %s threads, %s connections, %s per run\n' "$THREADS" "$CONNECTIONS" "$DURATION"
for mode in close keep-alive; do
    header=""
    [ "$mode" = close ] && header="Connection: close"
    printf '\n%s\n' "$mode"
    printf '  %-18s %12s %14s\n' server "requests/s" "CPU us/request"
    printf '%s\n' "$servers" | while read -r name port pid page; do
        # shellcheck disable=SC2046 # two words
        set -- $(measure "$port" "$pid" "$page" "$name" "$header")
        printf '  %-18s %12s %14s\n' "$name" "$1" "$2" >&2
        printf '%s %s %s\n' "$name" "$1" "$2"
    done >"$work/results-$mode"
    # The best PHP has the most requests per second; tervalo's CPU per
    # request is compared with that setup's and with the least any PHP
    # setup spent.
    awk '
        $1 == "tervalo" { trps = $2; tcpu = $3 }
        $1 ~ /^php/ {
            if ($2 > prps) { prps = $2; pcpu = $3; pname = $1 }
            if (mincpu == "" || $3 < mincpu) mincpu = $3
        }
        END {
            printf "  tervalo / best php (%s): %.2fx the requests/s; CPU per request %.2f of its, %.2f of the least php\n",
                pname, trps / prps, tcpu / pcpu, tcpu / mincpu
        }' "$work/results-$mode"
done
