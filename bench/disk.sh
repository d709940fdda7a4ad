#!/bin/sh
# Disk benchmark: one camera (the compiled device peer) sending a distinct
# event every 50 ms and answering each snapshot with 2 MiB, against a data
# folder on a 600 MiB file system of its own (a tmpfs in a private mount
# namespace: run as root). Prints the free space second by second, what was
# stored, the least free space and whether config.json could still be saved.
#   bench/disk.sh [--seconds 40] [--rate 20] [--snapshot-mib 2] [--size-mib 600]
set -eu
bench_targets=disk_bench
. "$(dirname "$0")/build.sh"
export TARVO_LOG=${TARVO_LOG:-tarvo=warn}
exec "$build/bench/disk_bench" "$@"
