#!/usr/bin/env bash
# bench/stardict.sh [BYTES]: every article of a generated glossary (64 MiB by default) made into
# a StarDict dictionary, with and without dictzip, by the writer's driver and by
# `dravik-cli build --type stardict` (the load and the whole road), beside `cat SRC > DST` of the
# same file in the same run. Each command runs 5 times; the median wall time of the process is printed with
# its ratio to the copy's, and also the median time of the writer alone (without reading the
# source and converting its articles).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bytes="${1:-67108864}"
build="$here/build-bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIK_BUILD_TESTS=OFF \
  -DDRAVIK_BUILD_GUI=OFF >/dev/null
cmake --build "$build" -j8 --target dravik-stardict-bench dravik-make-glossary \
  dravik-cli >/dev/null
data="$build/bench-data"
mkdir -p "$data"
src="$data/glossary-$bytes.htm"
[ -f "$src" ] || "$build/bench/dravik-make-glossary" "$src" "$bytes"
bench="$build/bench/dravik-stardict-bench"
out="$data/glossary.stardict"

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

inner() {  # command... -> median of the seconds the command prints on stderr, 5 runs
  for _ in 1 2 3 4 5; do "$@" 2>&1 >/dev/null; done | sort -g | sed -n 3p
}

copy=$(median sh -c "cat '$src' > '$data/copy.out'")
row() {  # label seconds
  awk -v l="$1" -v t="$2" -v c="$copy" -v b="$bytes" \
    'BEGIN { printf "| %s | %.3f | %.0f | %.2f |\n", l, t, b / t / 1e6, t / c }'
}
echo "| command | median s | MB/s | x cat |"
echo "| --- | ---: | ---: | ---: |"
row "cat SRC > DST" "$copy"
row "source to .dict.dz" "$(median "$bench" "$src" "$out")"
row "source to .dict" "$(median "$bench" "$src" "$out" --no-dictzip)"
cli="$build/dravik-cli"
build_cli() {  # options... : the glossary through dravik-cli, its folder beside it
  "$cli" build "$src" --name "Глоссарий" --start "<p><b>" --end "</b>" --type stardict "$@"
}
row "dravik-cli build --type stardict" "$(median build_cli)"
row "dravik-cli build --type stardict --no-dictzip" "$(median build_cli --no-dictzip)"
row "writer alone, .dict.dz" "$(inner "$bench" "$src" "$out")"
row "writer alone, .dict" "$(inner "$bench" "$src" "$out" --no-dictzip)"
row "writer alone, .dict.dz and alternates" "$(inner "$bench" "$src" "$out" --alternates)"
ls -l "$out"
