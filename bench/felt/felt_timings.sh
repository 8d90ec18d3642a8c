#!/usr/bin/env bash
# Runs felt_bench on a real X server (Xvfb) for each build directory given,
# one after the other in the same run, so the builds are compared side by
# side:   bench/felt/felt_timings.sh build [other-build ...]
set -euo pipefail
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (package xvfb)" >&2; exit 1; }
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [BUILD_DIR ...]" >&2; exit 2; }
for build in "$@"; do
  echo "== $build"
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" \
    "$build/bench/felt/felt_bench" --benchmark_counters_tabular=true
done
