#pragma once
// Runs ZM-CONV hidden on current_file_name, from the viewer's own folder.
#include <cstdint>

// `first_file` 1 while the screen is still in text mode; 0 between two files
// of a sequence, when the graphics screen is blanked first. With too little
// memory only pending_status is set.
void launch_converter(uint8_t first_file);
