#!/bin/sh
# The folder monitor on many one-page sources against Ghostscript's own `png16m` loop: 50
# one-page EPS dropped into the input folder at once, a copy of the program (with its
# runners, companion library and artwork) started with "autorun" in single-pass mode, PNG
# at 150 dpi, "Exit" after the pass. A source's time is the gap between its image and the
# one before (the modification times of the images), so the program's start, the first
# source's 2 s quiet period and the exit are not counted; the median of the gaps is kept.
# Beside it, `gs -sDEVICE=png16m -r150` is run on each EPS in turn, timed one by one, and
# its median kept. With several builds (for example this one and an older one), each round
# runs every build and then Ghostscript, so that all share the machine's load alike; the
# figures given are the medians over the rounds, each build's as a ratio to Ghostscript.
#
#   bench/monitor_many_bench.sh [runs] [sources] [build folder...]
set -eu

runs=${1:-3}
count=${2:-50}
[ $# -gt 2 ] && shift 2 || set -- build
builds=
for b in "$@"; do builds="$builds $(cd "$b" && pwd)"; done

work=$(mktemp -d)
. "$(dirname "$0")/monitor_common.sh"

# A page of shapes and text, made into EPS by Ghostscript itself.
cat >"$work/figure.ps" <<'EOF'
%!PS
<< /PageSize [400 300] >> setpagedevice
/Helvetica findfont 24 scalefont setfont
0 1 19 { /i exch def i 20 div 0.3 1 i 20 div sub setrgbcolor
  i 20 mul 10 add 20 15 250 rectfill } for
0 setgray 40 270 moveto (Quorvane bench figure) show showpage
EOF
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=eps2write -sOutputFile="$work/figure.eps" "$work/figure.ps"

# The median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The gaps between the modification times of the images in a folder, one a line.
gaps() {
    find "$1" -name '*.png' -printf '%T@\n' | sort -g | awk 'NR > 1 { print $1 - last } { last = $1 }'
}

# Runs the build in $1 (its number $2) on $count fresh sources; prints its median gap.
run_program() {
    app=$work/app$2
    rm -rf "$work/in" "$work/out"
    mkdir -p "$work/in" "$work/out"
    i=0
    while [ "$i" -lt "$count" ]; do
        i=$((i + 1))
        cp "$work/figure.eps" "$work/in/figure$i.eps"
    done
    prepare_monitor "$app"
    run_monitor "$app"
    made=$(find "$work/out" -name '*.png' | wc -l)
    [ "$made" -eq "$count" ] || echo "warning: $1 made $made of $count images" >&2
    gaps "$work/out" | median
}

# Ghostscript on each source in turn; prints the median time of one.
run_gs() {
    rm -rf "$work/gs"
    mkdir -p "$work/gs"
    i=0
    while [ "$i" -lt "$count" ]; do
        i=$((i + 1))
        start=$(now)
        gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=png16m -r150 -sOutputFile="$work/gs/figure$i.png" "$work/figure.eps"
        end=$(now)
        awk "BEGIN { print $end - $start }"
    done | median
}

n=0
for b in $builds; do
    n=$((n + 1))
    copy_program "$b" "$work/app$n"
done

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
r=0
while [ "$r" -lt "$runs" ]; do
    r=$((r + 1))
    line="run $r:"
    n=0
    for b in $builds; do
        n=$((n + 1))
        t=$(run_program "$b" "$n")
        echo "$t" >>"$work/build$n.times"
        line="$line build$n $t s"
    done
    g=$(run_gs)
    echo "$g" >>"$work/gs.times"
    echo "$line, gs png16m $g s (load $(cut -d' ' -f1 /proc/loadavg))"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
g=$(median <"$work/gs.times")
n=0
for b in $builds; do
    n=$((n + 1))
    t=$(median <"$work/build$n.times")
    awk "BEGIN { printf \"build$n ($b): median %.3f s per source, gs png16m %.3f s, ratio %.2f x\\n\", $t, $g, $t / $g }"
done
