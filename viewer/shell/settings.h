#pragma once
// The 31-byte settings file at settings_path.
#include <cstdint>

constexpr int SETTINGS_FILE_SIZE = 31;
extern uint16_t save_counter;
void reset_settings_state();

void read_settings();
void write_settings();
