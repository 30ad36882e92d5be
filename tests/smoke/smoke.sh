#!/usr/bin/env bash
# Starts the real program where a teacher starts it: on an X server, on a
# Wayland compositor (Qt's own choice of platform, as on a desktop session)
# or offscreen. For an empty data folder and one with a few years of plans:
# the first frame is painted, the window stays up, a second start hands over
# to it, and closing it the way a desktop session does writes the automatic
# backup. A crash fails with the first lines of its backtrace.
#
#   smoke.sh x11|wayland|offscreen <kalvora> <kalvora_datagen>
set -uo pipefail

platform=$1 program=$2 datagen=$3
work=$(mktemp -d /tmp/kalvora-smoke.XXXXXX)
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL ($platform): $*" >&2
    exit 1
}

# Waits up to ten seconds for a command to succeed.
wait_for() {
    for _ in $(seq 100); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset KALVORA_DATA_DIR QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY XDG_SESSION_TYPE
# In a sanitizer build: LeakSanitizer cannot work under the debugger that
# watches the running program for a crash and ends it with 1. Leaks are the
# unit tests' business; crashes and memory errors still end the run here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

case $platform in
offscreen)
    export QT_QPA_PLATFORM=offscreen
    ;;
x11)
    command -v Xvfb >/dev/null || fail "Xvfb is not installed"
    exec 3<> "$work/display"
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >"$work/server.log" 2>&1 &
    server_pid=$!
    wait_for test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/server.log")"
    export DISPLAY=":$(head -n 1 "$work/display")" XDG_SESSION_TYPE=x11
    ;;
wayland)
    command -v weston >/dev/null || fail "weston is not installed"
    weston --backend=headless-backend.so --use-pixman --socket=wl-kalvora --idle-time=0 \
        >"$work/server.log" 2>&1 &
    server_pid=$!
    wait_for test -S "$XDG_RUNTIME_DIR/wl-kalvora" || fail "weston did not start: $(cat "$work/server.log")"
    export WAYLAND_DISPLAY=wl-kalvora XDG_SESSION_TYPE=wayland
    ;;
*)
    fail "unknown platform"
    ;;
esac

# The first lines of the backtrace where a run died of a signal.
backtrace() {
    grep -E '^(#[0-9]|Thread .* received signal|Program (received|terminated))' "$1" | head -n 25 >&2
}

debugger=(gdb -q -batch -nx -ex "set debuginfod enabled off" -ex "set pagination off"
    -ex "handle SIGTERM nostop noprint pass" -ex "handle SIGPIPE nostop noprint pass"
    -ex run -ex "thread apply all bt 12" --args)

# The first frame: the program ends by itself once it is painted.
first_frame() {
    local data=$1 log=$work/first_frame.log code
    timeout 120 "$program" --exit-after-first-frame --data-dir "$data" >"$log" 2>&1
    code=$?
    [ $code -eq 0 ] && return 0
    echo "--exit-after-first-frame ended with $code:" >&2
    tail -n 15 "$log" >&2
    if [ $code -ge 128 ] && command -v gdb >/dev/null; then
        timeout 180 "${debugger[@]}" "$program" --exit-after-first-frame --data-dir "$data" \
            >"$log.gdb" 2>&1
        backtrace "$log.gdb"
    fi
    fail "no first frame for $data"
}

# The window stays up, a second start hands over, a desktop's request to end
# (SIGTERM) closes it the usual way with the automatic backup.
running_window() {
    local data=$1 log=$work/running.log gdb_pid pid="" code socket
    rm -f "$data"/backups/auto_backup_* 2>/dev/null
    # What the run ended by --exit-after-first-frame left; the socket that
    # counts is the one this run makes.
    find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'kalvora-*' -delete
    if command -v gdb >/dev/null; then
        "${debugger[@]}" "$program" --data-dir "$data" >"$log" 2>&1 &
        gdb_pid=$!
        for _ in $(seq 300); do
            pid=$(pgrep -P "$gdb_pid" -x kalvora | head -n 1)
            [ -n "$pid" ] && break
            sleep 0.1
        done
    else
        "$program" --data-dir "$data" >"$log" 2>&1 &
        gdb_pid=$!
        pid=$gdb_pid
    fi
    [ -n "$pid" ] || { cat "$log" >&2; fail "the program did not start"; }
    # It listens for later starts once its window is shown.
    for _ in $(seq 600); do
        socket=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'kalvora-*' -type s | head -n 1)
        [ -n "$socket" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$socket" ]; then
        wait "$gdb_pid"
        backtrace "$log"
        tail -n 15 "$log" >&2
        fail "the window of $data did not come up"
    fi
    sleep 1
    kill -0 "$pid" 2>/dev/null || { wait "$gdb_pid"; backtrace "$log"; fail "the program died after showing its window"; }

    timeout 30 "$program" --data-dir "$data" >"$work/second.log" 2>&1
    code=$?
    [ $code -eq 0 ] || { cat "$work/second.log" >&2; fail "a second start did not hand over (exit $code)"; }
    kill -0 "$pid" 2>/dev/null || { wait "$gdb_pid"; backtrace "$log"; fail "the program died when a second start handed over"; }

    kill -TERM "$pid"
    for _ in $(seq 1200); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid"
        fail "the program did not end within two minutes of SIGTERM"
    fi
    wait "$gdb_pid"
    code=$?
    if grep -qE 'received signal|exited with code' "$log"; then
        backtrace "$log"
        grep -E 'exited with code' "$log" >&2
        fail "the program did not end cleanly"
    fi
    [ $code -eq 0 ] || fail "the run ended with $code"
    ls "$data"/backups/auto_backup_*.zip >/dev/null 2>&1 || fail "closing wrote no automatic backup into $data/backups"
}

empty=$work/empty
filled_home=$work/filled
"$datagen" "$filled_home" --years 3 --megabytes 4 >/dev/null || fail "the data generator failed"
filled="$filled_home/Library/Application Support/Mirelda/Kalvora"

for data in "$empty" "$filled"; do
    first_frame "$data"
    running_window "$data"
done
echo "smoke test on $platform: passed"
