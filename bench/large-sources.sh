#!/usr/bin/env bash
# Large sources, beside a plain copy of the same file: a 512 MiB glossary through every road of
# `dravik-cli build`, and the window program (offscreen) loading a 64 MiB glossary, switching
# through every piece and back, building one road and saving. Wall time and peak memory come
# from /usr/bin/time -v. Not run by CI; it takes about ten minutes and 3 GB of disk.
#
#   bench/large-sources.sh [CLI_BYTES [WINDOW_BYTES]]   (defaults 536870912 and 67108864)
#
# Environment: LARGE_BUILD  build folder (default build-large beside src/)
#              RUNS         runs of each measurement (default 3; the median time and the
#                           largest peak memory are reported)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cli_bytes="${1:-536870912}"
win_bytes="${2:-67108864}"
build="${LARGE_BUILD:-$here/build-large}"
data="$build/bench-data"
runs="${RUNS:-3}"

if [ ! -x /usr/bin/time ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get install -y -q time
fi

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIK_BUILD_TESTS=OFF \
  -DDRAVIK_BUILD_GUI=ON >/dev/null
cmake --build "$build" --target dravik-cli dravik-make-glossary dravik-copy dravik-window-bench

mkdir -p "$data"
for bytes in "$cli_bytes" "$win_bytes"; do
  if [ ! -f "$data/glossary-$bytes.htm" ]; then
    "$build/bench/dravik-make-glossary" "$data/glossary-$bytes.htm" "$bytes"
  fi
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs "$@" $runs times under /usr/bin/time -v after `prepare` (not timed); sets wall (median, s,
# taken around the process) and rss (largest, KB). The first run's standard output is kept in $work/out.
prepare() { :; }
measure() {
  local walls=() kb
  rss=0
  for ((run = 1; run <= runs; run++)); do
    prepare
    local t0 t1
    t0=$(date +%s%N)
    /usr/bin/time -v -o "$work/time" "$@" >"$work/out.$run" 2>"$work/err.$run"
    t1=$(date +%s%N)
    kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
    if [ "$kb" -gt "$rss" ]; then rss=$kb; fi
    walls+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')")
  done
  cp "$work/out.1" "$work/out"
  wall=$(printf '%s\n' "${walls[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
}

# Two plain copies: dd through 1 MiB buffers, and the engine's copy (dravik-copy: ReadText, then
# WriteExact), which holds the file whole as the builder holds a source. Sets copy and memcopy.
copies_of() {
  local source="$1"
  prepare() { rm -f "$work/copy"; }
  measure dd if="$source" of="$work/copy" bs=1M status=none
  copy=$wall
  row "copy (dd)" "$wall" "$rss" "$size"
  measure "$build/bench/dravik-copy" "$source" "$work/copy"
  memcopy=$wall
  row "copy (engine)" "$wall" "$rss" "$size"
  rm -f "$work/copy"
  prepare() { :; }
}

header() {
  printf '%-13s %8s %8s %8s %8s %10s %8s\n' road "wall s" "MB/s" "x dd" "x engine" "peak MB" \
    "x source"
}
row() {  # label wall rss size
  awk -v l="$1" -v w="$2" -v r="$3" -v s="$4" -v c="${copy:-0}" -v m="${memcopy:-0}" 'BEGIN {
    printf "%-13s %8.2f %8.1f %8s %8s %10.1f %8.2f\n", l, w, s / 1e6 / w,
      (c > 0 ? sprintf("%.2f", w / c) : "-"), (m > 0 ? sprintf("%.2f", w / m) : "-"),
      r * 1024 / 1e6, r * 1024 / s }'
}

source="$data/glossary-$cli_bytes.htm"
size=$(stat -c %s "$source")
echo "== dravik-cli build, $size bytes ($runs runs each)"
header
copy=0 memcopy=0
copies_of "$source"
for road in bible table csv dsl; do
  prepare() { rm -rf "$work/$road"; mkdir "$work/$road"; cp "$source" "$work/$road/glossary.htm"; }
  measure "$build/dravik-cli" build "$work/$road/glossary.htm" --name "Словарь" --start "<p><b>" \
    --end "</b>" --type "$road"
  row "$road" "$wall" "$rss" "$size"
  articles=$(awk '/^Статей:/ { print $2 }' "$work/out")
  echo "             articles: $articles"
  rm -rf "$work/$road"
done
prepare() { :; }

source="$data/glossary-$win_bytes.htm"
size=$(stat -c %s "$source")
echo
echo "== the window, offscreen, $size bytes ($runs runs each; times of the first run's steps)"
header
copy=0 memcopy=0
copies_of "$source"
for road in bible table csv dsl; do
  QT_QPA_PLATFORM=offscreen measure "$build/bench/dravik-window-bench" "$source" "$road"
  row "$road" "$wall" "$rss" "$size"
  grep -v '^\s*\[message\]' "$work/out" | sed 's/^/             /'
done
echo "(wall: the whole process, median; MB = 10^6 bytes; peak: the largest \"Maximum resident"
echo " set size\" of /usr/bin/time -v; x dd, x engine: wall time over that of each copy of the file)"
