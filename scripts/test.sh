#!/usr/bin/env bash
# Builds Tindelle and runs every test: the full build with widget and
# end-to-end tests (under Xvfb and a private session bus), then the model
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, then a
# short run of each fuzz target.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh || exit 1
jobs=$(nproc)
passed=0; failed=0

# ccache keeps compiled objects between runs (its cache lives in the user's
# cache folder, so it outlives a fresh clone). Paths are hashed relative to
# the checkout so clones at other places share it. Without the sloppiness
# ccache refuses every source compiled with the precompiled Qt headers, which
# is nearly all of them; it still hashes the precompiled file itself.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros
fi

count() { # reads a ctest log, adds its totals
  local line
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -1)
  [[ -n "$line" ]] || { failed=$((failed + 1)); return; }
  local total fail
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  fail=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
  passed=$((passed + total - fail)); failed=$((failed + fail))
}

# Each stage says how long it took, and the whole run at the end.
stage=""; stage_start=$SECONDS; run_start=$SECONDS
elapsed() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
finish_stage() {
  [[ -n "$stage" ]] && echo "-- $stage: $(elapsed $((SECONDS - stage_start)))"
  stage=""
}
step() { finish_stage; stage="$*"; stage_start=$SECONDS; echo; echo "== $*"; }

step "Build (all tests, benchmarks)"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null || exit 1
cmake --build build/test -j "$jobs" || exit 1
step "Tests"
ctest --test-dir build/test --output-on-failure -j "$jobs" 2>&1 | tee build/test/ctest.log
count build/test/ctest.log

step "Sanitizer build (model tests)"
# Models only: no widgets and no web engine. The calendar layer's tests over a
# private calendar service run here too (labels bus and emptybus).
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTINDELLE_GUI=OFF -DTINDELLE_SANITIZE=ON \
  -DTINDELLE_BENCH=OFF "${launcher[@]}" >/dev/null || exit 1
cmake --build build/asan -j "$jobs" || exit 1
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions="$PWD/tests/sanitizer/lsan.supp" \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" -L '^(unit|bus|emptybus)$' 2>&1 | tee build/asan/ctest.log
count build/asan/ctest.log

if [[ -f fuzz/CMakeLists.txt ]]; then
  step "Fuzz smoke"
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTINDELLE_GUI=OFF \
    -DTINDELLE_BENCH=OFF -DTINDELLE_FUZZ=ON "${launcher[@]}" >/dev/null || exit 1
  cmake --build build/fuzz -j "$jobs" --target fuzzers || exit 1
  # The targets run side by side, one core each.
  names=()
  for target in build/fuzz/fuzz/fuzz_*; do
    [[ -x "$target" && -f "$target" ]] || continue
    name=$(basename "$target")
    names+=("$name")
    rm -f "build/fuzz/$name.status"
    (
      corpus=fuzz/corpus/${name#fuzz_}
      work=$(mktemp -d)
      [[ -d "$corpus" ]] && cp -r "$corpus/." "$work/"
      "$target" -max_total_time=20 -rss_limit_mb=4096 "$work" >"build/fuzz/$name.log" 2>&1
      echo $? >"build/fuzz/$name.status"
      rm -rf "$work"
    ) &
  done
  wait
  for name in "${names[@]}"; do
    if [[ "$(cat "build/fuzz/$name.status" 2>/dev/null)" == 0 ]]; then
      echo "$name: no crash in 20 s"; passed=$((passed + 1))
    else
      echo "$name: FAILED"; tail -40 "build/fuzz/$name.log"; failed=$((failed + 1))
    fi
  done
fi

finish_stage
echo
echo "Summary: $passed passed, $failed failed (in $(elapsed $((SECONDS - run_start))))"
[[ $failed -eq 0 ]]
