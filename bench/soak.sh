#!/bin/sh
# A soak of `tervalo serve` on 127.0.0.1: DURATION (600 s) of mixed load from
# wrk (static files small and large, server pages with query parameters,
# form posts, missing and refused files, a share of one-request connections)
# while SLOW clients (100) trickle one header byte per second. Every 30 s it
# prints the server's resident memory; after the warm-up it should stay flat.
# Ends with wrk's totals; its "Non-2xx" count holds the 404 and 403 answers
# that are part of the mix (one request in six).
#
#   bench/soak.sh                          uses build/release/app/tervalo
#   TERVALO=path/to/tervalo bench/soak.sh  any other build
#
# Settings: DURATION (seconds, 600), CONNECTIONS (16), THREADS (2), SLOW (100).
set -eu

cd "$(dirname "$0")/.."
TERVALO=${TERVALO:-build/release/app/tervalo}
DURATION=${DURATION:-600}
CONNECTIONS=${CONNECTIONS:-16}
THREADS=${THREADS:-2}
SLOW=${SLOW:-100}
INTERVAL=30

for tool in wrk python3 "$TERVALO"; do
    if ! command -v "$tool" >/dev/null 2>&1 && [ ! -x "$tool" ]; then
        echo "bench/soak.sh: $tool not found (make build PRESET=release; scripts/install-bench-deps.sh)" >&2
        exit 1
    fi
done

work=$(mktemp -d /tmp/tervalo-soak-XXXXXX)
tervalo_pid=""
slow_pid=""
wrk_pid=""
cleanup() {
    for pid in $wrk_pid $slow_pid $tervalo_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

. bench/lib.sh
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

mkdir -p "$work/logs"
cp -r examples/site "$work/site"
head -c 1024 /dev/urandom >"$work/site/1k.bin"
head -c 262144 /dev/urandom >"$work/site/256k.bin"
echo secret >"$work/site/.hidden"
# A page that builds and throws away a good deal of text on every request.
cat >"$work/site/churn.dsp" <<'PAGE'
<html><body><?dsp
function Twice(const t: String): String;
begin
  Result := t + t;
end;
var s := '';
var i: Integer;
for i := 1 to 200 do s := s + IntToStr(i) + VarGET('word');
PrintLn(Length(s));
PrintLn(UpperCase(Copy(Twice(s), 1, 20)));
?></body></html>
PAGE

cat >"$work/mixed.lua" <<'LUA'
-- One request of each kind in turn; every fifth asks to close its connection.
-- (No HEAD: wrk would wait for the body the headers announce.)
local form = "name=Zo%C3%AB&comment=Gr%C3%BC%C3%9Fe+%3Cb%3E+" .. string.rep("x", 2000)
local requests = {
  {"GET", "/index.html"}, {"GET", "/1k.bin"}, {"GET", "/256k.bin"}, {"GET", "/style.css"},
  {"GET", "/echo.dsp?name=a&comment=b%20c"}, {"GET", "/table.dsp"}, {"GET", "/strings.dsp"},
  {"GET", "/churn.dsp?word=soak"}, {"POST", "/echo.dsp", form}, {"GET", "/missing.html"},
  {"GET", "/.hidden"}, {"GET", "/echo.dsp?name=%E2%82%AC&name2=x"},
}
local n = 0
request = function()
  n = n + 1
  local r = requests[(n % #requests) + 1]
  local headers = {}
  if r[3] then headers["Content-Type"] = "application/x-www-form-urlencoded" end
  if n % 5 == 0 then headers["Connection"] = "close" end
  return wrk.format(r[1], r[2], headers, r[3])
end
LUA

port=$(free_port)
"$TERVALO" serve --port "$port" --root "$work/site/" --logs "$work/logs/" >"$work/tervalo.out" 2>&1 &
tervalo_pid=$!
wait_for_port "$port"

rss_mb() {
    awk '/^VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$tervalo_pid/status"
}

echo "soak: ${DURATION} s, wrk $THREADS threads / $CONNECTIONS connections, $SLOW slow clients"
echo "start: rss $(rss_mb) MB"
slow_clients "$port" "$SLOW" >"$work/slow.out" 2>&1 &
slow_pid=$!
wrk -t "$THREADS" -c "$CONNECTIONS" -d "${DURATION}s" -s "$work/mixed.lua" \
    "http://127.0.0.1:$port/" >"$work/wrk.out" 2>&1 &
wrk_pid=$!

elapsed=0
while [ "$elapsed" -lt "$DURATION" ]; do
    sleep "$INTERVAL"
    elapsed=$((elapsed + INTERVAL))
    if ! kill -0 "$tervalo_pid" 2>/dev/null; then
        echo "bench/soak.sh: the server died after ${elapsed} s" >&2
        cat "$work/tervalo.out" >&2
        exit 1
    fi
    echo "${elapsed} s: rss $(rss_mb) MB"
done
wait "$wrk_pid" || true
wrk_pid=""
echo "end: rss $(rss_mb) MB, peak $(awk '/^VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$tervalo_pid/status") MB"
grep -E 'requests in|Requests/sec|Socket errors|Non-2xx' "$work/wrk.out" || true
echo "slow clients: $(tail -1 "$work/slow.out")"
