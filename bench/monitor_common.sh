# Sourced by the folder monitor benchmarks, after they have made $work: a private Xvfb
# display for the program, a copy of a build to run, and the program's settings for a
# single pass over $work/in into $work/out as PNG at 150 dpi, "Exit" after the pass.

display=:$((90 + $$ % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
sleep 1

now() { date +%s.%N; }

# Copies the program of the build in $1 (its runners, companion library and artwork) into $2.
copy_program() {
    mkdir -p "$2"
    for f in quorvane quorvane-gs quorvane-render libtamix.so help.html; do
        [ -e "$1/$f" ] && cp "$1/$f" "$2/"
    done
    cp -r "$1/art" "$2/"
}

# Writes the settings of the program copied into $1, with a fresh $work/tmp for it.
prepare_monitor() {
    rm -rf "$work/tmp"
    mkdir -p "$work/tmp"
    cat >"$1/Settings.ini" <<EOF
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
}

# Runs the program copied into $1 to the end of its pass.
run_monitor() {
    DISPLAY=$display NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory TMPDIR=$work/tmp "$1/quorvane" >/dev/null 2>&1
}
