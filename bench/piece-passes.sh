#!/usr/bin/env bash
# bench/piece-passes.sh [BYTES]: the text roads' work on every piece of the generated glossary
# (64 MiB by default), one worker, without load and save: the plain sequence of whole-text
# replacements against the fused scans (src/builder/piece_passes.*), beside `cat SRC > DST` of
# the same file in the same run. Each measurement runs RUNS times (default 5); medians, and the
# ratio to the copy's median wall time. The bytes of both forms are compared once.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bytes="${1:-67108864}"
build="${BENCH_BUILD:-$here/build-bench}"
runs="${RUNS:-5}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIK_BUILD_TESTS=OFF \
  -DDRAVIK_BUILD_GUI=OFF >/dev/null
cmake --build "$build" -j4 --target dravik-piece-passes-bench dravik-make-glossary >/dev/null
data="$build/bench-data"
mkdir -p "$data"
src="$data/glossary-$bytes.htm"
[ -f "$src" ] || "$build/bench/dravik-make-glossary" "$src" "$bytes"
bench="$build/bench/dravik-piece-passes-bench"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
copy=$(for ((r = 1; r <= runs; r++)); do
  t0=$(date +%s%N)
  cat "$src" >"$work/copy"
  t1=$(date +%s%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", (b - a) / 1e9 }'
  rm -f "$work/copy"
done | median)
echo "== $(stat -c %s "$src") bytes, $runs runs each, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %10s %8s %10s %8s %8s\n' road "plain s" "x cat" "fused s" "x cat" "speedup"
printf '%-8s %10.4f\n' cat "$copy"
for road in table csv dsl; do
  a=$("$bench" "$src" "$road" plain 2>/dev/null)
  b=$("$bench" "$src" "$road" fused 2>/dev/null)
  [ "$a" = "$b" ] || { echo "$road: the forms differ in length" >&2; exit 1; }
  plain=$(for ((r = 1; r <= runs; r++)); do "$bench" "$src" "$road" plain 2>&1 >/dev/null; done | median)
  fused=$(for ((r = 1; r <= runs; r++)); do "$bench" "$src" "$road" fused 2>&1 >/dev/null; done | median)
  awk -v r="$road" -v p="$plain" -v f="$fused" -v c="$copy" 'BEGIN {
    printf "%-8s %10.4f %8.2f %10.4f %8.2f %8.2f\n", r, p, p / c, f, f / c, p / f }'
done
