#!/usr/bin/env bash
# The markers proposed from one article ("Подобрать признаки", dravik-cli suggest), measured on
# the sample and on real dictionaries made from Debian's packages:
#
#   bench/suggest.sh [FOLDER] [TRIALS]
#
# FOLDER holds the sources of bench/make-suggest-sources (made there when missing; default
# build-bench/suggest-data). For each dictionary TRIALS articles (default 20) are picked at random
# with a fixed seed and selected whole; dravik-suggest-bench tells whether the first proposal is
# the pair in the table below or finds at least as many good articles, and the median time of a
# search, which stands beside the time of `cat SRC > DST` of the same source in the same run.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
data="${1:-$here/build-bench/suggest-data}"
trials="${2:-20}"
build="$here/build-bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIK_BUILD_TESTS=OFF \
  -DDRAVIK_BUILD_GUI=OFF >/dev/null
cmake --build "$build" -j8 --target dravik-suggest-bench >/dev/null
[ -f "$data/gcide.htm" ] || "$here/bench/make-suggest-sources" "$data"

# The source, then the markers a careful user chooses for it (escapes as in dravik-cli).
table=(
  "$here/samples/glossary.htm" '<p><b>' '</b>'
  "$data/gcide.htm" '<p><b>' '</b>'
  "$data/python-glossary.htm" '<dt id="term-' '">'
  "$data/jargon.txt" '\r\n   :' ': '
  "$data/mueller7.txt" '\r\n\r\n' '\r\n   '
  "$data/freedict-eng-rus.txt" '\r\n\r\n' ' /'
)
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
for ((i = 0; i < ${#table[@]}; i += 3)); do
  src="${table[i]}"
  "$build/bench/dravik-suggest-bench" "$src" "${table[i + 1]}" "${table[i + 2]}" "$trials" 7 \
    >"$scratch/out"
  t0=$(date +%s.%N)
  for _ in 1 2 3; do cat "$src" >"$scratch/copy"; done
  t1=$(date +%s.%N)
  median=$(sed -n 's/.*median \([0-9.]*\) s$/\1/p' "$scratch/out")
  head -1 "$scratch/out"
  tail -1 "$scratch/out"
  awk -v m="$median" -v a="$t0" -v b="$t1" \
    'BEGIN { c = (b - a) / 3; printf "  cat SRC > DST %.4f s; a search %.1f times that\n", c, m / c }'
done
