#!/usr/bin/env bash
# Fuzzes one target with clang and libFuzzer (AddressSanitizer and UBSan):
#   scripts/fuzz.sh TARGET SECONDS [LIBFUZZER OPTION...]
# TARGET is one of page_stream, page_file, object_records, gif, bmp,
# pictures, scene_record, figure_records, animations, view_list, library_text,
# scene_open; options after SECONDS go to libFuzzer (later ones win, e.g.
# -rss_limit_mb=1024 -timeout=5), for the replay of the long seeds too. The
# build goes to build-fuzz/ (or $PENNET_FUZZ_BUILD_DIR); the corpus grows in
# build-fuzz/corpus/TARGET, starting from the seed corpus the project's
# writers make; seeds longer than the mutants' 256 KiB are kept in
# build-fuzz/replay/TARGET and run whole before the fuzzing, outside
# SECONDS. Inputs that fail are written to build-fuzz/findings/TARGET;
# copy one into tests/fuzz/regressions/TARGET/ to keep it as a regression
# input that every test run replays.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $# -lt 2 ]]; then
  echo "usage: $0 TARGET SECONDS [LIBFUZZER OPTION...]" >&2
  exit 2
fi
scripts/deps.sh --fuzz
target="$1"
seconds="$2"
shift 2
build_dir="${PENNET_FUZZ_BUILD_DIR:-build-fuzz}"
jobs="${PENNET_JOBS:-4}"
flags="-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPENNET_FUZZ=ON -DPENNET_BENCH=OFF -DPENNET_WERROR=OFF \
  -DCMAKE_C_FLAGS_RELEASE="$flags" -DCMAKE_CXX_FLAGS_RELEASE="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build_dir" -j "$jobs" --target "fuzz_$target" fuzz_seeds
corpus="$build_dir/corpus/$target"
findings="$build_dir/findings/$target"
mkdir -p "$corpus" "$findings"
# The sample library seeds every target too: the default build's (build/, or
# $PENNET_FUZZ_LIBRARY), else one made in the fuzz build.
library="${PENNET_FUZZ_LIBRARY:-build/Kordex_Lib}"
if [[ ! -d "$library" ]]; then
  cmake --build "$build_dir" -j "$jobs" --target pennet_library
  library="$build_dir/Kordex_Lib"
fi
QT_QPA_PLATFORM=offscreen "$build_dir/tests/fuzz/fuzz_seeds" "$build_dir/seeds" "$library"
# Mutants are kept within 256 KiB: the large targets run hundreds of inputs
# a second at that size and a few at a seed's megabytes. libFuzzer cuts
# every input of its corpus to that length, and a scene cut to a prefix is
# only ever refused; so the seeds (and regression inputs) longer than that
# are run whole, once each, before the fuzzing, and kept out of its corpus.
max_len=262144
replay="$build_dir/replay/$target"
mkdir -p "$replay"
find "$build_dir/seeds/$target" -maxdepth 1 -type f -size -$((max_len + 1))c -exec cp -n -t "$corpus" {} + 2>/dev/null || true
find "$build_dir/seeds/$target" -maxdepth 1 -type f -size +${max_len}c -exec cp -n -t "$replay" {} + 2>/dev/null || true
# A corpus grown before the seeds were kept apart may still hold large ones.
find "$corpus" -maxdepth 1 -type f -size +${max_len}c -exec mv -t "$replay" {} +
regressions="tests/fuzz/regressions/$target"
extra=()
[[ -d "$regressions" ]] && extra+=("$regressions")
export QT_QPA_PLATFORM=offscreen
# Packages are extracted into the temporary folder, each member synced to
# disk: in memory that costs nothing, and the run's files stay its own.
if [[ -d /dev/shm ]]; then
  export TMPDIR="/dev/shm/pennet-fuzz-$target-$$"
  mkdir -p "$TMPDIR"
  trap 'rm -rf "$TMPDIR"' EXIT
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# The long inputs, whole: libFuzzer given files runs each once, uncut.
mapfile -t long < <(find "$replay" "${extra[@]}" -type f -size +${max_len}c 2>/dev/null | sort)
if [[ ${#long[@]} -gt 0 ]]; then
  echo "Replaying ${#long[@]} inputs longer than $max_len bytes whole" >&2
  "$build_dir/tests/fuzz/fuzz_$target" -rss_limit_mb=4096 "$@" "${long[@]}"
fi
"$build_dir/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=4096 -max_len="$max_len" \
  -artifact_prefix="$findings/" "$@" "$corpus" "${extra[@]}"
