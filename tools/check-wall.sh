#!/usr/bin/env bash
# Lists every call of the C library or POSIX that reaches the host, and every
# host header included, outside platform/host (the platform's one door to the
# host) and the host programs (programs/, tests, tools, benchmarks, fuzz
# targets).
# Exits 1 when it finds any.
set -euo pipefail
cd "$(dirname "$0")/.."

# Functions that touch the host's files, processes, environment, clock,
# randomness or terminal.
calls='fopen|freopen|fdopen|fclose|tmpfile|tmpnam|tempnam|remove|rename|renameat2?|fread|fwrite'
calls+='|fgets|fgetc|getc|getchar|gets|fputs|fputc|putc|putchar|puts|printf|vprintf|fprintf'
calls+='|vfprintf|dprintf|scanf|fscanf|perror|fflush|fseek|ftell|rewind|fileno|open|openat2?'
calls+='|creat|close|read|write|pread|pwrite|lseek|unlink|unlinkat|mkdir|mkdirat|rmdir|mkstemp'
calls+='|mkdtemp|realpath|opendir|fdopendir|readdir|closedir|stat|fstat|lstat|fstatat|access'
calls+='|faccessat|chdir|fchdir|getcwd|readlink|readlinkat|symlink|link|chmod|fchmod|truncate'
calls+='|ftruncate|fsync|fdatasync|dup|dup2|pipe|ioctl|fcntl|isatty|mmap|syscall|getenv'
calls+='|secure_getenv|setenv|unsetenv|putenv|clearenv|system|popen|pclose|fork|vfork|execl'
calls+='|execlp|execle|execv|execvp|execvpe|execve|fexecve|posix_spawnp?|wait|waitpid|kill'
calls+='|signal|sigaction|raise|exit|_exit|_Exit|atexit|time|clock|clock_gettime'
calls+='|clock_nanosleep|nanosleep|sleep|usleep|gettimeofday|localtime|localtime_r|gmtime'
calls+='|gmtime_r|mktime|timegm|rand|srand|random|srandom|poll|select|tcgetattr|tcsetattr'
# Names of the C++ library that reach the host.
names='chrono|this_thread|thread|jthread|filesystem|fstream|ifstream|ofstream|cout|cin|cerr'
names+='|clog|random_device'
headers='unistd\.h|fcntl\.h|dirent\.h|sys/[a-z_/]+\.h|termios\.h|poll\.h|signal\.h|csignal'
headers+='|spawn\.h|pthread\.h|dlfcn\.h|chrono|thread|ctime|time\.h|fstream|filesystem|iostream'
headers+='|random|SDL[^>]*|png\.h'

mapfile -t files < <(git ls-files -- '*.cpp' '*.h' ':!:platform/host/**' ':!:programs/**' \
  ':!:tests/**' ':!:tools/**' ':!:bench/**' ':!:fuzz/**')
[ ${#files[@]} -eq 0 ] && exit 0

# Comments and string literals are blanked first, so that neither a comment
# nor a message names a call; member calls (a.read(), p->open()) and names
# that merely contain one (dos_read, clock_now) are not calls of the host.
found=$(perl -ne '
  BEGIN { ($calls, $names, $headers) = splice(@ARGV, 0, 3); }
  my $code = $_;
  $code =~ s{//.*}{};
  $code =~ s{"(?:\\.|[^"\\])*"}{""}g;
  $code =~ s{\x27(?:\\.|[^\x27\\])*\x27}{0}g;
  my $hit = /^\s*#\s*include\s*<(?:$headers)>/ || $code =~ /\bstd::(?:$names)\b/;
  while (!$hit && $code =~ /(\bstd::|::)?\b(?:$calls)\s*\(/g) {
    my ($qualifier, $before) = ($1 // "", substr($code, 0, $-[0]));
    next if $qualifier eq "" && $before =~ /(?:[.:~>])\s*$/;      # a member, Class::name, Type<T> name
    next if $qualifier eq "::" && $before =~ /[\w>)\]]\s*$/;      # Class::name
    next if $qualifier eq "" && $before =~ /\b(\w+)\s*(?:[*&]\s*)?$/ &&
            $1 !~ /^(?:return|else|case|throw|do|co_return|co_await|co_yield|not)$/;  # a declaration
    $hit = 1;
  }
  print "$ARGV:$.: $_" if $hit;
  close ARGV if eof;' "$calls" "$names" "$headers" "${files[@]}")

# Headers the program's code must not see stop it with platform/host_only.h.
while IFS= read -r header; do
  grep -q '^#include "platform/host_only.h"' "$header" ||
    found+=$'\n'"$header: does not include platform/host_only.h"
done < <(git ls-files -- 'platform/host/*.h' 'platform/devices/*.h' 'platform/*/*internal.h' \
  platform/machine/machine.h platform/dos/dos_boot.h platform/xms/xms_boot.h)
found=${found#$'\n'}

if [ -n "$found" ]; then
  echo "Calls or headers that reach the host outside platform/host:" >&2
  echo "$found" >&2
  exit 1
fi
