#!/usr/bin/env bash
# bench/mdict.sh [BYTES]: every article of a generated glossary (64 MiB by default) made into an
# MDict dictionary by `dravik-cli build --type mdict` (the load, the whole Unicode road and the
# writer) with one worker and with all cores, beside `cat SRC > DST` of the same file in the same
# run. Each command runs 5 times; the median wall time is printed with its ratio to the copy's,
# and the largest resident memory of the runs beside the source's size. `dravik-cli build --type
# stardict` of the same source runs in the same way, for the comparison with the other
# dictionary of the Unicode road.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bytes="${1:-67108864}"
build="$here/build-bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIK_BUILD_TESTS=OFF \
  -DDRAVIK_BUILD_GUI=OFF >/dev/null
cmake --build "$build" -j8 --target dravik-make-glossary dravik-cli >/dev/null
data="$build/bench-data"
mkdir -p "$data"
src="$data/glossary-$bytes.htm"
[ -f "$src" ] || "$build/bench/dravik-make-glossary" "$src" "$bytes"
cli="$build/dravik-cli"

median() {  # command... -> median wall seconds of 5 runs; the largest resident KiB in $data/peak
  local times=()
  for _ in 1 2 3 4 5; do
    local t0 t1 kib
    t0=$(date +%s.%N)
    /usr/bin/time -f '%M' -o "$data/time.out" "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    kib=$(tail -n 1 "$data/time.out")
    [ "$kib" -gt "$(cat "$data/peak")" ] && echo "$kib" >"$data/peak"
    times+=("$(echo "$t1 - $t0" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n 3p
}

echo 0 >"$data/peak"
copy=$(median sh -c "cat '$src' > '$data/copy.out'")
row() {  # label seconds
  local peak
  peak=$(cat "$data/peak")
  awk -v l="$1" -v t="$2" -v c="$copy" -v b="$bytes" -v m="$peak" \
    'BEGIN { printf "| %s | %.3f | %.0f | %.2f | %.0f | %.2f |\n", l, t, b / t / 1e6, t / c,
             m / 1024, m * 1024 / b }'
}
echo "| command | median s | MB/s | x cat | peak MiB | peak / source |"
echo "| --- | ---: | ---: | ---: | ---: | ---: |"
row "cat SRC > DST" "$copy"
mdict=("$cli" build "$src" --name "Глоссарий" --start "<p><b>" --end "</b>" --type mdict)
for jobs in 1 0; do
  echo 0 >"$data/peak"
  t=$(median "${mdict[@]}" --jobs "$jobs")
  row "dravik-cli build --type mdict --jobs $jobs" "$t"
done
echo 0 >"$data/peak"
t=$(median "${mdict[@]}" --jobs 0 --alternates --merge-duplicates)
row "dravik-cli build --type mdict --alternates --merge-duplicates" "$t"
echo 0 >"$data/peak"
t=$(median "$cli" build "$src" --name "Глоссарий" --start "<p><b>" --end "</b>" --type stardict)
row "dravik-cli build --type stardict (the same road, for comparison)" "$t"
ls -l "${src%.htm}.mdx"
