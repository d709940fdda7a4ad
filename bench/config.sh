#!/usr/bin/env bash
# Configuration benchmark: a config.json whose dashboard holds 10,000 tiles
# (and, with --name-bytes, whose camera has a name that long);
# prints the time and peak memory of reading it, of the start to the
# window's first frame and of opening that dashboard. Runs with its own
# session bus and Secret Service (the start reads the vault), under Xvfb
# when there is no display.
#   bench/config.sh [--tiles 10000] [--name-bytes B] [--limit-s 300]
set -euo pipefail
bench_targets=config_bench
. "$(dirname "$0")/build.sh"
export TARVO_LOG=${TARVO_LOG:-tarvo=warn}
on_display_with_vault "$build/bench/config_bench" "$@"
