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
display=:$((90 + $$ % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
sleep 1

case "$source" in
*.gz) gzip -dc "$source" >"$work/source.ps" ;;
*) cp "$source" "$work/source.ps" ;;
esac

mkdir -p "$work/app"
for f in quorvane quorvane-gs quorvane-render libtamix.so help.html; do
    [ -e "$build/$f" ] && cp "$build/$f" "$work/app/"
done
cp -r "$build/art" "$work/app/"

now() { date +%s.%N; }
best_ours=
best_gs=
pages=
i=0
while [ "$i" -lt "$runs" ]; do
    i=$((i + 1))
    rm -rf "$work/in" "$work/out" "$work/gs" "$work/app/Settings.ini" "$work/tmp"
    mkdir -p "$work/in" "$work/out" "$work/gs" "$work/tmp"
    cp "$work/source.ps" "$work/in/manual.ps"
    cat >"$work/app/Settings.ini" <<EOF
[Settings]
autorun=1
runsec=0
input=$work/in
doutput=$work/out
type=4
xdpi=150
ydpi=150
exists=0
after=5
log=0
EOF
    start=$(now)
    DISPLAY=$display NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory TMPDIR=$work/tmp "$work/app/quorvane" >/dev/null 2>&1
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
