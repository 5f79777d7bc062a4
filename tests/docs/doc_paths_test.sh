#!/usr/bin/env bash
# Every file a developers' page names in backticks is there: a name with a
# slash is a path from the top of the tree (a file or a folder), a bare file
# name (`clock.h`) is the name of some file in it. Spans with blanks, angle
# brackets or no slash and no extension (commands, options, code) are left
# alone.
set -euo pipefail
source_dir=$1
shift
cd "$source_dir"
# The build trees (tools/build.sh puts them at the top) are not the tree.
names=$(find . \( -path ./.git -o -path './build*' \) -prune -o -type f -printf '%f\n' | sort -u)
status=0
for page in "$@"; do
  # A span is read within its line: one broken over two lines would pair
  # the wrong backticks.
  if odd=$(awk -F'`' 'NF > 0 && NF % 2 == 0 { print FILENAME ":" FNR ": a span broken over lines" }' "$page") &&
    [ -n "$odd" ]; then
    echo "$odd"
    status=1
  fi
  # shellcheck disable=SC2016 # the backticks are the page's own
  while IFS= read -r span; do
    case $span in
      *[[:space:]\<\>]* | '') continue ;;
    esac
    if [[ $span == */* ]]; then
      [ -e "${span%/}" ] || { echo "$page: \`$span\` is not in the tree"; status=1; }
    elif [[ $span =~ ^[A-Za-z0-9_][A-Za-z0-9_.-]*\.(cpp|h|md|sh|cmake|txt|1)$ ]]; then
      grep -qxF "$span" <<<"$names" || { echo "$page: no file is named \`$span\`"; status=1; }
    fi
  done < <(grep -o '`[^`]*`' "$page" | sed 's/^`//; s/`$//')
done
exit $status
