#!/bin/sh
# Thumbnail benchmark against the compiled device peer. Pictures: the
# dashboards page with N tiles (default 16) whose cameras send W x H JPEG
# snapshots (default 5600x5600); prints the page's resident memory before
# any thumbnail, and for two visits the memory above it (goal: under 100 MB)
# and the CPU each visit took. Refresh: C cameras of one recorder (default
# 256) answering after A ms (default 200); prints the snapshot requests at
# once (goal: at most 8), the peak open descriptors and the time, and the
# requests two visits in a row send. Memory: the C cameras on dashboards
# of the window, each snapshot padded to M MiB (default 15); prints the
# peak memory of a visit above the page without thumbnails (goal: under
# 400 MB). Huge: N cameras whose snapshot is a DC-only progressive JPEG of
# 46000x46000 (about 6 MB), on the dashboards page and as events on the
# events page; prints each page's peak memory above the empty page (goal:
# under 500 MB). Slow pictures, parts bomb, progressive, cmyk and scans200:
# N cameras and an event of each whose picture is a grey 5904x5904 JPEG of
# 2,000 scans, a progressive colour or CMYK one of 5900x5900, or a colour
# one of 200 scans; on the dashboards page and then the events page, keys
# answered while the pictures are decoded (goal: each within 100 ms) and
# the peak memory (goal: under 600 MiB), then the time Ctrl+Q takes (goal:
# within 5 s). Runs under Xvfb when there is no display.
#   bench/thumbs.sh [--tiles N] [--picture WxH] [--cameras C] [--answer-ms A] [--snapshot-mib M] [--huge WxH]
#                   [--keys-s K] [--parts pictures,refresh,memory,huge,bomb,progressive,cmyk,scans200]
set -eu
bench_targets=thumbs_bench
. "$(dirname "$0")/build.sh"
export TARVO_LOG=${TARVO_LOG:-tarvo=error}
on_display "$build/bench/thumbs_bench" "$@"
