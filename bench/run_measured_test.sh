#!/bin/sh
# run_measured passes the command's exit status on and writes its one line of figures:
# wall s, peak KiB, user s, system s.  Usage: run_measured_test.sh RUN_MEASURED
set -u
tool=$1
out=$(mktemp /tmp/zq-run-measured-XXXXXX)
trap 'rm -f "$out"' EXIT
fail() { echo "$*" >&2; exit 1; }

"$tool" "$out" sh -c 'exit 3'
[ $? -eq 3 ] || fail "exit status not passed on"
"$tool" "$out" sh -c 'kill -TERM $$'
[ $? -eq 143 ] || fail "a signal's end not given as 128 + signal"
"$tool" "$out" /nonexistent/program 2>/dev/null
[ $? -eq 127 ] || fail "a program that cannot run not given as 127"
# Some work, so that the processor time is not zero.
# shellcheck disable=SC2016 # the inner shell expands it
"$tool" "$out" sh -c 'i=0; while [ $i -lt 20000 ]; do i=$((i + 1)); done' || fail "a good run failed"
awk 'NF != 4 || $1 <= 0 || $2 <= 0 || $3 + $4 <= 0 { bad = 1 } END { exit bad }' "$out" ||
    fail "unexpected figures: $(cat "$out")"
echo ok
