#!/bin/sh
# Time to the first picture: opens one stream of a real RTSP server (a key
# frame every second) again and again and prints the median and 95th
# percentile from stream::open to the first picture in the slot, with its
# parts, for 704x480 H.264 and 1920x1080 H.265.
#   bench/first_picture.sh [--opens K] [--streams 704x480/h264,1920x1080/h265]
set -eu
bench_targets=first_picture_bench
. "$(dirname "$0")/build.sh"
TARVO_LOG=${TARVO_LOG:-tarvo=error} exec "$build/bench/first_picture_bench" "$@"
