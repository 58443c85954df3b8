#!/bin/sh
# Runs fuzz targets one after the other, each for SECONDS (default 30), on a
# working corpus under build/fuzz/corpus/ that starts from the seeds, and
# prints one line per target: executions, executions per second, findings.
# Exit status 1 when any target found something; its input is kept under
# build/fuzz/findings/ and its report in build/fuzz/logs/.
#   fuzz/run.sh [SECONDS] [TARGET...]     (targets: fuzz_tokenizer ...)
# What the code under test writes to stderr is dropped; libFuzzer and the
# sanitizers still report there.
# Build first: make fuzz (the Makefile's fuzz-run target does both).
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-30}
[ $# -gt 0 ] && shift
targets=${*:-fuzz_tokenizer fuzz_script fuzz_page fuzz_params fuzz_http_request fuzz_settings fuzz_mime}
bin=build/fuzz/fuzz
mkdir -p build/fuzz/corpus build/fuzz/findings build/fuzz/logs

# Seeds: the committed ones of each target, and what the tests already hold.
seeds_of() {
    case $1 in
        fuzz_tokenizer | fuzz_script) echo tests/scripts tests/tvs/data ;;
        fuzz_page) echo fuzz/seeds/page examples/site ;;
        *) echo "fuzz/seeds/${1#fuzz_}" ;;
    esac
}
dict_of() {
    case $1 in
        fuzz_tokenizer | fuzz_script) echo fuzz/script.dict ;;
        fuzz_page) echo fuzz/page.dict ;;
        fuzz_http_request) echo fuzz/http_request.dict ;;
        *) echo "" ;;
    esac
}

failed=0
for t in $targets; do
    corpus=build/fuzz/corpus/$t
    log=build/fuzz/logs/$t.log
    mkdir -p "$corpus"
    dict=$(dict_of "$t")
    # shellcheck disable=SC2046
    if "$bin/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -close_fd_mask=2 -artifact_prefix="build/fuzz/findings/$t-" \
        ${dict:+-dict=$dict} "$corpus" $(seeds_of "$t") >"$log" 2>&1; then
        result="no findings"
    else
        result="FINDING: $(grep -m1 -E 'ERROR|runtime error|Test unit written' "$log" || echo "see $log")"
        failed=1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -1)
    echo "$t: ${runs:-?} runs, ${rate:-?} exec/s, peak ${rss:-?} MB, $result"
done
exit $failed
