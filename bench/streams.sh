#!/bin/sh
# Live streams benchmark: N = 1 and 16 sessions of one RTSP server, for
# 704x480 H.264, 1920x1080 H.264 and 1920x1080 H.265, through Tarvo's
# session task (as shipped and with the decoder's former cores + 1 slice
# threads), through ffmpeg and through GStreamer (rtspsrc ! decodebin !
# fakesink), each round running every tool in turn; prints per kind, N and
# tool the median CPU per picture, threads and memory per stream, Tarvo's
# arrival-to-slot time and the CPU ratios of Tarvo to the others.
#   bench/streams.sh [--seconds S] [--warmup S] [--rounds R] [--counts 1,16]
#                    [--streams 704x480/h264,...] [--tools tarvo,former,ffmpeg,gst,tarvo:N]
set -eu
bench_targets=streams_bench
. "$(dirname "$0")/build.sh"
# Session warnings (none expected) stay out of the table.
TARVO_LOG=${TARVO_LOG:-tarvo=error} exec "$build/bench/streams_bench" "$@"
