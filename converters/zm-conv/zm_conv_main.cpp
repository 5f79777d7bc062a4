#include "converters/zm-conv/zm_conv_main.h"

// The conversion itself comes with the converters; until then the program
// starts and ends cleanly.
int zm_conv_main(int, char**) { return 0; }
