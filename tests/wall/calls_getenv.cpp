// Reads the host's environment.
#include <cstdlib>

const char* read_the_host_environment() { return std::getenv("HOME"); }
