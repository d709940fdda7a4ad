#!/usr/bin/env bash
# Cameras benchmark: the program on config.json files of many cameras (one
# process per count), all on one recorder whose RTSP port never answers.
# Prints per count the start to the first frame, the vault read, the cards
# made and RTSP connections open, Ctrl+\ to its frame, the list's end to its
# frame, peak memory and the time to quit. Goals: 2,000 cameras first frame
# within 3 s, under 400 MiB, a key within 100 ms, RTSP connections only for
# the cards in view; 10,000 cameras first frame within 5 s, under 600 MiB.
# Runs with its own session bus and Secret Service, under Xvfb when there is
# no display.
#   bench/cameras.sh [--cameras 2000,10000] [options of cameras_bench]
set -euo pipefail
counts=2000,10000
rest=()
while [ $# -gt 0 ]; do
    case $1 in
    --cameras) counts=$2; shift 2 ;;
    *) rest+=("$1"); shift ;;
    esac
done
bench_targets=cameras_bench
. "$(dirname "$0")/build.sh"
export TARVO_LOG=${TARVO_LOG:-tarvo=error}
echo "Cameras benchmark, load $(cut -d' ' -f1-3 /proc/loadavg)"
for n in ${counts//,/ }; do
    ( on_display_with_vault "$build/bench/cameras_bench" --cameras "$n" ${rest[@]+"${rest[@]}"} ) ||
        echo "$n cameras: failed ($?)"
done
