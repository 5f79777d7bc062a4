#!/usr/bin/env bash
# Configures and builds one flavour: tools/build.sh [release|sanitize] [extra cmake args]
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-release}
shift || true
case "$flavour" in
  release) dir=build; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  sanitize) dir=build-sanitize; args=(-DCMAKE_BUILD_TYPE=Debug -DZM_SANITIZE=ON) ;;
  *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja -DZM_WERROR=ON "${args[@]}" "$@" >/dev/null
cmake --build "$dir"
echo "$dir"
