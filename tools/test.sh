#!/usr/bin/env bash
# Checks the wall, installs what is missing, checks the formatting, builds,
# and runs every test: once in a plain build (with the benchmarks built, not
# run) and once under AddressSanitizer and UndefinedBehaviorSanitizer; then
# a short pass of each fuzz target, and the demo built without the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
# The wall first: no host call outside platform/host.
tools/check-wall.sh
tools/install-deps.sh
max_jobs=8
jobs=$(nproc)
[ "$jobs" -gt "$max_jobs" ] && jobs=$max_jobs

echo "== format"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

for flavour in release sanitize; do
  dir=$(tools/build.sh "$flavour" | tail -n 1)
  echo "== tests ($flavour)"
  # The end-to-end tests start programs, displays and terminals of their
  # own, on real time: half as many at once, so a busy machine does not
  # hold a window past its test's patience.
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 -LE 'e2e|realtime'
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$dir" --output-on-failure -j "$(((jobs + 1) / 2))" --timeout 300 -L e2e -LE realtime
  # The few tests on the host's own clock, one at a time.
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$dir" --output-on-failure -j 1 --timeout 300 -L realtime
done

echo "== fuzz"
dir=$(tools/build.sh fuzz | tail -n 1)
tools/fuzz-smoke.sh "$dir"

echo "== demo"
tools/build.sh demo >/dev/null
