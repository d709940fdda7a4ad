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
on_display_with_vault "$build/bench/startup_bench" "$@"
