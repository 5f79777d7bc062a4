#!/usr/bin/env bash
# Installs what is missing, builds, makes the demo animations and plays them.
# Extra arguments go to zmview (for instance --display=terminal).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
dir=$(tools/build.sh demo | tail -n 1)
cmake --build "$dir" --target demo >/dev/null
cd "$dir/demo"
exec "../zmview" "$@"
