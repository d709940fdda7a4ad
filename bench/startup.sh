#!/usr/bin/env bash
# Start-up benchmark: event logs of 0 and 100 MB; prints per size the time of
# reading the newest 500 events and of the whole start until the window's
# first frame. Runs with its own session bus and Secret Service (the start
# reads the vault), under Xvfb when there is no display.
#   bench/startup.sh [--log-mb 0,100] [--runs N]
set -euo pipefail
bench_targets=startup_bench
. "$(dirname "$0")/build.sh"
export TARVO_LOG=${TARVO_LOG:-tarvo=error}
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime" HOME="$runtime"
display=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    display=(xvfb-run -a -s "-screen 0 1920x1080x24")
fi
exec dbus-run-session -- bash -c '
  eval "$(printf "\n" | gnome-keyring-daemon --unlock --components=secrets)"
  exec "$@"' _ "${display[@]}" "$build/bench/startup_bench" "$@"
