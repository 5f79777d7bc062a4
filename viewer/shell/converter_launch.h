#pragma once
// Runs ZM-CONV hidden on current_file_name, from the viewer's own folder.
#include <cstdint>

// `first_file` 1 while the screen is still in text mode; 0 between two files
// of a sequence, when the graphics screen is blanked first. With too little
// memory only pending_status is set.
void launch_converter(uint8_t first_file);

// Loads current_file_name into pending_status (its LoadStatus). A film of an
// old version is upgraded first by ZM-CONV, where it lies; where the film or
// its folder cannot be written, the platform upgrades a private copy, which
// the film then loads as, and the file stays untouched.
uint8_t load_upgrading(uint8_t first_file);
