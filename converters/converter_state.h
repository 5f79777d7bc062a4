#pragma once
// Every state record of the converters back to program start.
void reset_converter_state();
