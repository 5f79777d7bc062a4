#include "tests/support/zm_writer.h"
