#pragma once
// Mode 3 with the converter's title window across the top five rows.
void draw_title_window(const char* title_line);
