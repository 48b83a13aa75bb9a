#!/usr/bin/env bash
# What the check of the build costs: `dravik-cli build` of the 512 MiB glossary on the Bible road
# and one text road, by each of the given command-line tools, beside `cat SRC > DST` in the same
# run. Give each tool as LABEL=PATH, for instance the tool of an older commit, the tool of this
# tree, and one built with the check taken out, to compare:
#
#   bench/check-cost.sh before=/tmp/old/dravik-cli after=build-large/dravik-cli \
#       none=/tmp/nocheck/dravik-cli
#
# Environment: BYTES (default 536870912), ROADS (default "bible csv"), JOBS (default "0 1"),
#              RUNS (default 3; the median wall time and the largest peak memory are printed),
#              LARGE_BUILD (default build-large beside src/, for the glossary generator).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${LARGE_BUILD:-$here/build-large}"
bytes="${BYTES:-536870912}"
roads="${ROADS:-bible csv}"
jobs_list="${JOBS:-0 1}"
runs="${RUNS:-3}"
data="$build/bench-data"
mkdir -p "$data"
source="$data/glossary-$bytes.htm"
if [ ! -f "$source" ]; then
  cmake --build "$build" --target dravik-make-glossary >/dev/null
  "$build/bench/dravik-make-glossary" "$source" "$bytes"
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs "$@" $runs times after `prepare` (not timed); sets wall (median, s) and rss (largest, KB).
prepare() { :; }
measure() {
  local walls=() kb
  rss=0
  for ((run = 1; run <= runs; run++)); do
    prepare
    local t0 t1
    t0=$(date +%s%N)
    /usr/bin/time -v -o "$work/time" "$@" >"$work/out" 2>"$work/err"
    t1=$(date +%s%N)
    kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
    if [ "$kb" -gt "$rss" ]; then rss=$kb; fi
    walls+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')")
  done
  wall=$(printf '%s\n' "${walls[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
}

echo "== $(stat -c %s "$source") bytes, $runs runs each; load: $(uptime | sed 's/.*load average: //')"
printf '%-22s %8s %8s %9s\n' build "wall s" "x cat" "peak MB"
prepare() { rm -f "$work/copy"; }
measure sh -c 'cat "$1" > "$2"' cat "$source" "$work/copy"
cat_wall=$wall
printf '%-22s %8.2f %8.2f %9.1f\n' "cat SRC > DST" "$wall" 1 "$(echo "$rss * 1024 / 1000000" | bc -l)"
rm -f "$work/copy"
for road in $roads; do
  for jobs in $jobs_list; do
    for tool in "$@"; do
      label="${tool%%=*}"
      cli="${tool#*=}"
      prepare() { rm -rf "$work/b"; mkdir "$work/b"; cp "$source" "$work/b/glossary.htm"; }
      measure "$cli" build "$work/b/glossary.htm" --name "Словарь" --start "<p><b>" --end "</b>" \
        --type "$road" --jobs "$jobs"
      printf '%-22s %8.2f %8.2f %9.1f\n' "$road -j$jobs $label" "$wall" \
        "$(echo "$wall / $cat_wall" | bc -l)" "$(echo "$rss * 1024 / 1000000" | bc -l)"
      grep -h '^Стат' "$work/out" | sed 's/^/                       /'
    done
  done
done
echo "(-j0: one worker per processor; x cat: wall time over that of cat SRC > DST in this run)"
