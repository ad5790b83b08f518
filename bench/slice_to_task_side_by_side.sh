#!/bin/sh
# STL to task file with bench_slice_to_task next to Debian's CuraEngine (STL to G-code) on
# the same files, one thread each (OMP_NUM_THREADS=1), in alternation: the 1,000,000-facet
# sphere of the benchmark and a 100,000-facet gear with a bore. Same layer height
# (0.2 mm), two 0.4 mm walls, three top and bottom layers, infill lines 2.4 mm apart, no
# support, no raft. Prints every run's wall time, peak memory and processor time, the best of
# each and the ratios of our best to CuraEngine's.
#   bench/slice_to_task_side_by_side.sh [BUILD_DIR (default build-release)] [RUNS (default 3)]
# CuraEngine reads its printer definitions from Debian's cura package; without CURA_DEFS
# (the folder holding fdmprinter.def.json) the package is downloaded and unpacked into a
# temporary folder, not installed.
set -eu
build=${1:-build-release}
runs=${2:-3}
work=$(mktemp -d /tmp/zq-slice-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

if [ -z "${CURA_DEFS:-}" ]; then
    (cd "$work" && apt-get download cura >/dev/null 2>&1 && dpkg -x cura_*.deb cura)
    CURA_DEFS="$work/cura/usr/share/cura/resources/definitions"
fi

"$build/bench/bench_slice_to_task" --write-sphere="$work/sphere.stl"
"$build/bench/bench_slice_to_task" --write-part="$work/gear.stl"

measure() {
    label=$1
    shift
    OMP_NUM_THREADS=1 /usr/bin/time -v -o "$work/time" "$@" >"$work/out" 2>&1 || {
        cat "$work/out" >&2
        exit 1
    }
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time" |
        awk -F: '{ s = 0; for (i = 1; i <= NF; ++i) s = s * 60 + $i; print s }')
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
    # Processor time as well: on a loaded machine it varies far less than the wall time.
    cpu=$(awk -F': ' '/User time \(seconds\)|System time \(seconds\)/ { s += $2 } END { print s }' "$work/time")
    echo "$label $wall $rss $cpu"
}

# CuraEngine's settings: the same layers, walls and infill as ours.
cura_settings="-s layer_height=0.2 -s layer_height_0=0.2 -s wall_line_count=2 -s wall_line_width=0.4
    -s line_width=0.4 -s top_layers=3 -s bottom_layers=3 -s infill_pattern=lines
    -s infill_line_distance=2.4 -s support_enable=false -s adhesion_type=none
    -s machine_width=300 -s machine_depth=300 -s machine_height=300 -s center_object=true"

for model in sphere gear; do
    results=$(
        i=0
        while [ "$i" -lt "$runs" ]; do
            measure zq "$build/bench/bench_slice_to_task" --slice="$work/$model.stl" --out="$work/$model.tsk" \
                --threads=1
            # shellcheck disable=SC2086 # the settings are separate words on purpose
            measure cura CuraEngine slice -j "$CURA_DEFS/fdmprinter.def.json" $cura_settings \
                -e0 -l "$work/$model.stl" -o "$work/$model.gcode"
            i=$((i + 1))
        done
    )
    echo "$model"
    echo "$results"
    echo "$results" | awk -v model="$model" '
        {
            if (!($1 in best) || $2 < best[$1]) best[$1] = $2
            if (!($1 in cpu) || $4 < cpu[$1]) cpu[$1] = $4
            if ($3 > rss[$1]) rss[$1] = $3
        }
        END {
            printf "%s: zq best %.2f s (%d MiB), CuraEngine best %.2f s (%d MiB), ratio %.2f\n",
                model, best["zq"], rss["zq"] / 1024, best["cura"], rss["cura"] / 1024, best["zq"] / best["cura"]
            printf "%s: processor time zq best %.2f s, CuraEngine best %.2f s, ratio %.2f\n",
                model, cpu["zq"], cpu["cura"], cpu["zq"] / cpu["cura"]
        }'
done
