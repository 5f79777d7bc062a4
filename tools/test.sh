#!/usr/bin/env bash
# Checks the wall, installs what is missing, builds, and runs every test:
# once in a plain build and once under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
# The wall first: no host call outside platform/host.
tools/check-wall.sh
tools/install-deps.sh
jobs=$(nproc)
for flavour in release sanitize; do
  dir=$(tools/build.sh "$flavour" | tail -n 1)
  echo "== tests ($flavour)"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
done
