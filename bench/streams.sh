#!/bin/sh
# Live streams benchmark: N = 1, 4, 16 sessions of one 704x480 H.264 RTSP
# server through Tarvo's session task, with the decoder's slice threads
# sized by the picture and with the former cores + 1, then through ffmpeg;
# prints the figures per N (threads per stream among them) and, last, the
# CPU ratios sized/former threads and Tarvo/ffmpeg.
#   bench/streams.sh [--seconds S] [--warmup S] [--counts 1,4,16] [--size WxH]
set -eu
bench_targets=streams_bench
. "$(dirname "$0")/build.sh"
# Session warnings (none expected) stay out of the table.
TARVO_LOG=${TARVO_LOG:-tarvo=error} exec "$build/bench/streams_bench" "$@"
