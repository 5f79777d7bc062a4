// Opens a host file directly.
#include <cstdio>

void open_a_host_file() { std::fopen("/etc/passwd", "rb"); }
