#!/bin/sh
# Live streams benchmark: N = 1, 4, 16 sessions of one 704x480 H.264 RTSP
# server through Tarvo's stream hub, then through ffmpeg; prints the figures
# per N and, last, the CPU ratio Tarvo/ffmpeg.
#   bench/streams.sh [--seconds S] [--warmup S] [--counts 1,4,16]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TARVO_BENCH_BUILD:-$root/build-bench}
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null 2>&1 ||
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
ninja -C "$build" streams_bench >/dev/null
# Session warnings (none expected) stay out of the table.
TARVO_LOG=${TARVO_LOG:-tarvo=error} exec "$build/bench/streams_bench" "$@"
