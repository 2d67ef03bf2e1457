#!/usr/bin/env bash
# Keeps the code in pieces a reader takes in at once: no function over 150
# lines and no source file over 1,000 lines in src and tools. A function's
# lines run from its first line to its closing brace, as Universal Ctags
# reads them. Data (pictures, tables read as files) is not code and is not
# counted.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v ctags >/dev/null || ! ctags --version | grep -q 'Universal Ctags'; then
  echo "Universal Ctags is needed to measure the functions (scripts/deps.sh installs it)." >&2
  exit 1
fi
max_function=150
max_file=1000
found=0

while read -r lines file; do
  echo "file over $max_file lines: $file ($lines)"
  found=1
done < <(find src tools -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.py' \) -print0 |
         xargs -0 wc -l | awk -v max="$max_file" '$2 != "total" && $1 > max { print $1, $2 }')

while read -r lines file name; do
  echo "function over $max_function lines: $file $name ($lines)"
  found=1
done < <(ctags --languages=C,C++,Python --kinds-C=f --kinds-C++=f --kinds-Python=fm --fields=+ne -R -f - src tools |
         awk -F'\t' -v max="$max_function" '{
           first = ""; last = ""
           for (i = 4; i <= NF; i++) {
             if ($i ~ /^line:/) first = substr($i, 6)
             if ($i ~ /^end:/) last = substr($i, 5)
           }
           if (first != "" && last != "" && last - first + 1 > max) print last - first + 1, $2, $1
         }')

if [ "$found" -ne 0 ]; then
  echo "Split what is too long into pieces by topic (docs/ARCHITECTURE.md)." >&2
  exit 1
fi
echo "no function over $max_function lines, no file over $max_file"
