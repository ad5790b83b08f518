#!/bin/sh
# Loads the 1,000,000-facet sphere of bench_mesh_load with our mesh and with admesh in
# alternation, each whole process under /usr/bin/time -v, and prints wall time and peak
# memory of every run, the best and median of each, and our figures over admesh's.
#   bench/admesh_side_by_side.sh [BUILD_DIR (default build-release)] [RUNS (default 6)]
set -eu
build=${1:-build-release}
runs=${2:-6}
stl=$(mktemp /tmp/zq-sphere-XXXXXX.stl)
trap 'rm -f "$stl" "$stl".time' EXIT
"$build/bench/bench_mesh_load" --write="$stl"

# measure LABEL COMMAND...: one "LABEL wall_s max_rss_kib" line.
measure() {
    label=$1
    shift
    /usr/bin/time -v -o "$stl.time" "$@" >/dev/null 2>&1
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$stl.time" |
        awk -F: '{ s = 0; for (i = 1; i <= NF; ++i) s = s * 60 + $i; print s }')
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$stl.time")
    echo "$label $wall $rss"
}

results=$(
    i=0
    while [ "$i" -lt "$runs" ]; do
        measure zq "$build/bench/bench_mesh_load" --load="$stl"
        measure admesh admesh "$stl"
        i=$((i + 1))
    done
)
echo "$results"
echo "$results" | awk '
    { wall[$1, ++n[$1]] = $2; rss[$1] = $3 > rss[$1] ? $3 : rss[$1] }
    function sorted_at(who, k,    i, j, t, a) {
        for (i = 1; i <= n[who]; ++i) a[i] = wall[who, i]
        for (i = 1; i <= n[who]; ++i) for (j = i + 1; j <= n[who]; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
        return a[k]
    }
    END {
        zb = sorted_at("zq", 1); ab = sorted_at("admesh", 1)
        zm = sorted_at("zq", int((n["zq"] + 1) / 2)); am = sorted_at("admesh", int((n["admesh"] + 1) / 2))
        printf "zq:     wall best %.2f s, median %.2f s, peak %.1f MB\n", zb, zm, rss["zq"] / 1000
        printf "admesh: wall best %.2f s, median %.2f s, peak %.1f MB\n", ab, am, rss["admesh"] / 1000
        printf "ratio zq / admesh: wall best %.2f, median %.2f; peak memory %.2f\n", zb / ab, zm / am, rss["zq"] / rss["admesh"]
    }'
