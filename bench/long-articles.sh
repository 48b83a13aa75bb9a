#!/usr/bin/env bash
# The Unicode roads and StarDict on sources of 12 to 200 MB of three shapes: one article of
# plain text (no markup at all), one article of real markup (the generated glossary with a start
# marker it holds once, `<h1>`, so that its whole body is one article), and many articles (the
# glossary with `<p><b>`). Whole `dravik-cli build` processes, each beside `cat SRC > DST` of the
# same file in the same run: wall time (median) and its ratio to the copy's, peak memory (the
# largest "Maximum resident set size" of /usr/bin/time -v) and its ratio to the source's size.
# Time linear in the source shows as a steady "x cat" from row to row; memory as a steady
# "x src". Not run by CI.
#
#   bench/long-articles.sh [MB...]        (default: 12 25 50 100 200)
#
# Environment: BENCH_BUILD  build folder (default build-bench beside src/)
#              RUNS         runs of each measurement (default 3)
#              SHAPES       the shapes to run (default "plain markup many")
#              ROADS        the roads, as --type and its options, one per line (default: the
#                           Unicode table, CSV and DSL, StarDict, and the exact DSL to compare)
#              BENCH_JOBS   build jobs for the program (default 4)
#              CLI          another dravik-cli to measure (an older commit's, for a before and
#                           after); the sources are still made by this tree's generator
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BENCH_BUILD:-$here/build-bench}"
data="$build/bench-data"
runs="${RUNS:-3}"
shapes="${SHAPES:-plain markup many}"
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(12 25 50 100 200)
roads="${ROADS:-stardict
table --unicode
csv --unicode
dsl --unicode
dsl}"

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
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The source of a shape and size in MB (10^6 bytes), made once into bench-data.
source_of() {  # shape mb -> path
  local shape=$1 mb=$2 bytes=$(($2 * 1000000)) path
  case "$shape" in
    plain)
      path="$data/one-article-plain-$mb.htm"
      if [ ! -f "$path" ]; then
        # A line of Windows-1251 text repeated to the size.
        local line
        line="$(printf 'текст одной статьи без разметки, слово за словом; a > b & c' |
          iconv -f UTF-8 -t CP1251)"
        {
          printf '<html><body><p><b>Слово</b> ' | iconv -f UTF-8 -t CP1251
          { yes "$line" | head -c "$bytes"; } || true
          printf '</body></html>\r\n'
        } >"$path"
      fi
      ;;
    markup | many)
      path="$data/glossary-$mb.htm"
      [ -f "$path" ] || "$build/bench/dravik-make-glossary" "$path" "$bytes" >/dev/null
      ;;
  esac
  echo "$path"
}

# Runs "$@" $runs times under /usr/bin/time -v; sets wall (median, s) and rss (largest, KB).
measure() {
  local walls=() kb t0 t1
  rss=0
  for ((run = 1; run <= runs; run++)); do
    rm -rf "$work/out" && mkdir "$work/out"
    t0=$(date +%s%N)
    /usr/bin/time -v -o "$work/time" "$@" >"$work/stdout" 2>"$work/stderr" || {
      cat "$work/stderr" >&2
      exit 1
    }
    t1=$(date +%s%N)
    kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
    if [ "$kb" -gt "$rss" ]; then rss=$kb; fi
    walls+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')")
  done
  wall=$(printf '%s\n' "${walls[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
}

echo "== $(nproc) processors, $runs runs each (median wall, largest peak); $(uptime)"
printf '| %-7s | %6s | %-22s | %8s | %7s | %8s | %6s |\n' shape MB road "wall s" "x cat" \
  "peak MB" "x src"
echo "| --- | ---: | --- | ---: | ---: | ---: | ---: |"
for shape in $shapes; do
  for mb in "${sizes[@]}"; do
    src="$(source_of "$shape" "$mb")"
    size=$(stat -c %s "$src")
    # The source is copied beside the outputs, so that they land in a folder of their own.
    cp "$src" "$work/s.htm"
    measure sh -c "cat '$work/s.htm' > '$work/copy'"
    copy=$wall
    rm -f "$work/copy"
    start="<p><b>"
    end="</b>"
    if [ "$shape" = markup ]; then
      start="<h1>"
      end="</h1>"
    fi
    while IFS= read -r road; do
      [ -n "$road" ] || continue
      # shellcheck disable=SC2086
      measure "$cli" build "$work/s.htm" --name "Словарь" --start "$start" --end "$end" \
        --type $road
      awk -v sh="$shape" -v mb="$mb" -v l="$road" -v w="$wall" -v c="$copy" -v r="$rss" \
        -v s="$size" 'BEGIN { printf "| %-7s | %6d | %-22s | %8.3f | %7.1f | %8.1f | %6.2f |\n",
          sh, mb, l, w, w / c, r * 1024 / 1e6, r * 1024 / s }'
      rm -rf "$work/s.stardict" "$work"/s.txt "$work"/s.csv "$work"/s.dsl
    done <<<"$roads"
    rm -f "$work/s.htm"
  done
done
