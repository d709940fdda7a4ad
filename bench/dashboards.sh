#!/usr/bin/env bash
# Dashboards benchmark: the program on config.json files of many dashboards
# (one process per layout and camera kind), 16 cameras that answer
# snapshots or that cannot be reached. Prints per case the start to the
# first frame, the dashboards page shown again after "Eventos", Ctrl+\ to
# its frame, peak memory and CPU at rest. Goals for 30x144, 100x144 and
# 1000x16: page again within 300 ms, a key within 100 ms, peak memory under
# 400 MiB, CPU at rest under 5 % with the cameras unreachable. Runs with its
# own session bus and Secret Service, under Xvfb when there is no display.
#   bench/dashboards.sh [--layouts 1x4,20x16,100x16,30x144,100x144,1000x16]
#                       [--cameras reachable,unreachable] [options of dashboards_bench]
set -euo pipefail
layouts=1x4,20x16,100x16,30x144,100x144,1000x16
kinds=reachable,unreachable
rest=()
while [ $# -gt 0 ]; do
    case $1 in
    --layouts) layouts=$2; shift 2 ;;
    --cameras) kinds=$2; shift 2 ;;
    *) rest+=("$1"); shift ;;
    esac
done
bench_targets="dashboards_bench device_peer"
. "$(dirname "$0")/build.sh"
export TARVO_LOG=${TARVO_LOG:-tarvo=error}
echo "Dashboards benchmark, load $(cut -d' ' -f1-3 /proc/loadavg)"
for layout in ${layouts//,/ }; do
    for kind in ${kinds//,/ }; do
        ( on_display_with_vault "$build/bench/dashboards_bench" --layout "$layout" --cameras "$kind" \
            ${rest[@]+"${rest[@]}"} ) || echo "$layout $kind: failed ($?)"
    done
done
