#!/usr/bin/env bash
# bench/html-text.sh [BYTES]: the HTML-to-Unicode conversion of every article of a generated
# glossary (64 MiB by default), beside `cat SRC > DST` of the same file in the same run, and
# Debian's gumbo on the same articles when libgumbo-dev is installed (its probe is compiled
# here by hand; the program does not use gumbo). Each command runs 5 times; the median wall
# time of the process is printed with its ratio to the copy's, and for the conversion also the
# median time of the conversion alone (its threads' work, without reading and writing the file).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bytes="${1:-67108864}"
build="$here/build-bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIK_BUILD_TESTS=OFF \
  -DDRAVIK_BUILD_GUI=OFF >/dev/null
cmake --build "$build" -j8 --target dravik-html-text-bench dravik-make-glossary >/dev/null
data="$build/bench-data"
mkdir -p "$data"
src="$data/glossary-$bytes.htm"
[ -f "$src" ] || "$build/bench/dravik-make-glossary" "$src" "$bytes"
cores="$(nproc)"
gumbo=""
if pkg-config --exists gumbo 2>/dev/null; then
  gumbo="$build/gumbo-probe"
  g++ -std=c++20 -O2 -I"$here/src" "$here/bench/gumbo_probe.cpp" "$here/src/text/codepage.cpp" \
    -lgumbo -pthread -o "$gumbo"
fi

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
row "HtmlToRichText, 1 thread" "$(median "$build/bench/dravik-html-text-bench" "$src" "$data/rich.out" 1)"
row "HtmlToRichText, $cores threads" "$(median "$build/bench/dravik-html-text-bench" "$src" "$data/rich.out" "$cores")"
row "HtmlToRichText alone, 1 thread" "$(inner "$build/bench/dravik-html-text-bench" "$src" "$data/rich.out" 1)"
row "HtmlToRichText alone, $cores threads" "$(inner "$build/bench/dravik-html-text-bench" "$src" "$data/rich.out" "$cores")"
if [ -n "$gumbo" ]; then
  row "gumbo, 1 thread" "$(median "$gumbo" "$src" 1)"
  row "gumbo, $cores threads" "$(median "$gumbo" "$src" "$cores")"
fi
