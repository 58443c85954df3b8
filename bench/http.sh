#!/bin/sh
# Requests per second of `tervalo serve` and of nginx serving the same files
# on 127.0.0.1, measured with wrk in one run: a 1 KB and a 1 MB file, with
# kept connections and with one request per connection (Connection: close),
# DURATION each; then the 1 KB file with kept connections again while SLOW
# clients hold connections open, each sending one header byte per second.
# Next to requests/s it prints each server's CPU time per request (user +
# system, all its threads and processes), in microseconds. With ROUNDS above
# 1 each figure is measured that many times, the two servers in turn, and
# the medians are printed (the ratio is the median of the rounds' ratios),
# which steadies the figures on a busy machine.
#
#   bench/http.sh                          uses build/release/app/tervalo
#   TERVALO=path/to/tervalo bench/http.sh  any other build
#
# Settings: DURATION (10s), CONNECTIONS (32), THREADS (wrk threads, 2),
# SLOW (slow clients, 1000), ROUNDS (1).
set -eu

cd "$(dirname "$0")/.."
TERVALO=${TERVALO:-build/release/app/tervalo}
DURATION=${DURATION:-10s}
CONNECTIONS=${CONNECTIONS:-32}
THREADS=${THREADS:-2}
SLOW=${SLOW:-1000}
ROUNDS=${ROUNDS:-1}
NGINX=${NGINX:-$(command -v nginx || echo /usr/sbin/nginx)}

for tool in wrk python3 "$NGINX" "$TERVALO"; do
    if ! command -v "$tool" >/dev/null 2>&1 && [ ! -x "$tool" ]; then
        echo "bench/http.sh: $tool not found (build with: make build PRESET=release)" >&2
        exit 1
    fi
done

work=$(mktemp -d /tmp/tervalo-bench-XXXXXX)
# nginx workers may run as another user: they must be able to read the files.
chmod 755 "$work"
tervalo_pid=""
nginx_pid=""
slow_pid=""
cleanup() {
    for pid in $slow_pid $tervalo_pid $nginx_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

mkdir -p "$work/site" "$work/logs" "$work/nginx/logs"
head -c 1024 /dev/urandom >"$work/site/1k.bin"
head -c 1048576 /dev/urandom >"$work/site/1m.bin"
chmod -R a+rX "$work/site"

. bench/lib.sh

# Slow clients may need more descriptors than the usual 1024.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

tervalo_port=$(free_port)
"$TERVALO" serve --port "$tervalo_port" --root "$work/site/" --logs "$work/logs/" >"$work/tervalo.out" 2>&1 &
tervalo_pid=$!

# nginx follows the same connection rules as tervalo: 5 s idle time and
# 100 requests per connection.
nginx_port=$(free_port)
cat >"$work/nginx/nginx.conf" <<EOF
worker_processes auto;
worker_rlimit_nofile 8192;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 4096; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    keepalive_timeout 5s;
    keepalive_requests 100;
    default_type application/octet-stream;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    server {
        listen 127.0.0.1:$nginx_port;
        root $work/site;
    }
}
EOF
"$NGINX" -p "$work/nginx/" -c "$work/nginx/nginx.conf" -g 'daemon off;' 2>"$work/nginx/stderr" &
nginx_pid=$!

wait_for_port "$tervalo_port"
wait_for_port "$nginx_port"

nginx_pids() {
    echo "$nginx_pid $(pgrep -P "$nginx_pid" | tr '\n' ' ')"
}

# wrk against one server; prints "requests/s cpu-us-per-request" and
# complains on stderr about errors and answers other than 2xx, which would
# make the figure meaningless.
measure() { # port file mode name pids...
    port=$1 file=$2 mode=$3 name=$4
    shift 4
    header=""
    [ "$mode" = close ] && header="Connection: close"
    before=$(cpu_ticks "$@")
    if [ -n "$header" ]; then
        out=$(wrk -t "$THREADS" -c "$CONNECTIONS" -d "$DURATION" -H "$header" "http://127.0.0.1:$port/$file")
    else
        out=$(wrk -t "$THREADS" -c "$CONNECTIONS" -d "$DURATION" "http://127.0.0.1:$port/$file")
    fi
    after=$(cpu_ticks "$@")
    errors=$(printf '%s\n' "$out" | grep -E 'Socket errors|Non-2xx' || true)
    [ -n "$errors" ] && printf '  (%s %s %s) %s\n' "$name" "$mode" "$file" "$errors" >&2
    rps=$(printf '%s\n' "$out" | awk '/Requests\/sec/ { print $2 }')
    requests=$(printf '%s\n' "$out" | awk '/requests in/ { print $1 }')
    printf '%s %s\n' "$rps" "$(per_request_us "$before" "$after" "$requests")"
}

