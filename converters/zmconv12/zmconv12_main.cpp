#include "converters/zmconv12/zmconv12_main.h"

int zmconv12_main(int, char**) { return 0; }
