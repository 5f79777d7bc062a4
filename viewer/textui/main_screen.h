#pragma once
// The main screen, its status fields, messages, help and file information.
#include <cstdint>

#include "viewer/anim/load_status.h"

void draw_main_screen();
void draw_labels();
void draw_speed_bar();
void draw_sound_field();
void draw_free_memory();
void clear_message();
void show_help_hint();
void show_message(const char* text);
void report_status(LoadStatus code);
void draw_file_info();
void help_screen();
