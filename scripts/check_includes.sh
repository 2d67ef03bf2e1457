#!/usr/bin/env bash
# Lists every include that runs against the layer order: between the
# program's libraries (app, page, facade, view, engine, imaging, platform),
# between the platform's rooms (process at the bottom, then files, text,
# drawing, pictures, gl, desktop), between the engine's folders (core at the bottom, then image, render,
# mesh, modeling and figure, scene), between the page's rooms (base,
# stored, library, model, commands, view, tracks) and between the shell's
# rooms (base, launch, controls, dialogs, printing, bars, library,
# composer, window, view, application). Includes listed in
# scripts/include-exceptions.txt are known and allowed, except inside the
# shell and the platform, which have none; any other one fails. A source
# file of the platform, the page or the shell must stand in one of its
# rooms, and a room's detail/ headers are the platform's own: no layer
# above includes them.
set -euo pipefail
cd "$(dirname "$0")/.."
allowed=scripts/include-exceptions.txt

for part in platform page app; do
  roomless=$(find "src/$part" -maxdepth 1 \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) | sort)
  if [ -n "$roomless" ]; then
    printf "outside the rooms of src/$part: %s\n" $roomless
    echo "Each source file of the platform, the page and the shell stands in one of its rooms (docs/ARCHITECTURE.md)." >&2
    exit 1
  fi
done

grep -rn --include='*.h' --include='*.cpp' '^#include "[^"]*/[^"]*"' src |
awk -v allowed="$allowed" '
function folder(p,   a, n) {
  sub(/^src\//, "", p); n = split(p, a, "/")
  return ((a[1] == "platform" || a[1] == "engine" || a[1] == "page" || a[1] == "app") && n > 2) ? a[1] "/" a[2] : a[1]
}
BEGIN {
  split("platform/process platform/files platform/text platform/drawing platform/pictures platform/gl platform/desktop " \
        "imaging engine/core engine/image engine/render engine/mesh engine/modeling engine/figure engine/scene view facade " \
        "page/base page/stored page/library page/model page/commands page/view page/tracks " \
        "app/base app/launch app/controls app/dialogs app/printing app/bars app/library app/composer app/window app/view app/application", names, " ")
  split("0 1 2 3 4 5 6 7 8 9 10 11 12 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33", ranks, " ")
  for (i in names) rank[names[i]] = ranks[i] + 0
  while ((getline line < allowed) > 0) if (line !~ /^#/) known[line] = 1
}
{
  file = $0; sub(/:.*/, "", file)
  inc = $0; sub(/^[^"]*"/, "", inc); sub(/".*/, "", inc)
  from = folder(file); to = folder("src/" inc)
  if (inc ~ /^platform\/[^\/]+\/detail\// && from !~ /^platform\//) {
    print "a detail header of a platform room, included from outside the platform: " file " -> " inc; found = 1; next
  }
  if (from == to || !(from in rank) || !(to in rank)) next
  bad = rank[to] > rank[from]
  if (rank[to] == rank[from] && from ~ /^engine\//) bad = 1
  if ((from ~ /^engine\// && to == "imaging") || (from == "imaging" && to ~ /^engine\//)) bad = 1
  if (bad) { entry = file " -> " inc; if (!(entry in known) || from ~ /^(app|platform)\//) { print "against the order: " entry; found = 1 } }
}
END {
  if (found) { print "Includes must point down the layers (docs/ARCHITECTURE.md)." > "/dev/stderr"; exit 1 }
  n = 0; for (k in known) n++
  print "includes follow the layer order (" n " known exceptions)"
}'
