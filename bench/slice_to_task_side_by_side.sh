#!/bin/sh
# STL to task file with bench_slice_to_task next to Debian's CuraEngine (STL to G-code) on
# the same files, in alternation: the benchmark's 1,000,000-facet sphere (sphere_1M) and
# 100,000-facet gear with a bore (gear), every shape that Debian's prusa-slicer package
# ships, and plates of four tori (torus_x4) and five M3 screws (M3x10_screw_x5) in a row. Ours slices on the print page's road of a fresh install ("Model is not
# solid" ticked, the shipped PLA print set at 0.2 mm, the default quality and fill) with
# "No support" and "No raft" ticked, as CuraEngine gets no support and no adhesion;
# ROAD=--solid adds the solid road's flag. CuraEngine gets every setting of ours that its
# defaults do not match (`bench_slice_to_task --cura-settings`, derived widths included).
# Two rows per model: one thread each (OMP_NUM_THREADS=1, --threads=1; processor time is the
# figure to compare) and all cores each (wall time). Prints every run's wall time, peak
# memory and processor time, the median of each, the ratios of ours to CuraEngine's, the work
# of each side (layers; path length of walls, skin, infill, support and raft or skirt), and
# whether the task files of one thread and of all cores are the same. Each process runs under
# bench/run_measured, which reports its times to the microsecond.
#   bench/slice_to_task_side_by_side.sh [BUILD_DIR (default build-release)] [RUNS (default 5)]
# MODELS (default: all of them) picks the models: sphere_1M, gear, a shape's name, or NAME_xN
# for N copies of a shape in a row. A model that ours refuses (a shape thinner than a layer)
# is named with the refusal and left out. The cura and
# prusa-slicer packages are downloaded (apt-get download) and unpacked, not installed, into
# ZQ_BENCH_CACHE (default ~/.cache/zq-bench) once; CURA_DEFS (the folder holding
# fdmprinter.def.json) and SHAPES (a folder with M3x10_screw.stl, torus.stl and bunny.stl)
# override them.
set -eu
build=${1:-build-release}
runs=${2:-5}
models=${MODELS:-}
road="--no-support-no-raft ${ROAD:-}"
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
command -v CuraEngine >/dev/null || { echo "CuraEngine is missing: apt-get install cura-engine" >&2; exit 1; }
if [ -z "$models" ]; then
    models="sphere_1M gear"
    for shape in "$SHAPES"/*.stl; do models="$models $(basename "$shape" .stl)"; done
    models="$models torus_x4 M3x10_screw_x5"
fi
for model in $models; do
    case $model in
        sphere_1M) "$bench" --write-sphere="$work/$model.stl" ;;
        gear) "$bench" --write-part="$work/$model.stl" ;;
        *_x[0-9]*) "$bench" --write-copies="${model##*_x},$SHAPES/${model%_x*}.stl,$work/$model.stl" ;;
        *) cp "$SHAPES/$model.stl" "$work/$model.stl" ;;
    esac >/dev/null
done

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
    cp "$work/out" "$work/$label.out"
}

# cura_work GCODE: CuraEngine's layers and extruding path length by ;TYPE: as ours reports
# its own ("work: ..." of bench_slice_to_task).
cura_work() {
    awk '
        function add(d) {
            if (type ~ /^WALL/) walls += d
            else if (type == "SKIN") skin += d
            else if (type == "FILL") infill += d
            else if (type ~ /^SUPPORT/) support += d
            else skirt += d
        }
        /^;LAYER_COUNT:/ { split($0, a, ":"); layers = a[2] + 0 }
        /^;TYPE:/ { split($0, a, ":"); type = a[2] }
        /^G92/ { for (i = 2; i <= NF; i++) if (substr($i, 1, 1) == "E") e = substr($i, 2) + 0 }
        /^G[01] / {
            sub(/;.*/, "")
            nx = x; ny = y; ne = e; extrudes = 0
            for (i = 2; i <= NF; i++) {
                c = substr($i, 1, 1); v = substr($i, 2) + 0
                if (c == "X") nx = v; else if (c == "Y") ny = v; else if (c == "E") { ne = v; extrudes = 1 }
            }
            # Absolute extrusion (CuraEngine'"'"'s default): a move that raises E lays material.
            if (extrudes && ne > e && (nx != x || ny != y)) add(sqrt((nx - x) ^ 2 + (ny - y) ^ 2))
            x = nx; y = ny
            if (extrudes) e = ne
        }
        END {
            printf "work: %d layers, walls %.0f mm, skin %.0f mm, infill %.0f mm, support %.0f mm, skirt %.0f mm\n",
                layers, walls, skin, infill, support, skirt
        }' "$1"
}

