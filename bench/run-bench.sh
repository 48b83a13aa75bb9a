#!/usr/bin/env bash
# Builds the benchmarks (Release), generates a large glossary, runs dravik-bench on it, then
# runs every road of `dravik-cli build` on the same file under /usr/bin/time -v for its peak
# memory, and prints one table per part.
#
#   bench/run-bench.sh [BYTES]        (default 67108864 = 64 MiB)
#
# Environment: BENCH_ARGS   flags for dravik-bench (default: 3 repetitions, medians reported;
#                           e.g. BENCH_ARGS=--benchmark_filter=Build for the roads alone)
#              BENCH_BUILD  build folder (default build-bench beside src/)
#              CLI_RUNS     runs of each command-line build (default 3; median time, largest
#                           peak memory)
# Everything it writes stays under the build folder and a temporary folder it removes.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bytes="${1:-67108864}"
build="${BENCH_BUILD:-$here/build-bench}"
data="$build/bench-data"

if [ ! -x /usr/bin/time ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get install -y -q time
fi

# The tests and the window program are not needed here.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIK_BUILD_TESTS=OFF \
  -DDRAVIK_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --target dravik-cli dravik-bench dravik-make-glossary

mkdir -p "$data"
source="$data/glossary-$bytes.htm"
if [ ! -f "$source" ]; then
  "$build/bench/dravik-make-glossary" "$source" "$bytes"
fi
size=$(stat -c %s "$source")

echo "== dravik-bench"
# shellcheck disable=SC2086
"$build/bench/dravik-bench" --glossary="$source" \
  --benchmark_out="$data/bench.json" --benchmark_out_format=json \
  ${BENCH_ARGS:---benchmark_repetitions=3 --benchmark_report_aggregates_only=true} |
  tee "$data/bench.txt"

# The plain copy's rate from the run above, for the ratio of the whole command-line builds.
copy_rate=$(awk '$1 == "Copy/source" { print $2 }' "$data/bench.txt")

echo
echo "== dravik-cli build on $size bytes (LoadSource + StartBuild + SaveAndExit, whole process)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf '%-6s %9s %9s %10s %12s %11s  %s\n' road "wall s" "MB/s" "ratio" "peak RSS MB" "RSS/source" "goal (<= 3x source)"
runs="${CLI_RUNS:-3}"
for road in bible table csv dsl; do
  walls=()
  rss_kb=0
  for ((run = 1; run <= runs; run++)); do
    rm -rf "$work/$road"
    mkdir "$work/$road"
    cp "$source" "$work/$road/glossary.htm"
    sync "$work/$road/glossary.htm"
    /usr/bin/time -v -o "$work/$road.time" "$build/dravik-cli" build "$work/$road/glossary.htm" \
      --name "Словарь" --start "<p><b>" --end "</b>" --type "$road" >"$work/$road.report"
    kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/$road.time")
    if [ "$kb" -gt "$rss_kb" ]; then rss_kb=$kb; fi
    walls+=("$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$work/$road.time" |
      awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')")
  done
  wall=$(printf '%s\n' "${walls[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  awk -v road="$road" -v wall="$wall" -v rss="$rss_kb" -v size="$size" -v copy="${copy_rate:-0}" '
    BEGIN {
      rate = size / 1e6 / wall
      ratio = copy > 0 ? sprintf("%.2f", copy / rate) : "-"
      peak = rss * 1024 / 1e6
      rel = rss * 1024 / size
      printf "%-6s %9.2f %9.1f %10s %12.1f %11.2f  %s\n", road, wall, rate, ratio, peak, rel,
        rel <= 3 ? "met" : "NOT met"
    }'
  rm -rf "$work/$road"
done
echo "(median of $runs runs; ratio: against Copy/source of the benchmark run; MB = 10^6 bytes;"
echo " peak RSS: the largest \"Maximum resident set size\" of /usr/bin/time -v)"
