#!/usr/bin/env bash
# Installs what is missing, builds what the demo needs (the three programs
# and the demo maker, no tests), makes the demo animations and plays them.
# Extra arguments go to zmview (for instance --display=terminal).
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== checking the packages the build needs" >&2
tools/install-deps.sh
echo "== building the programs and the demo animations (the first time takes a minute)" >&2
dir=$(ZM_BUILD_TARGETS="zmview zm-conv zmconv12 demo" tools/build.sh demo | tail -n 1)
echo "== playing the demo in $dir/demo" >&2
cd "$dir/demo"
exec "../zmview" "$@"
