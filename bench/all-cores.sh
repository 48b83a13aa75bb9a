#!/usr/bin/env bash
# Every road of `dravik-cli build` on the generated glossary (64 MiB by default), whole process,
# each beside `cat SRC > DST` of the same file in the same run, with one worker and with all
# cores (`--jobs`, when the program has it). Wall time (median) and peak memory (the largest
# "Maximum resident set size" of /usr/bin/time -v). Not run by CI.
#
#   bench/all-cores.sh [BYTES]
#
# Environment: BENCH_BUILD  build folder (default build-bench beside src/)
#              RUNS         runs of each measurement (default 5)
#              JOBS         the worker counts to try (default "1 $(nproc)")
#              ROADS        the roads, as --type and its options, one per line (default: all)
#              BENCH_JOBS   build jobs for the program (default 4)
#              SOURCE       a source file to use instead of the generated glossary (its articles
#                           start with "<p><b>", its headings end with "</b>"; BYTES not read)
#              START        the start marker (default "<p><b>"); one the source does not hold
#                           leaves the load, the scan and the writes (no article is found)
#              CLI          another build of dravik-cli to measure (this tree's is still built,
#                           for the glossary's generator)
#
# Where the program flushes a write to disk (the Bible-program road's .htm over the source),
# the yardstick flushes too: "x sync" is the time over that of `cat SRC > DST && sync DST`.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bytes="${1:-67108864}"
build="${BENCH_BUILD:-$here/build-bench}"
data="$build/bench-data"
runs="${RUNS:-5}"
jobs_list="${JOBS:-1 $(nproc)}"

if [ ! -x /usr/bin/time ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get install -y -q time
fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIK_BUILD_TESTS=OFF \
  -DDRAVIK_BUILD_GUI=OFF >/dev/null
cmake --build "$build" -j"${BENCH_JOBS:-4}" --target dravik-cli dravik-make-glossary >/dev/null
cli="${CLI:-$build/dravik-cli}"
mkdir -p "$data"
source="$data/glossary-$bytes.htm"
if [ -n "${SOURCE:-}" ]; then
  source="$SOURCE"
else
  [ -f "$source" ] || "$build/bench/dravik-make-glossary" "$source" "$bytes"
fi
size=$(stat -c %s "$source")
has_jobs=0
if "$cli" build --help | grep -q -- --jobs; then has_jobs=1; fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs "$@" $runs times under /usr/bin/time -v, each after `prepare` (not timed); sets wall
# (median, s, around the process) and rss (largest, KB).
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
    walls+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')")
  done
  wall=$(printf '%s\n' "${walls[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
}
row() {  # label
  awk -v l="$1" -v w="$wall" -v r="$rss" -v s="$size" -v c="$copy" -v y="$synced" 'BEGIN {
    printf "%-26s %8.3f %8.1f %8.2f %8.2f %9.1f %8.2f\n", l, w, s / 1e6 / w, w / c, w / y,
      r * 1024 / 1e6, r * 1024 / s }'
}

echo "== $size bytes, $(nproc) processors, $runs runs each (median wall, largest peak)"
echo "== $(uptime)"
printf '%-26s %8s %8s %8s %8s %9s %8s\n' command "wall s" "MB/s" "x cat" "x sync" "peak MB" \
  "x source"
prepare() { rm -f "$work/copy"; }
copy=1 synced=1
measure bash -c 'cat "$0" > "$1" && sync "$1"' "$source" "$work/copy"
synced=$wall
measure bash -c 'cat "$0" > "$1"' "$source" "$work/copy"
copy=$wall
row "cat SRC > DST"
wall=$synced
row "cat SRC > DST && sync DST"
rm -f "$work/copy"

# road: the --type and the further options of one road.
roads=("bible" "table" "csv" "dsl" "table --unicode" "csv --unicode" "dsl --unicode"
  "stardict")
if [ -n "${ROADS:-}" ]; then mapfile -t roads <<<"$ROADS"; fi
for jobs in $jobs_list; do
  jobs_opt=()
  if [ "$has_jobs" = 1 ]; then jobs_opt=(--jobs "$jobs"); elif [ "$jobs" != 1 ]; then continue; fi
  for road in "${roads[@]}"; do
    # shellcheck disable=SC2206
    words=($road)
    # The fresh copy is flushed before the run, so that its writeback (a second source's worth
    # of dirty pages, which throttles the writes of a large source's build) is not timed.
    prepare() {
      rm -rf "$work/b"
      mkdir "$work/b"
      cp "$source" "$work/b/glossary.htm"
      sync "$work/b/glossary.htm"
    }
    measure "$cli" build "$work/b/glossary.htm" --name "Глоссарий" --start "${START:-<p><b>}" \
      --end "</b>" --type "${words[@]}" "${jobs_opt[@]}"
    row "$road, jobs $jobs"
  done
  # The plain copy again, so that a drift of the machine during the run shows.
  prepare() { rm -f "$work/copy"; }
  measure bash -c 'cat "$0" > "$1"' "$source" "$work/copy"
  row "cat SRC > DST (again)"
done
rm -rf "$work/b"
echo "(MB = 10^6 bytes; x cat, x sync: wall over that of the first cat, and of cat and sync;"
echo " x source: peak over the file size)"
