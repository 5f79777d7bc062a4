#!/usr/bin/env bash
# tools/check-wall.sh on a small tree of its own: it names every host call
# and host header outside platform/host, one line each, and nothing that
# only looks like one (comments, messages, members, names that contain one).
set -euo pipefail
source_dir=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cd "$tree"
# Run from inside git (a rebase --exec, a hook), GIT_DIR would point this
# test's git at the project's own repository and turn it bare.
unset GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE GIT_COMMON_DIR GIT_OBJECT_DIRECTORY
git init -q
mkdir -p tools viewer platform/host platform/devices tests
cp "$source_dir/tools/check-wall.sh" tools/

cat > viewer/look_alikes.cpp <<'CPP'
// fopen(name) and getenv("HOME") in a comment; #include <unistd.h> too
#include <cstring>
int dos_read(int handle);
struct File {
  int read(int count);
  int (*write)(int count);
};
std::vector<int> open(const char* name);
static bool close(int handle);
int File::read(int) { return clock_now() + ::File::read(0); }
void use(File& f, File* p) {
  dos_read(1), f.read(1), p->read(2), f.write(3);
  const char* message = "cannot open(file) or system(x)";
  std::snprintf(nullptr, 0, "%d", 1);
}
CPP
cat > platform/host/clock.cpp <<'CPP'
#include <time.h>
void host_time() { clock_gettime(CLOCK_MONOTONIC, nullptr); }
CPP
cat > tests/host_test.cpp <<'CPP'
#include <fstream>
void host_test() { std::fopen("x", "r"); }
CPP
printf '#pragma once\n#include "platform/host_only.h"\n' > platform/host/walled.h
git add -A
tools/check-wall.sh || { echo "a clean tree was refused"; exit 1; }

cat > viewer/host_calls.cpp <<'CPP'
#include <unistd.h>
#include <chrono>
#include <SDL2/SDL.h>
void f() {
  std::fopen("a", "r");
  ::open("a", 0);
  getenv ("HOME");
  auto t = std::chrono::steady_clock::now();
  x = time(nullptr);
  if (ok && read(0, b, 1)) return;
  return close(3);
  y = ::time(nullptr) + std::system("ls");
}
CPP
printf '#pragma once\n' > platform/devices/unwalled.h
git add -A
if out=$(tools/check-wall.sh 2>&1); then
  echo "host calls were let through"
  exit 1
fi
expected=(
  "viewer/host_calls.cpp:1:" "viewer/host_calls.cpp:2:" "viewer/host_calls.cpp:3:"
  "viewer/host_calls.cpp:5:" "viewer/host_calls.cpp:6:" "viewer/host_calls.cpp:7:"
  "viewer/host_calls.cpp:8:" "viewer/host_calls.cpp:9:" "viewer/host_calls.cpp:10:"
  "viewer/host_calls.cpp:11:" "viewer/host_calls.cpp:12:"
  "platform/devices/unwalled.h: does not include platform/host_only.h"
)
status=0
for line in "${expected[@]}"; do
  grep -qF "$line" <<<"$out" || { echo "not reported: $line"; status=1; }
done
reported=$(grep -c -e '^viewer/' -e '^platform/' <<<"$out")
[ "$reported" -eq ${#expected[@]} ] || { echo "reported $reported lines:"; echo "$out"; status=1; }
exit $status
