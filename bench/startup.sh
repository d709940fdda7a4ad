#!/usr/bin/env bash
# Start-up benchmark: event logs of 0 and 100 MB; prints per size the time of
# reading the newest 500 events and of the whole start until the window's
# first frame. --field-bytes B writes each event with a code of B bytes, as
# versions that kept a device's texts whole did (an 803 MB log of 1 MB codes:
# --log-mb 0,803 --field-bytes 1000000). Runs with its own session bus and
# Secret Service (the start reads the vault), under Xvfb when there is no
# display.
#   bench/startup.sh [--log-mb 0,100] [--runs N] [--field-bytes B]
set -euo pipefail
bench_targets=startup_bench
. "$(dirname "$0")/build.sh"
export TARVO_LOG=${TARVO_LOG:-tarvo=error}
on_display_with_vault "$build/bench/startup_bench" "$@"