ratio() {
    awk -v t="$1" -v n="$2" 'BEGIN { if (n > 0) printf "%.2f", t / n; else print "-" }'
}

median() {
    tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END {
        if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2];
        else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Both servers in turn, ROUNDS times; prints the medians "tervalo nginx
# ratio tervalo-us nginx-us".
compare() { # file mode
    c_file=$1 c_mode=$2
    ts="" ns="" rs="" tus="" nus=""
    round=0
    while [ "$round" -lt "$ROUNDS" ]; do
        set -- $(measure "$tervalo_port" "$c_file" "$c_mode" tervalo "$tervalo_pid")
        t=$1 tu=$2
        set -- $(measure "$nginx_port" "$c_file" "$c_mode" nginx $(nginx_pids))
        ts="$ts $t" ns="$ns $1" rs="$rs $(ratio "$t" "$1")" tus="$tus $tu" nus="$nus $2"
        round=$((round + 1))
    done
    echo "$(echo "$ts" | median) $(echo "$ns" | median) $(echo "$rs" | median)" \
        "$(echo "$tus" | median) $(echo "$nus" | median)"
}

slow_count=0
slow_pid=""
with_slow() { # port
    [ "$slow_count" -gt 0 ] || return 0
    slow_clients "$1" "$slow_count" >>"$work/slow.out" 2>&1 &
    slow_pid=$!
    # Let all of them connect and start trickling first.
    sleep 3
}
without_slow() {
    [ -n "$slow_pid" ] || return 0
    kill "$slow_pid" 2>/dev/null || true
    wait "$slow_pid" 2>/dev/null || true
    slow_pid=""
}

printf 'wrk: %s threads, %s connections, %s per run, %s round(s)\n' \
    "$THREADS" "$CONNECTIONS" "$DURATION" "$ROUNDS"
printf '%-11s %-4s %12s %12s %6s %11s %11s\n' mode file tervalo nginx ratio 'tervalo us' 'nginx us'
for mode in keep-alive close; do
    for file in 1k.bin 1m.bin; do
        set -- $(compare "$file" "$mode")
        printf '%-11s %-4s %12s %12s %6s %11s %11s\n' "$mode" "${file%.bin}" "$1" "$2" "$3" "$4" "$5"
    done
done

# The keep-alive 1 KB run again, without and then with slow clients holding
# connections open; the ratio compares the two runs of each round.
slow_compare() { # port name pids...
    port_=$1 name_=$2
    shift 2
    fast="" slow="" rs="" us=""
    round=0
    while [ "$round" -lt "$ROUNDS" ]; do
        set -- $(measure "$port_" 1k.bin keep-alive "$name_" "$@") "$@"
        f=$1
        shift 2
        slow_count=$SLOW
        with_slow "$port_"
        set -- $(measure "$port_" 1k.bin keep-alive "$name_" "$@") "$@"
        without_slow
        slow_count=0
        fast="$fast $f" slow="$slow $1" rs="$rs $(ratio "$1" "$f")" us="$us $2"
        shift 2
        round=$((round + 1))
    done
    echo "$(echo "$slow" | median) $(echo "$fast" | median) $(echo "$rs" | median)" \
        "$(echo "$us" | median)"
}

printf '\nkeep-alive 1k with %s slow clients (one header byte per second each):\n' "$SLOW"
printf '%-8s %12s %12s %8s %11s\n' server 'with slow' without ratio 'us/request'
set -- $(slow_compare "$tervalo_port" tervalo "$tervalo_pid")
printf '%-8s %12s %12s %8s %11s\n' tervalo "$1" "$2" "$3" "$4"
set -- $(slow_compare "$nginx_port" nginx $(nginx_pids))
printf '%-8s %12s %12s %8s %11s\n' nginx "$1" "$2" "$3" "$4"
