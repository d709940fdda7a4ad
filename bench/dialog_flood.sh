#!/bin/sh
# Discovery flood benchmark: the add camera dialog open while its scan is
# flooded with DHDiscover replies, first of N distinct devices (default
# 10,000) answering every probe within a second, then of ever new devices
# at a steady rate for S seconds. Prints per case the UI thread's time per
# frame (median, 95th percentile), the rows listed, the resident memory's
# growth and the time from an Escape key press to the dialog gone.
# The scan sends multicast and broadcast datagrams: the run gets a network
# namespace of its own with only a loopback interface (root, or user
# namespaces for anyone else), and an Xvfb inside it.
#   bench/dialog_flood.sh [--devices N] [--rate R] [--seconds S] [--limit S]
set -eu
bench_targets=dialog_flood_bench
. "$(dirname "$0")/build.sh"
export TARVO_LOG=${TARVO_LOG:-tarvo=error}
if [ "$(id -u)" -eq 0 ]; then unshare="unshare --net"; else unshare="unshare --map-root-user --net"; fi
exec $unshare sh -c '
  ip link set lo up
  ip link set lo multicast on
  ip route add 224.0.0.0/4 dev lo
  ip route add 255.255.255.255/32 dev lo
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$@"' _ "$build/bench/dialog_flood_bench" "$@"
