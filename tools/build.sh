#!/usr/bin/env bash
# Configures and builds one flavour: tools/build.sh FLAVOUR [extra cmake args]
#   release   build/           the programs, the tests and the benchmarks
#   sanitize  build-sanitize/  the programs and the tests under ASan and UBSan
#   fuzz      build-fuzz/      the libFuzzer targets and their seed maker (clang)
#   demo      build-demo/      the programs and the demo maker, without tests
# ZM_BUILD_TARGETS (space-separated) builds those targets alone.
# Prints the build folder on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-release}
shift || true
case "$flavour" in
  release) dir=build; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZM_TESTS=ON -DZM_BENCH=ON) ;;
  sanitize) dir=build-sanitize; args=(-DCMAKE_BUILD_TYPE=Debug -DZM_SANITIZE=ON -DZM_TESTS=ON) ;;
  fuzz) dir=build-fuzz; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++
      -DZM_FUZZ=ON -DZM_TESTS=OFF) ;;
  # Without the test libraries: configuring fails if the demo ever needs them.
  demo) dir=build-demo; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZM_TESTS=OFF -DZM_BENCH=OFF
      -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON) ;;
  *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja --no-warn-unused-cli -DZM_WERROR=ON "${args[@]}" "$@" >/dev/null
targets=()
for target in ${ZM_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
# Compiler output and progress to standard error: callers take the folder
# from standard output.
cmake --build "$dir" "${targets[@]}" >&2
echo "$dir"
