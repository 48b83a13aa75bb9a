#!/usr/bin/env bash
# The window beside the command-line tool and a plain copy, on one glossary:
#   bench/window.sh BUILD_DIR [BYTES] [RUNS]
# In each run: `cat SRC > DST`, `dravik-cli replace --mode pieces` of "&quot;" by itself,
# `dravik-cli build --type table`, and dravik-window-bench (table road), which prints load and
# show (also to the view's first paint, and until every piece file is written), every piece
# switch, the replace in all pieces through the dialog, the build and the save (also to the
# window hidden).
# With SOURCE set to a file (an HTML source whose articles start with "<p><b>" and whose
# headings end with "</b>", as bench/make-gcide-source writes), that file is used instead of the
# generated glossary, and BYTES is not read.
set -euo pipefail
build=${1:?build folder}
bytes=${2:-67108864}
runs=${3:-3}
work=$(mktemp -d /tmp/dravik-window-XXXXXX)
trap 'rm -rf "$work"' EXIT
if [ -n "${SOURCE:-}" ]; then
  cp "$SOURCE" "$work/g.htm"
else
  "$build/bench/dravik-make-glossary" "$work/g.htm" "$bytes" >/dev/null
fi
echo "== $(stat -c %s "$work/g.htm") bytes; $(uptime)"
secs() { local s; s=$(date +%s.%N); "$@" >"$work/out" 2>&1; echo "$(date +%s.%N) - $s" | bc; }
for run in $(seq "$runs"); do
  echo "== run $run"
  echo "cat SRC > DST          $(secs sh -c "cat '$work/g.htm' > '$work/copy.htm'") s"
  cp "$work/g.htm" "$work/r.htm"
  echo "cli replace pieces     $(secs "$build/dravik-cli" replace "$work/r.htm" --find '&quot;' \
    --with '&quot;' --mode pieces) s   ($(tr -d '\n' <"$work/out"))"
  rm -rf "$work/b"; mkdir "$work/b"; cp "$work/g.htm" "$work/b/glossary.htm"
  echo "cli build table        $(secs "$build/dravik-cli" build "$work/b/glossary.htm" \
    --name "Словарь" --start "<p><b>" --end "</b>" --type table) s"
  QT_QPA_PLATFORM=offscreen "$build/bench/dravik-window-bench" "$work/g.htm" table
done
