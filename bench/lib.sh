# Shell helpers shared by the HTTP benchmarks (sourced, not run).

# A free loopback port, chosen by the system.
free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# Waits (at most 5 s) until something answers on the port.
wait_for_port() {
    i=0
    while [ $i -lt 50 ]; do
        if python3 -c "import socket,sys; s=socket.socket(); s.settimeout(0.2); sys.exit(s.connect_ex(('127.0.0.1',$1)))" 2>/dev/null; then
            return 0
        fi
        sleep 0.1
        i=$((i + 1))
    done
    echo "$0: nothing listens on port $1" >&2
    exit 1
}

# User plus system CPU time of the given processes (all their threads), in
# clock ticks.
cpu_ticks() {
    total=0
    for pid in "$@"; do
        # Fields 14 and 15 of /proc/PID/stat; the name in field 2 may hold
        # spaces, so count from the closing parenthesis.
        ticks=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | awk '{ print $12 + $13 }')
        total=$((total + ${ticks:-0}))
    done
    echo "$total"
}

# Microseconds of CPU per request between two cpu_ticks readings.
per_request_us() { # before after requests
    awk -v b="$1" -v a="$2" -v r="$3" -v hz="$(getconf CLK_TCK)" \
        'BEGIN { if (r > 0) printf "%.1f", (a - b) * 1000000 / hz / r; else print "-" }'
}

# Holds COUNT connections to the port open, each sending one byte of a
# never-ending request head per second; a connection the server drops is
# opened again. Runs until killed (at most ten minutes).
slow_clients() { # port count
    python3 - "$1" "$2" <<'PY'
import socket, sys, time
port, count = int(sys.argv[1]), int(sys.argv[2])
head = b"GET /1k.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + b"a" * 100000
def open_one():
    s = socket.create_connection(("127.0.0.1", port))
    s.setblocking(False)
    return [s, 0]
conns = [open_one() for _ in range(count)]
reopened = 0
end = time.time() + 600
while time.time() < end:
    start = time.time()
    for c in conns:
        try:
            if c[0].recv(1) == b"":
                raise ConnectionError
        except BlockingIOError:
            pass
        except OSError:
            c[0].close()
            c[:] = open_one()
            reopened += 1
        try:
            c[0].send(head[c[1]:c[1] + 1])
            c[1] += 1
        except OSError:
            pass
    print("open", len(conns), "reopened", reopened, flush=True)
    time.sleep(max(0.0, 1.0 - (time.time() - start)))
PY
}
