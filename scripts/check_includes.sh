#!/usr/bin/env bash
# Lists every include that runs against the layer order: between the
# program's libraries (app, page, facade, view, engine, imaging, platform),
# between the engine's folders (core at the bottom, then image, render,
# mesh, modeling and figure, scene) and between the page's rooms (base,
# stored, library, model, commands, view, tracks). Includes listed in
# scripts/include-exceptions.txt are known and allowed; any other one fails.
# A source file of the page must stand in one of its rooms.
set -euo pipefail
cd "$(dirname "$0")/.."
allowed=scripts/include-exceptions.txt

roomless=$(find src/page -maxdepth 1 -name '*.h' -o -maxdepth 1 -name '*.cpp' | sort)
if [ -n "$roomless" ]; then
  printf 'outside the rooms of the page: %s\n' $roomless
  echo "Each source file of the page stands in one of its rooms (docs/ARCHITECTURE.md)." >&2
  exit 1
fi

grep -rn --include='*.h' --include='*.cpp' '^#include "[^"]*/[^"]*"' src |
awk -v allowed="$allowed" '
function folder(p,   a, n) {
  sub(/^src\//, "", p); n = split(p, a, "/")
  return ((a[1] == "engine" || a[1] == "page") && n > 2) ? a[1] "/" a[2] : a[1]
}
BEGIN {
  split("platform imaging engine/core engine/image engine/render engine/mesh engine/modeling engine/figure engine/scene view facade " \
        "page/base page/stored page/library page/model page/commands page/view page/tracks app", names, " ")
  split("0 1 2 3 4 5 6 6 7 8 9 10 11 12 13 14 15 16 17", ranks, " ")
  for (i in names) rank[names[i]] = ranks[i] + 0
  while ((getline line < allowed) > 0) if (line !~ /^#/) known[line] = 1
}
{
  file = $0; sub(/:.*/, "", file)
  inc = $0; sub(/^[^"]*"/, "", inc); sub(/".*/, "", inc)
  from = folder(file); to = folder("src/" inc)
  if (from == to || !(from in rank) || !(to in rank)) next
  bad = rank[to] > rank[from]
  if (rank[to] == rank[from] && from ~ /^engine\//) bad = 1
  if ((from ~ /^engine\// && to == "imaging") || (from == "imaging" && to ~ /^engine\//)) bad = 1
  if (bad) { entry = file " -> " inc; if (!(entry in known)) { print "against the order: " entry; found = 1 } }
}
END {
  if (found) { print "Includes must point down the layers (docs/ARCHITECTURE.md)." > "/dev/stderr"; exit 1 }
  n = 0; for (k in known) n++
  print "includes follow the layer order (" n " known exceptions)"
}'
