#!/bin/sh
# Our mesh next to Debian's admesh on the same binary STL, each whole process under
# /usr/bin/time -v, in alternation, best and median wall time and peak memory of each and
# our figures over admesh's.
#
#   bench/admesh_side_by_side.sh [BUILD_DIR (default build-release)] [RUNS (default 6)]
#       the bare load (bench_mesh_load --load) of the 1,000,000-facet sphere
#   bench/admesh_side_by_side.sh --open [BUILD_DIR] [RUNS (default 3)] [FACETS... (default
#       1000000 2000000 4000000)]
#       the program's open road and its Repair (bench_mesh_load --open) against admesh's full
#       run (every check and repair it has) on spheres of each size with every 1000th facet
#       reversed (ZQ_FLIP_EVERY=K: every K-th, 0: none, so the repair turns nothing), so both
#       sides have facets to turn; prints the work each side did, and the growth of both from
#       each size to the next
set -eu
mode=load
if [ "${1:-}" = "--open" ]; then
    mode=open
    shift
fi
build=${1:-build-release}
if [ "$mode" = load ]; then runs=${2:-6}; else runs=${2:-3}; fi
[ $# -gt 2 ] && shift 2 || set --
sizes=${*:-1000000 2000000 4000000}
[ "$mode" = load ] && sizes=1000000
stl=$(mktemp /tmp/zq-sphere-XXXXXX.stl)
trap 'rm -f "$stl" "$stl".time "$stl".out' EXIT

# measure LABEL COMMAND...: one "LABEL wall_s max_rss_kib cpu_s" line (cpu: user + system,
# which other work on the same cores changes far less than the wall time).
measure() {
    label=$1
    shift
    /usr/bin/time -v -o "$stl.time" "$@" >"$stl.out" 2>&1
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$stl.time" |
        awk -F: '{ s = 0; for (i = 1; i <= NF; ++i) s = s * 60 + $i; print s }')
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$stl.time")
    cpu=$(sed -n 's/.*User time (seconds): //p; s/.*System time (seconds): //p' "$stl.time" | awk '{ s += $1 } END { print s }')
    echo "$label $wall $rss $cpu"
}

summary() {
    awk -v facets="$1" '
    { wall[$1, ++n[$1]] = $2; rss[$1] = $3 > rss[$1] ? $3 : rss[$1]; cpu[$1, n[$1]] = $4 }
    function best_cpu(who,    i, b) {
        b = cpu[who, 1]
        for (i = 2; i <= n[who]; ++i) if (cpu[who, i] < b) b = cpu[who, i]
        return b
    }
    function sorted_at(who, k,    i, j, t, a) {
        for (i = 1; i <= n[who]; ++i) a[i] = wall[who, i]
        for (i = 1; i <= n[who]; ++i) for (j = i + 1; j <= n[who]; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
        return a[k]
    }
    END {
        zb = sorted_at("zq", 1); ab = sorted_at("admesh", 1)
        zm = sorted_at("zq", int((n["zq"] + 1) / 2)); am = sorted_at("admesh", int((n["admesh"] + 1) / 2))
        zc = best_cpu("zq"); ac = best_cpu("admesh")
        printf "zq:     wall best %.2f s, median %.2f s, cpu best %.2f s, peak %.1f MB\n", zb, zm, zc, rss["zq"] / 1000
        printf "admesh: wall best %.2f s, median %.2f s, cpu best %.2f s, peak %.1f MB\n", ab, am, ac, rss["admesh"] / 1000
        printf "ratio zq / admesh: wall best %.2f, median %.2f; cpu best %.2f; peak memory %.2f\n", zb / ab, zm / am, zc / ac, rss["zq"] / rss["admesh"]
        printf "size %s zq %.3f %d %.3f admesh %.3f %d %.3f\n", facets, zb, rss["zq"], zc, ab, rss["admesh"], ac > "/dev/stderr"
    }'
}

if [ "$mode" = load ]; then
    "$build/bench/bench_mesh_load" --write="$stl"
    results=$(
        i=0
        while [ "$i" -lt "$runs" ]; do
            measure zq "$build/bench/bench_mesh_load" --load="$stl"
            measure admesh admesh "$stl"
            i=$((i + 1))
        done
    )
    echo "$results"
    echo "$results" | summary 1000000 2>/dev/null
    exit 0
fi

growth=$(mktemp /tmp/zq-growth-XXXXXX)
flip=${ZQ_FLIP_EVERY:-1000}
trap 'rm -f "$stl" "$stl".time "$stl".out "$growth"' EXIT
for facets in $sizes; do
    "$build/bench/bench_mesh_load" --write="$stl" --facets="$facets" --flip-every="$flip"
    echo "== $facets facets"
    # The work, from runs of their own: counting the turned facets costs us memory.
    "$build/bench/bench_mesh_load" --open="$stl" --count-turned | sed 's/^/zq: /'
    admesh "$stl" | sed -n 's/^/admesh: /; /Number of facets\|Number of parts\|Volume\|Edges fixed\|Facets removed\|Facets added\|Facets reversed\|Backwards edges\|Normals fixed\|Degenerate/p'
    results=$(
        i=0
        while [ "$i" -lt "$runs" ]; do
            measure zq "$build/bench/bench_mesh_load" --open="$stl"
            measure admesh admesh "$stl"
            i=$((i + 1))
        done
    )
    echo "$results"
    echo "$results" | summary "$facets" 2>>"$growth"
done
echo "== growth from each size to the next (best wall and processor time, peak memory)"
awk '
    { size[NR] = $2; zt[NR] = $4; zm[NR] = $5; zc[NR] = $6; at[NR] = $8; am[NR] = $9; ac[NR] = $10 }
    END {
        for (i = 2; i <= NR; ++i)
            printf "%s -> %s facets: zq wall x%.2f cpu x%.2f memory x%.2f; admesh wall x%.2f cpu x%.2f memory x%.2f\n",
                size[i - 1], size[i], zt[i] / zt[i - 1], zc[i] / zc[i - 1], zm[i] / zm[i - 1],
                at[i] / at[i - 1], ac[i] / ac[i - 1], am[i] / am[i - 1]
    }' "$growth"
