#!/bin/sh
# The folder monitor end to end against `gs -sDEVICE=png16m`: a copy of the program (with
# its runners, companion library and artwork) in a folder of its own, started with
# "autorun" in single-pass mode on one source, PNG at 150 dpi, "Exit" after the pass. The
# program's time counts everything: its start, the source's quiet period, Ghostscript's
# PDF, the pages, and its exit. Both sides run on one private Xvfb display; best of the
# runs is kept.
#
#   bench/monitor_bench.sh [build folder] [source.ps|source.ps.gz] [runs]
set -eu

build=$(cd "${1:-build}" && pwd)
source=${2:-/usr/share/doc/man-db/man-db-manual.ps.gz}
runs=${3:-3}

work=$(mktemp -d)
. "$(dirname "$0")/monitor_common.sh"

case "$source" in
*.gz) gzip -dc "$source" >"$work/source.ps" ;;
*) cp "$source" "$work/source.ps" ;;
esac

copy_program "$build" "$work/app"

best_ours=
best_gs=
pages=
i=0
while [ "$i" -lt "$runs" ]; do
    i=$((i + 1))
    rm -rf "$work/in" "$work/out" "$work/gs"
    mkdir -p "$work/in" "$work/out" "$work/gs"
    cp "$work/source.ps" "$work/in/manual.ps"
    prepare_monitor "$work/app"
    start=$(now)
    run_monitor "$work/app"
    end=$(now)
    ours=$(awk "BEGIN { print $end - $start }")
    pages=$(ls "$work/out" | grep -c '\.png$' || true)

    start=$(now)
    gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=png16m -r150 -sOutputFile="$work/gs/p%04d.png" "$work/source.ps"
    end=$(now)
    gst=$(awk "BEGIN { print $end - $start }")
    echo "run $i: monitor $ours s ($pages images), gs png16m $gst s"
    if [ -z "$best_ours" ] || awk "BEGIN { exit !($ours < $best_ours) }"; then best_ours=$ours; fi
    if [ -z "$best_gs" ] || awk "BEGIN { exit !($gst < $best_gs) }"; then best_gs=$gst; fi
done
awk "BEGIN { printf \"best: monitor %.2f s, gs %.2f s, ratio %.2f x\\n\", $best_ours, $best_gs, $best_ours / $best_gs }"
