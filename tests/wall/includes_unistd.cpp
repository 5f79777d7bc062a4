// Reaches host processes and files through POSIX.
#include <unistd.h>
