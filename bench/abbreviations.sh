#!/usr/bin/env bash
# What abbreviations cost: `dravik-cli build` of the generated glossary (its italic labels
# "(<i>уст.</i> ...)") as the Unicode DSL and as StarDict, with one worker and all, by another
# dravik-cli (BEFORE, an older commit's, which counts no labels), by this tree's (which counts
# them for the check), and by this tree's with --abbreviations (a table of every label the
# template listed, so that each is marked), each beside `cat SRC > DST` of the same file in the
# same run: wall time (median) and its ratio to the copy's. Not run by CI.
#
#   bench/abbreviations.sh [BYTES]        (default 64 MiB)
#
# Environment: BENCH_BUILD  build folder (default build-bench beside src/)
#              RUNS         runs of each measurement (default 3)
#              BEFORE       the dravik-cli to compare with, built as Release too (default: none)
#              BENCH_JOBS   build jobs for the program (default 4)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BENCH_BUILD:-$here/build-bench}"
runs="${RUNS:-3}"
bytes="${1:-67108864}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIK_BUILD_TESTS=OFF \
  -DDRAVIK_BUILD_GUI=OFF >/dev/null
cmake --build "$build" -j"${BENCH_JOBS:-4}" --target dravik-cli dravik-make-glossary >/dev/null
cli="$build/dravik-cli"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
src="$work/glossary.htm"
"$build/bench/dravik-make-glossary" "$src" "$bytes" >/dev/null
markers=(--name Глоссарий --start "<p><b>" --end "</b>")

# The table: every label of the template, its meaning its own text.
"$cli" build "$src" "${markers[@]}" --type dsl --unicode \
  --abbreviations-template "$work/labels.txt" >"$work/report.txt"
grep -v '^#' "$work/labels.txt" | tr -d '\r' |
  awk -F'\t' 'NF { print $1 "\tзначение " $1 }' >"$work/table.txt"
echo "labels: $(grep -c . "$work/table.txt"); $(grep '^Помет:' "$work/report.txt" | cut -c1-120)"

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
seconds() {  # command... -> the median wall time of `runs` runs
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc
  done | median
}

printf '%-10s %-5s %-26s %8s %8s\n' road jobs tool seconds "x cat"
for road in "dsl --unicode" stardict; do
  for jobs in 1 0; do
    copy=$(seconds sh -c "cat '$src' > '$work/copy'")
    # name|program|options after the build's own
    tools=("this tree|$cli|" "this tree, --abbreviations|$cli|--abbreviations $work/table.txt")
    if [ -n "${BEFORE:-}" ]; then tools=("before|$BEFORE|" "${tools[@]}"); fi
    for tool in "${tools[@]}"; do
      IFS='|' read -r name program options <<<"$tool"
      # shellcheck disable=SC2086
      t=$(seconds "$program" build "$src" "${markers[@]}" --type $road --jobs "$jobs" $options)
      printf '%-10s %-5s %-26s %8.2f %8.1f\n' "${road%% *}" "$jobs" "$name" "$t" \
        "$(echo "$t / $copy" | bc -l)"
    done
  done
done
