#!/bin/sh
# Full-disk save benchmark: a configuration that reading cuts, saved first
# while the data folder's file system is full, then after a restart, then
# once there is room again; prints config.json, the cameras a start reads and
# every copy beside it after each step. The data folder lies on a small tmpfs
# in a private mount namespace: run as root.
#   bench/save_full.sh [--size-mib 8]
set -eu
bench_targets=save_full_bench
. "$(dirname "$0")/build.sh"
export TARVO_LOG=${TARVO_LOG:-tarvo=error}
exec "$build/bench/save_full_bench" "$@"
