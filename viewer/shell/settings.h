#pragma once
// The 31-byte settings file at settings_path.
#include <cstdint>

#include "viewer/textui/messages.h"

constexpr int SETTINGS_FILE_SIZE = 31;
extern uint16_t save_counter;
extern SaveFailure save_failure;
void reset_settings_state();

void read_settings();
// A save that fails leaves the old file whole and is remembered.
void write_settings();
// Says on standard error, once, why the last save failed.
void report_save_failure();
