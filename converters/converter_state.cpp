/*
 * Calls the reset functions of the console, the front end and both converters in turn.
 */
#include "converters/converter_state.h"

#include "converters/console.h"
#include "converters/front_end.h"
#include "converters/zm-conv/v2_to_v3.h"
#include "converters/zmconv12/v1_to_v2.h"

void reset_converter_state() {
  reset_console_state();
  reset_front_end_state();
  zmconv::reset_state();
  zmconv12::reset_state();
}
