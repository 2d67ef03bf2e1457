#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh --tests
# The benchmarks are run by hand, and built by scripts/build.sh: compiling
# them here would cost a tenth of the run on a two-core machine.
PENNET_BENCH=OFF scripts/build.sh
export QT_QPA_PLATFORM=offscreen
build_dir="${PENNET_BUILD_DIR:-build}"
if ! ctest --test-dir "$build_dir" --output-on-failure -j "${PENNET_JOBS:-$(nproc)}" --timeout 600; then
  # What each failing test said, once more at the end of the log, where a
  # look at its last lines finds it: the failures and a few lines after each.
  while IFS=: read -r _ name; do
    echo "== $name"
    awk -v name="$name" '$0 ~ "^[0-9]+/[0-9]+ Test: " && $3 == name { inside = 1; next }
      inside && /^<end of output>/ { exit }
      inside && /Failure|FAILED|exception|Expected|Which is|Value of|Actual|skipped/ { after = 4 }
      inside && after > 0 { print; after-- }' "$build_dir/Testing/Temporary/LastTest.log" | head -n 40 || true
  done < <(cat "$build_dir/Testing/Temporary/LastTestsFailed.log" 2>/dev/null)
  exit 8
fi

# The engine's and the page's tests once more under AddressSanitizer and UBSan, leaks
# included: a build of their own in build-asan (only those targets, -Og with
# line tables only: on two cores its build takes about 6 minutes against
# -O1's 12 to 14, its tests a minute or two longer). The figure data and the sample library they read come
# from the release build above: its tools made them, so the sanitizer build
# neither compiles the tools nor runs them instrumented.
# PENNET_SKIP_ASAN=1 leaves it out.
if [ "${PENNET_SKIP_ASAN:-0}" != 1 ]; then
  release_dir="$(cd "${PENNET_BUILD_DIR:-build}" && pwd)"
  PENNET_BUILD_DIR=build-asan \
    PENNET_CMAKE_ARGS="-DPENNET_ASAN=ON -DPENNET_BENCH=OFF -DCMAKE_CXX_FLAGS_RELEASE='-Og -g1' -DPENNET_DATA_FROM='$release_dir'" \
    scripts/build.sh engine_tests page_tests fuzz_page_file fuzz_pictures
  # The two programs run side by side, each split into shards (GoogleTest's
  # sharding; every test runs in exactly one), so that the cores stay busy
  # to the end whichever program takes longer; the output follows shard by
  # shard, and any failing fails the run.
  # intercept_tls_get_addr=0: this compiler's runtime takes a heap block
  # that happens to sit at a certain page offset for a thread-local block
  # of an old C library, reads the words before it as that block's bounds,
  # and its leak checker's tracer then dies at the process's end (all tests
  # passed, no leak reported, and again on every rerun).
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp"
  # A few tests walk the same paths as their neighbours at large sizes or over
  # every allocation of a long command; they take a minute or more each under
  # the sanitizers, so they run in the release stage above only.
  engine_release_only='PoseTest.ResetAfterAFailedPoseUndoesToTheMeshesBefore:MeshSubdivideShortcut.TheShortcutGivesTheMeshOfTheFullPath:SubdividedSphereRecord.TheBenchmarkSphereInTwoAndThree:Edits/FittingEditUndoTest.UndoesToTheGroupBeforeAfterRunningOutOfMemory/2:SceneFigureTest.EveryBodyFittingOfTheSceneUndoesAndRedoes'
  page_release_only='FigureCommands.UndoAndRedoGiveThePageAndItsScenesBackByteForByte:FigureSessions.EveryActionOnFiguresUndoesAndRedoesToItsOwnPage:RedrawParts.ObjectsDrawnInSharedWorkPicturesAreTheirOwnPictures:SelectionUndo.TheHistoryStaysBoundedHoweverLongTheClickingGoesOn:EffectWindow.ALargeWindowDrawnInBandsShowsWhatSmallWindowsShow'
  logs="$(mktemp -d)"
  jobs="${PENNET_JOBS:-$(nproc)}"
  # At least three shards a program, so that the last to end is short.
  shards=$((jobs / 2 > 3 ? jobs / 2 : 3))
  # One shard of one program: its log, and its exit code.
  run_shard() {
    local program=$1 index=$2 filter=$3
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$index "build-asan/tests/$program/${program}_tests" --gtest_brief=1 \
      --gtest_filter="-$filter" > "$logs/$program.$index.log" 2>&1
  }
  pids=()
  for ((i = 0; i < shards; i++)); do
    run_shard engine "$i" "$engine_release_only" & pids+=($!)
    run_shard page "$i" "$page_release_only" & pids+=($!)
  done
  failed=0
  for pid in "${pids[@]}"; do
    wait "$pid" || failed=1
  done
  for ((i = 0; i < shards; i++)); do cat "$logs/engine.$i.log"; done
  for ((i = 0; i < shards; i++)); do cat "$logs/page.$i.log"; done
  rm -rf "$logs"
  # The page files and pictures the fuzzer found and the seeds the release
  # stage wrote (pictures of every form the program reads), replayed under
  # the sanitizers too.
  build-asan/tests/fuzz/fuzz_page_file --seeds "$release_dir/tests/fuzz/seeds/page_file" \
    tests/fuzz/regressions/page_file > /dev/null || failed=1
  build-asan/tests/fuzz/fuzz_pictures --seeds "$release_dir/tests/fuzz/seeds/pictures" \
    tests/fuzz/regressions/pictures > /dev/null || failed=1
  exit "$failed"
fi
