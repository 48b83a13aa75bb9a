#!/usr/bin/env bash
# bench/cards.sh [BYTES]: the review's cards of a generated glossary (64 MiB by default) built as
# a DSL (UTF-16LE) and as StarDict: the deck opened, the first page of 50 cards, the first search
# and a second one, beside `cat FILE > OUT` of the output's main file (the .dsl, the .dict.dz) in
# the same run. Each runs 5 times; the median is printed with its ratio to the copy's.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bytes="${1:-67108864}"
build="$here/build-bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIK_BUILD_TESTS=OFF \
  -DDRAVIK_BUILD_GUI=OFF >/dev/null
cmake --build "$build" -j8 --target dravik-card-bench dravik-make-glossary dravik-cli >/dev/null
data="$build/bench-data/cards"
mkdir -p "$data"
src="$data/glossary.htm"
[ -f "$src" ] || "$build/bench/dravik-make-glossary" "$src" "$bytes"
cli="$build/dravik-cli"
[ -f "$data/glossary.dsl" ] ||
  "$cli" build "$src" --name "Глоссарий" --start "<p><b>" --end "</b>" --unicode --type dsl \
    >/dev/null
[ -f "$data/glossary.stardict/glossary.ifo" ] ||
  "$cli" build "$src" --name "Глоссарий" --start "<p><b>" --end "</b>" --type stardict >/dev/null
bench="$build/bench/dravik-card-bench"

median() {  # command... -> median wall seconds of 5 runs
  local times=()
  for _ in 1 2 3 4 5; do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    times+=("$(echo "$t1 - $t0" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n 3p
}
inner() {  # line command... -> median of line LINE of what the command prints on stderr
  local line="$1"
  shift
  for _ in 1 2 3 4 5; do "$@" 2>&1 >/dev/null | sed -n "${line}p"; done | sort -g | sed -n 3p
}
row() {  # label seconds copy
  awk -v l="$1" -v t="$2" -v c="$3" 'BEGIN { printf "| %s | %.4f | %.2f |\n", l, t, t / c }'
}
echo "| step | median s | x cat |"
echo "| --- | ---: | ---: |"
for kind in dsl stardict; do
  if [ "$kind" = dsl ]; then
    file="$data/glossary.dsl" main="$file"
  else
    file="$data/glossary.stardict/glossary.ifo" main="$data/glossary.stardict/glossary.dict.dz"
  fi
  copy=$(median sh -c "cat '$main' > '$data/copy.out'")
  row "$kind: cat $(basename "$main") > DST" "$copy" "$copy"
  row "$kind: the deck opened" "$(inner 1 "$bench" "$file" "$kind")" "$copy"
  row "$kind: the first page of 50 cards" "$(inner 2 "$bench" "$file" "$kind")" "$copy"
  row "$kind: the first search" "$(inner 3 "$bench" "$file" "$kind")" "$copy"
  row "$kind: the next search" "$(inner 4 "$bench" "$file" "$kind")" "$copy"
  row "$kind: the whole process" "$(median "$bench" "$file" "$kind")" "$copy"
done
"$bench" "$data/glossary.dsl" dsl 2>/dev/null
