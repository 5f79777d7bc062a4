#pragma once
// Force-included into every file of the program (common/, viewer/,
// converters/): the program reaches the host only through the platform's
// DOS, BIOS, memory, port and clock services, and this makes every other way
// a compile error. The standard headers the program may use come first, so
// that their own declarations are parsed before the names below are poisoned.
// (Not <cstdio>: it is the host's files and console. Not <memory>, <iterator>
// or <ranges>: they pull in the host's threads and clock. The program's memory
// is the machine's heap, not host containers.)
// A standard or POSIX header that reaches the host is stopped by its stand-in
// in common/host_wall/ (first on the program's include path).
#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <numeric>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

// Host-only headers (platform/host_only.h) refuse to be included from here on.
#define ZM_HOST_WALL 1

// "poisoned" below means: this reaches the host; use the platform's service instead.
// Host files and folders: DOS (platform/dos/dos.h) opens, reads and writes files.
#pragma GCC poison fopen freopen fdopen fclose tmpfile tmpnam tempnam remove rename renameat
#pragma GCC poison fread fwrite fgets fgetc getc getchar gets fputs fputc putc putchar puts
#pragma GCC poison printf vprintf fprintf vfprintf dprintf scanf fscanf vscanf vfscanf perror
#pragma GCC poison fflush fseek ftell rewind fileno open openat creat close lseek unlink
#pragma GCC poison mkstemp mkdtemp realpath opendir readdir closedir fstat lstat chdir getcwd
// Host environment and processes: DOS runs programs, the command line comes from DOS.
#pragma GCC poison getenv secure_getenv setenv unsetenv putenv clearenv system popen pclose
#pragma GCC poison fork vfork execl execlp execle execv execvp execvpe execve fexecve
#pragma GCC poison posix_spawn posix_spawnp waitpid exit _Exit quick_exit atexit
// Host time: the machine's clock (platform/machine/clock.h) and the DOS date and time.
#pragma GCC poison time clock clock_gettime clock_nanosleep nanosleep sleep usleep gettimeofday
#pragma GCC poison localtime localtime_r gmtime gmtime_r mktime timegm asctime ctime timespec_get
#pragma GCC poison chrono steady_clock system_clock high_resolution_clock
// Host randomness and threads.
#pragma GCC poison rand srand random srandom rand_r random_device thread jthread this_thread
// Host streams and the host file system.
#pragma GCC poison cout cin cerr clog wcout wcin wcerr wclog filesystem
#pragma GCC poison basic_filebuf basic_fstream basic_ifstream basic_ofstream
#pragma GCC poison fstream ifstream ofstream
