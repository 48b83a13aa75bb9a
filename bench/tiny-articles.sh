#!/usr/bin/env bash
# bench/tiny-articles.sh [ARTICLES...]: sources of many tiny articles ("<p><b>wN</b> t" lines,
# 2,000,000 and 20,000,000 by default) through every Unicode road of `dravik-cli build` (table,
# CSV, DSL with --unicode, StarDict, MDict, dictd), with one worker and with all cores, beside
# `cat SRC > DST` of the same file in the same run. Each row gives the wall time, its ratio to the
# copy's, the peak resident memory (/usr/bin/time -v) and its ratio to the source's size.
#
# Environment: CLI      the dravik-cli to measure (default: build-bench/dravik-cli, built Release)
#              DATA     where the sources and outputs go (default /work/tmp/tiny-articles);
#                       removed at the end unless KEEP=1
#              TYPES    the roads (default "table csv dsl stardict mdict dictd")
#              JOBS     the worker counts (default "1 0")
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
data="${DATA:-/work/tmp/tiny-articles}"
types="${TYPES:-table csv dsl stardict mdict dictd}"
jobs_list="${JOBS:-1 0}"
if [ -z "${CLI:-}" ]; then
  build="$here/build-bench"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIK_BUILD_TESTS=OFF \
    -DDRAVIK_BUILD_GUI=OFF >/dev/null
  cmake --build "$build" -j8 --target dravik-cli >/dev/null
  CLI="$build/dravik-cli"
fi
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(2000000 20000000)
mkdir -p "$data"
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$data"' EXIT

# Runs "$@" once under /usr/bin/time -v; sets wall (s) and rss (KiB).
measure() {
  local t0 t1
  t0=$(date +%s%N)
  /usr/bin/time -v -o "$data/time" "$@" >"$data/out" 2>"$data/err" || {
    cat "$data/err" >&2
    return 1
  }
  t1=$(date +%s%N)
  rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$data/time")
  wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
}

echo "| articles | command | s | x cat | peak MiB | peak / source |"
echo "| ---: | --- | ---: | ---: | ---: | ---: |"
for n in "${counts[@]}"; do
  src="$data/tiny-$n.htm"
  {
    printf '<html><body>\r\n'
    awk -v n="$n" 'BEGIN { for (i = 1; i <= n; i++) printf "<p><b>w%d</b> t\r\n", i }'
    printf '</body></html>\r\n'
  } >"$src"
  bytes=$(stat -c %s "$src")
  row() {
    awk -v n="$n" -v l="$1" -v t="$wall" -v c="$copy" -v b="$bytes" -v m="$rss" \
      'BEGIN { printf "| %d | %s | %.2f | %.2f | %.0f | %.2f |\n", n, l, t, t / c, m / 1024,
               m * 1024 / b }'
  }
  measure sh -c "cat '$src' > '$data/copy.out'"
  copy=$wall
  row "cat SRC > DST"
  rm -f "$data/copy.out"
  for type in $types; do
    unicode=()
    case "$type" in table | csv | dsl) unicode=(--unicode) ;; esac
    for jobs in $jobs_list; do
      measure "$CLI" build "$src" --name "Проба" --start "<p><b>" --end "</b>" --type "$type" \
        "${unicode[@]}" --jobs "$jobs" --no-save
      row "build --type $type ${unicode[*]} --jobs $jobs"
      find "$data" -mindepth 1 ! -name "tiny-*.htm" ! -name time ! -name out ! -name err \
        -exec rm -rf {} +
    done
  done
  rm -f "$src"
done
