#!/bin/sh
# Event benchmark: M devices of the compiled device peer (default 8 and 32)
# sending events at a fixed rate each (default 10 a second) while the window
# shows the events page. Prints per M the events sent and listed (lost),
# events per second reaching the list, the median and 99th percentile delay
# from the device's send to the row, CPU per event, the UI thread's time per
# frame, the resident memory before the events and with 500 kept and the load
# average; then the peer's own lag, snapshot answer time and CPU. With
# --flood, one device floods the open page instead (200 distinct events a
# second for 30 s, codes padded to --code-bytes): prints the time from an
# Escape key, pressed every half second during the flood, to the next frame,
# and the CPU after the flood until it is idle.
# With --snapshot-mib M the snapshots are padded to M MiB and the peak
# resident memory is printed too (goal with --devices 20 --snapshot-mib 15:
# under 400 MiB).
# Runs under Xvfb when there is no display.
#   bench/events.sh [--seconds S] [--devices 8,32] [--rate 10] [--picture WxH] [--snapshot-mib M]
#   bench/events.sh --flood [--seconds 30] [--devices 1] [--rate 200] [--code-bytes N]
set -eu
bench_targets=events_bench
. "$(dirname "$0")/build.sh"
export TARVO_LOG=${TARVO_LOG:-tarvo=error}
on_display "$build/bench/events_bench" "$@"
