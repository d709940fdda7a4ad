# Sourced by the benchmark scripts: builds the targets named in
# $bench_targets in a Release tree (TARVO_BENCH_BUILD, else build-bench) and
# sets $build to it. A variable, not arguments: a POSIX shell's "." passes
# none, and the script's own arguments would reach ninja.
#   bench_targets=streams_bench
#   . "$(dirname "$0")/build.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TARVO_BENCH_BUILD:-$root/build-bench}
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null 2>&1 ||
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
ninja -C "$build" $bench_targets >/dev/null

# Runs a benchmark that opens a window: under Xvfb when there is no display.
#   on_display "$build/bench/ui_bench" "$@"
on_display() {
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        exec xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
    fi
    exec "$@"
}

# Runs a benchmark whose start reads the vault: with a session bus and a
# Secret Service of its own, HOME and XDG_RUNTIME_DIR in a folder removed at
# the end (the program's data and cache folders inside it), under Xvfb when
# there is no display.
#   on_display_with_vault "$build/bench/config_bench" "$@"
on_display_with_vault() {
    runtime=$(mktemp -d)
    trap 'rm -rf "$runtime"' EXIT
    chmod 700 "$runtime"
    export XDG_RUNTIME_DIR="$runtime" HOME="$runtime"
    unset XDG_DATA_HOME XDG_CACHE_HOME
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        set -- xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
    fi
    dbus-run-session -- sh -c '
      eval "$(printf "\n" | gnome-keyring-daemon --unlock --components=secrets)"
      exec "$@"' _ "$@"
}
