#!/usr/bin/env bash
# Lists every include that runs against the layer order: between the
# program's libraries (app, page, facade, view, engine, imaging, platform)
# and between the engine's folders (core at the bottom, then image, render,
# mesh, modeling and figure, scene). Includes listed in
# scripts/include-exceptions.txt are known and allowed; any other one fails.
set -euo pipefail
cd "$(dirname "$0")/.."
allowed=scripts/include-exceptions.txt

grep -rn --include='*.h' --include='*.cpp' '^#include "[^"]*/[^"]*"' src |
awk -v allowed="$allowed" '
function folder(p,   a, n) {
  sub(/^src\//, "", p); n = split(p, a, "/")
  return (a[1] == "engine" && n > 2) ? a[1] "/" a[2] : a[1]
}
BEGIN {
  split("platform imaging engine/core engine/image engine/render engine/mesh engine/modeling engine/figure engine/scene view facade page app", names, " ")
  split("0 1 2 3 4 5 6 6 7 8 9 10 11", ranks, " ")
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
