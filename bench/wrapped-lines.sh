#!/usr/bin/env bash
# A plain-text source wrapped at 72 columns behind 3 blanks (articles "*word N:" of paragraphs,
# as the Jargon File is laid out), of 16 to 64 MB, built as the Unicode CSV with its wrapped
# lines joined (the default) and with --keep-lines, each beside `cat SRC > DST` of the same file
# in the same run: wall time (median) and its ratio to the copy's. Joining that is linear in the
# source shows as a steady "x cat" from row to row, and "join/keep" near 1. Not run by CI.
#
#   bench/wrapped-lines.sh [MB...]        (default: 16 32 64)
#
# Environment: BENCH_BUILD  build folder (default build-bench beside src/)
#              RUNS         runs of each measurement (default 3)
#              BENCH_JOBS   build jobs for the program (default 4)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BENCH_BUILD:-$here/build-bench}"
data="$build/bench-data"
runs="${RUNS:-3}"
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(16 32 64)

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIK_BUILD_TESTS=OFF \
    -DDRAVIK_BUILD_GUI=OFF >/dev/null
fi
cmake --build "$build" -j"${BENCH_JOBS:-4}" --target dravik-cli >/dev/null
cli="$build/dravik-cli"
mkdir -p "$data"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

source_of() {  # mb -> path
  local path="$data/wrapped-$1.txt"
  [ -f "$path" ] || python3 - "$path" "$(($1 * 1000000))" <<'EOF'
import sys, textwrap
path, size = sys.argv[1], int(sys.argv[2])
words = ("the quick brown fox jumps over the lazy dog while a slow grey cat watches it from "
         "the warm sill of an old window съешь же ещё этих мягких французских булок да выпей "
         "чаю").split()
out, n, k = [], 0, 0
while n < size:
    para = " ".join(words[(k * 7 + i) % len(words)] for i in range(40 + k % 60)) + "."
    lines = textwrap.wrap(para, 72, initial_indent="   ", subsequent_indent="   ")
    block = f"   *word {k}:\r\n\r\n" + "\r\n".join(lines) + "\r\n\r\n   - a list item\r\n\r\n"
    out.append(block)
    n += len(block.encode("cp1251"))
    k += 1
open(path, "wb").write("".join(out).encode("cp1251"))
EOF
  echo "$path"
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

wall() {  # command... -> median seconds over $runs runs
  for ((run = 1; run <= runs; run++)); do
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s%N)
    echo "scale=4; ($t1 - $t0) / 1000000000" | bc
  done | median
}

printf '| MB | cat s | join s | x cat | keep s | x cat | join/keep |\n| ---: | ---: | ---: | ---: | ---: | ---: | ---: |\n'
for mb in "${sizes[@]}"; do
  src="$(source_of "$mb")"
  cp "$src" "$work/s.txt"
  copy=$(wall sh -c "cat '$src' > '$work/copy.txt'")
  join=$(wall "$cli" build "$work/s.txt" --name W --start '*' --end ':' --type csv --unicode)
  keep=$(wall "$cli" build "$work/s.txt" --name W --start '*' --end ':' --type csv --unicode \
    --keep-lines)
  awk -v mb="$mb" -v c="$copy" -v j="$join" -v k="$keep" 'BEGIN {
    printf "| %d | %.3f | %.3f | %.1f | %.3f | %.1f | %.2f |\n", mb, c, j, j / c, k, k / c, j / k }'
done
