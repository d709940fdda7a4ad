#!/bin/sh
# Disk benchmark with thumbnails: C cameras (default 20) of the compiled
# device peer answering every snapshot with 15 MiB, sending events, their
# thumbnails asked on every visit of the dashboards page, against a data
# folder on a 300 MiB file system of its own (a tmpfs in a private mount
# namespace: run as root), while the user's settings are saved every
# second. Prints the free space second by second, the least free space
# against the reserve, the saves that reached config.json and the files
# left behind.
#   bench/disk_thumbs.sh [--cameras 20] [--snapshot-mib 15] [--size-mib 300] [--seconds 40] [--rate 0.5] [--visit 5]
set -eu
bench_targets=disk_thumbs_bench
. "$(dirname "$0")/build.sh"
export TARVO_LOG=${TARVO_LOG:-tarvo=warn}
exec "$build/bench/disk_thumbs_bench" "$@"
