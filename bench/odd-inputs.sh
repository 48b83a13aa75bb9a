#!/usr/bin/env bash
# Two inputs that once cost far more than their size, each beside a plain copy of the same file
# (`cat SRC > DST`) in the same run, under /usr/bin/time -v:
#
# - a large RTF document merged by `dravik-cli merge`: its peak memory over the file's size, in
#   both shapes dravik-make-rtf writes (Cyrillic as \'hh escapes, and as bytes, which puts the
#   most text into the size);
# - the worst case of the case-insensitive search: a start marker of 99,999 "a" and one "b" on
#   1 MB of "a" (and the "b" of its one article at the end), through the table road of
#   `dravik-cli build`.
#
#   bench/odd-inputs.sh [RTF_BYTES]     (default 90000000)
#
# Environment: ODD_BUILD  build folder (default build-bench beside src/, as run-bench.sh)
#              RUNS       runs of each measurement (default 3: median time, largest peak memory)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
rtf_bytes="${1:-90000000}"
build="${ODD_BUILD:-$here/build-bench}"
runs="${RUNS:-3}"

if [ ! -x /usr/bin/time ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get install -y -q time
fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIK_BUILD_TESTS=OFF \
  -DDRAVIK_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --target dravik-cli dravik-make-rtf >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs "$@" $runs times after `prepare` (not timed); sets wall (median, s) and rss (largest, KB).
prepare() { :; }
measure() {
  local walls=() kb t0 t1
  rss=0
  for ((run = 1; run <= runs; run++)); do
    prepare
    t0=$(date +%s%N)
    /usr/bin/time -v -o "$work/time" "$@" >"$work/out" 2>"$work/err" || {
      cat "$work/err" >&2
      exit 1
    }
    t1=$(date +%s%N)
    kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
    if [ "$kb" -gt "$rss" ]; then rss=$kb; fi
    walls+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')")
  done
  wall=$(printf '%s\n' "${walls[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
}

printf '%-28s %10s %8s %10s %10s\n' case "wall s" "x cat" "peak MB" "x file"
row() {  # label wall rss size catwall
  awk -v l="$1" -v w="$2" -v r="$3" -v s="$4" -v c="$5" 'BEGIN {
    printf "%-28s %10.3f %8.1f %10.1f %10.2f\n", l, w, w / c, r * 1024 / 1e6, r * 1024 / s }'
}

for shape in escaped raw; do
  mkdir -p "$work/$shape"
  "$build/bench/dravik-make-rtf" "$work/$shape/big.rtf" "$rtf_bytes" "$shape" >/dev/null
  size=$(stat -c %s "$work/$shape/big.rtf")
  prepare() { rm -f "$work/copy"; }
  measure sh -c 'cat "$1" > "$2"' cat "$work/$shape/big.rtf" "$work/copy"
  cat_wall=$wall
  row "cat, RTF $shape" "$wall" "$rss" "$size" "$cat_wall"
  prepare() { rm -f "$work/$shape/o.htm"; }
  measure "$build/dravik-cli" merge "$work/$shape" --name o --title T
  row "merge, RTF $shape" "$wall" "$rss" "$size" "$cat_wall"
  rm -rf "$work/$shape" "$work/copy"
done

# The search's worst case. The table build writes its output over the source (a .txt): each
# run starts from a fresh copy, outside the timing. The marker's one article stands at the very
# end, found after the whole search: a build that finds none writes nothing and fails.
{
  head -c 1000000 /dev/zero | tr '\0' a
  printf 'b</b> x'
} >"$work/a.src"
size=$(stat -c %s "$work/a.src")
marker="$(head -c 99999 /dev/zero | tr '\0' a)b"
prepare() { rm -f "$work/copy"; }
measure sh -c 'cat "$1" > "$2"' cat "$work/a.src" "$work/copy"
cat_wall=$wall
row "cat, 1 MB of a" "$wall" "$rss" "$size" "$cat_wall"
mkdir -p "$work/s"
prepare() { rm -f "$work/s/"*; cp "$work/a.src" "$work/s/a.txt"; }
measure "$build/dravik-cli" build "$work/s/a.txt" --name N --start "$marker" --end '</b>' \
  --type table
row "table build, a^99999 b" "$wall" "$rss" "$size" "$cat_wall"
