#!/bin/sh
# STL to task file with bench_slice_to_task next to Debian's CuraEngine (STL to G-code) on
# the same files, in alternation: the benchmark's 1,000,000-facet sphere and 100,000-facet
# gear with a bore, and the M3 screw, the torus and the bunny that Debian's prusa-slicer
# package ships. Both slice the print the program slices out of the box (the shipped PLA
# print set at 0.2 mm; CuraEngine gets its widths, walls, skin counts and infill spacing from
# `bench_slice_to_task --cura-settings`), no support, no raft or other adhesion.
# Two rows per model: one thread each (OMP_NUM_THREADS=1, --threads=1; processor time is the
# figure to compare) and all cores each (wall time). Prints every run's wall time, peak
# memory and processor time, the best of each, the ratios of ours to CuraEngine's, and
# whether the task files of one thread and of all cores are the same. Each process runs under
# bench/run_measured, which reports its times to the microsecond.
#   bench/slice_to_task_side_by_side.sh [BUILD_DIR (default build-release)] [RUNS (default 3)]
# The cura and prusa-slicer packages are downloaded (apt-get download) and unpacked, not
# installed, into ZQ_BENCH_CACHE (default ~/.cache/zq-bench) once; CURA_DEFS (the folder
# holding fdmprinter.def.json) and SHAPES (a folder with M3x10_screw.stl, torus.stl and
# bunny.stl) override them.
set -eu
build=${1:-build-release}
runs=${2:-3}
cache=${ZQ_BENCH_CACHE:-$HOME/.cache/zq-bench}
work=$(mktemp -d /tmp/zq-slice-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$cache"

# unpack PACKAGE: the package's files under $cache/PACKAGE.
unpack() {
    if [ ! -d "$cache/$1" ]; then
        (cd "$cache" && apt-get download "$1" >/dev/null 2>&1 && dpkg -x "$1"_*.deb "$1.tmp" && mv "$1.tmp" "$1")
    fi
}
if [ -z "${CURA_DEFS:-}" ]; then
    unpack cura
    CURA_DEFS="$cache/cura/usr/share/cura/resources/definitions"
fi
if [ -z "${SHAPES:-}" ]; then
    unpack prusa-slicer
    SHAPES="$cache/prusa-slicer/usr/share/PrusaSlicer/shapes"
fi

bench="$build/bench/bench_slice_to_task"
measured="$build/bench/run_measured"
[ -x "$measured" ] || { echo "$measured is missing: build the run_measured target" >&2; exit 1; }
"$bench" --write-sphere="$work/sphere.stl"
"$bench" --write-part="$work/gear.stl"
for shape in M3x10_screw torus bunny; do cp "$SHAPES/$shape.stl" "$work/$shape.stl"; done

# measure LABEL OMP_THREADS COMMAND...: one run; prints label, wall s, peak KiB, processor s
# (user and system), the times to the microsecond (run_measured).
measure() {
    label=$1
    omp=$2
    shift 2
    if [ "$omp" = all ]; then
        "$measured" "$work/time" "$@" >"$work/out" 2>&1 || {
            cat "$work/out" >&2
            exit 1
        }
    else
        OMP_NUM_THREADS=$omp "$measured" "$work/time" "$@" >"$work/out" 2>&1 || {
            cat "$work/out" >&2
            exit 1
        }
    fi
    # Processor time as well: on a loaded machine it varies far less than the wall time.
    awk -v label="$label" '{ printf "%s %.6f %d %.6f\n", label, $1, $2, $3 + $4 }' "$work/time"
}

cura_settings="$("$bench" --cura-settings) -s machine_width=300 -s machine_depth=300 -s machine_height=300
    -s center_object=true"
echo "CuraEngine settings: $cura_settings"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"

for model in sphere gear M3x10_screw torus bunny; do
    results=$(
        i=0
        while [ "$i" -lt "$runs" ]; do
            measure zq1 1 "$bench" --slice="$work/$model.stl" --out="$work/$model.1.tsk" --threads=1
            # shellcheck disable=SC2086 # the settings are separate words on purpose
            measure cura1 1 CuraEngine slice -j "$CURA_DEFS/fdmprinter.def.json" $cura_settings \
                -e0 -l "$work/$model.stl" -o "$work/$model.gcode"
            measure zqall all "$bench" --slice="$work/$model.stl" --out="$work/$model.all.tsk" --threads=0
            # shellcheck disable=SC2086
            measure curaall all CuraEngine slice -j "$CURA_DEFS/fdmprinter.def.json" $cura_settings \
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
            printf "%s one thread: processor time zq best %.3f s, CuraEngine best %.3f s, ratio %.3f (goal <= 0.5); peak %d MiB against %d MiB\n",
                model, cpu["zq1"], cpu["cura1"], cpu["zq1"] / cpu["cura1"], rss["zq1"] / 1024, rss["cura1"] / 1024
            printf "%s all cores: wall time zq best %.3f s, CuraEngine best %.3f s, ratio %.3f (goal <= 1.0)\n",
                model, best["zqall"], best["curaall"], best["zqall"] / best["curaall"]
        }'
    if cmp -s "$work/$model.1.tsk" "$work/$model.all.tsk"; then
        echo "$model: the task files of one thread and of all cores are the same"
    else
        echo "$model: the task files of one thread and of all cores DIFFER"
    fi
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
