#!/bin/sh
# Event flood benchmark: the event watchers of D devices (default 1) against
# the compiled device peer, each device sending R distinct event codes a
# second (default 1,000) for S seconds (default 30), with snapshots answered
# (after A ms, default 200) and with snapshots never answered. Prints per
# run: events sent and read, snapshot files and requests, peak open
# descriptors (goal: under 100 plus 4 per device), the CPU in each second
# of the 10 s after the flood (goal: back to idle within them) and the size
# of events.jsonl, and the peak resident memory; --code-bytes B makes every
# code B bytes longer, --snapshot-mib M every snapshot M MiB large (goal with
# --devices 20 --snapshot-mib 15: peak resident memory under 400 MiB).
#   bench/flood.sh [--seconds S] [--rate R] [--devices D] [--answer-ms A] [--snapshots answer,hang] [--code-bytes B]
#                  [--snapshot-mib M]
set -eu
bench_targets=flood_bench
. "$(dirname "$0")/build.sh"
export TARVO_LOG=${TARVO_LOG:-tarvo=error}
exec "$build/bench/flood_bench" "$@"
