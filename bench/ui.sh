#!/bin/sh
# UI benchmark: the window with N = 4 and 16 live pictures from one 704x480
# H.264 RTSP server, on the cameras page and on a dashboard wall (also while
# a tile is dragged). Prints per case the UI thread's CPU time per frame
# (median, 95th percentile), frames and pictures per second and the process
# CPU per drawn picture. Runs under Xvfb when there is no display.
#   bench/ui.sh [--seconds S] [--warmup S] [--counts 4,16] [--no-wall]
set -eu
bench_targets=ui_bench
. "$(dirname "$0")/build.sh"
export TARVO_LOG=${TARVO_LOG:-tarvo=error}
on_display "$build/bench/ui_bench" "$@"