# shellcheck disable=SC2086 # the road's flags are separate words on purpose
cura_settings="$("$bench" $road --cura-settings) -s machine_width=300 -s machine_depth=300 -s machine_height=300
    -s center_object=true"
echo "our road: $road"
echo "CuraEngine settings: $cura_settings"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"

for model in $models; do
    # shellcheck disable=SC2086
    if ! "$bench" $road --slice="$work/$model.stl" --out="$work/$model.1.tsk" --threads=1 >"$work/check" 2>&1; then
        echo "$model: refused by ours: $(grep '^slice' "$work/check")"
        continue
    fi
    results=$(
        i=0
        while [ "$i" -lt "$runs" ]; do
            # shellcheck disable=SC2086
            measure zq1 1 "$bench" $road --slice="$work/$model.stl" --out="$work/$model.1.tsk" --threads=1
            # shellcheck disable=SC2086 # the settings are separate words on purpose
            measure cura1 1 CuraEngine slice -j "$CURA_DEFS/fdmprinter.def.json" $cura_settings \
                -e0 -l "$work/$model.stl" -o "$work/$model.gcode"
            # shellcheck disable=SC2086
            measure zqall all "$bench" $road --slice="$work/$model.stl" --out="$work/$model.all.tsk" --threads=0
            # shellcheck disable=SC2086
            measure curaall all CuraEngine slice -j "$CURA_DEFS/fdmprinter.def.json" $cura_settings \
                -e0 -l "$work/$model.stl" -o "$work/$model.gcode"
            i=$((i + 1))
        done
    )
    echo "$model"
    echo "$results"
    echo "$results" | awk -v model="$model" '
        # The median of the n values v[label, field, 1..n] of a label.
        function median(label, field,    n, i, j, t, a) {
            n = count[label]
            for (i = 1; i <= n; i++) a[i] = v[label, field, i]
            for (i = 2; i <= n; i++) {
                t = a[i]
                for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]
                a[j + 1] = t
            }
            return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        {
            k = ++count[$1]
            v[$1, "wall", k] = $2
            v[$1, "rss", k] = $3
            v[$1, "cpu", k] = $4
        }
        END {
            z1 = median("zq1", "cpu"); c1 = median("cura1", "cpu")
            za = median("zqall", "wall"); ca = median("curaall", "wall")
            printf "%s one thread: processor time zq median %.3f s, CuraEngine median %.3f s, ratio %.3f (goal <= 0.5); peak %d MiB against %d MiB\n",
                model, z1, c1, z1 / c1, median("zq1", "rss") / 1024, median("cura1", "rss") / 1024
            printf "%s all cores: wall time zq median %.3f s, CuraEngine median %.3f s, ratio %.3f (goal <= 0.5); peak %d MiB against %d MiB\n",
                model, za, ca, za / ca, median("zqall", "rss") / 1024, median("curaall", "rss") / 1024
        }'
    echo "$model zq $(grep '^work:' "$work/zq1.out")"
    echo "$model CuraEngine $(cura_work "$work/$model.gcode")"
    if cmp -s "$work/$model.1.tsk" "$work/$model.all.tsk"; then
        echo "$model: the task files of one thread and of all cores are the same"
    else
        echo "$model: the task files of one thread and of all cores DIFFER"
    fi
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
