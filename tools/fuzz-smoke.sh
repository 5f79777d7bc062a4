#!/usr/bin/env bash
# A short pass of each fuzz target of a fuzz build over our generated seeds
# and a few seconds beyond: tools/fuzz-smoke.sh BUILD_DIR [SECONDS]
# A crash leaves its input in BUILD_DIR/fuzz-artifacts/.
set -euo pipefail
dir=$1
seconds=${2:-5}
seeds="$dir/fuzz-seeds"
artifacts="$dir/fuzz-artifacts"
rm -rf "$seeds"
mkdir -p "$artifacts"
"$dir/fuzz/zm_fuzz_seeds" "$seeds"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in "$dir"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  # New inputs go to a corpus of the run's own; the seeds stay as made.
  mkdir -p "$work/$name"
  if "$target" -max_total_time="$seconds" -timeout=10 -artifact_prefix="$artifacts/$name-" \
      "$work/$name" "$seeds" >"$work/$name.log" 2>&1; then
    echo "fuzz $name: $(grep -o 'Done [0-9]* runs' "$work/$name.log" || echo done)"
  else
    echo "fuzz $name: FAILED" >&2
    tail -n 40 "$work/$name.log" >&2
    status=1
  fi
done
exit $status
