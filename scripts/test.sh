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

count() { # reads a ctest log, adds its totals
  local line
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -1)
  [[ -n "$line" ]] || { failed=$((failed + 1)); return; }
  local total fail
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  fail=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
  passed=$((passed + total - fail)); failed=$((failed + fail))
}

step() { echo; echo "== $*"; }

step "Build (all tests, benchmarks)"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build build/test -j "$jobs" || exit 1
step "Tests"
ctest --test-dir build/test --output-on-failure -j "$jobs" 2>&1 | tee build/test/ctest.log
count build/test/ctest.log

step "Sanitizer build (model tests)"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTINDELLE_GUI=OFF -DTINDELLE_SANITIZE=ON \
  -DTINDELLE_BENCH=OFF >/dev/null || exit 1
cmake --build build/asan -j "$jobs" || exit 1
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" -L unit 2>&1 | tee build/asan/ctest.log
count build/asan/ctest.log

if [[ -f fuzz/CMakeLists.txt ]]; then
  step "Fuzz smoke"
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTINDELLE_GUI=OFF \
    -DTINDELLE_BENCH=OFF -DTINDELLE_FUZZ=ON >/dev/null || exit 1
  cmake --build build/fuzz -j "$jobs" --target fuzzers || exit 1
  for target in build/fuzz/fuzz/fuzz_*; do
    [[ -x "$target" && -f "$target" ]] || continue
    name=$(basename "$target")
    corpus=fuzz/corpus/${name#fuzz_}
    work=$(mktemp -d)
    [[ -d "$corpus" ]] && cp -r "$corpus/." "$work/"
    if "$target" -max_total_time=20 -rss_limit_mb=4096 "$work" >"build/fuzz/$name.log" 2>&1; then
      echo "$name: no crash in 20 s"; passed=$((passed + 1))
    else
      echo "$name: FAILED"; tail -40 "build/fuzz/$name.log"; failed=$((failed + 1))
    fi
    rm -rf "$work"
  done
fi

echo
echo "Summary: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
