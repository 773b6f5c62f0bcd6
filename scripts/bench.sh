#!/usr/bin/env bash
# Runs every benchmark program and prints its figures.
set -euo pipefail
BUILD=${1:-build}
export QT_QPA_PLATFORM=offscreen
for b in "$BUILD"/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
done
