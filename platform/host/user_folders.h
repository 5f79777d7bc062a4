#pragma once
#include "platform/host_only.h"
// The user's own folders, as the desktop names them.
#include <string>

// $XDG_CONFIG_HOME/zmview, else ~/.config/zmview; "" when the user has no
// home folder (see host_home_folder).
std::string user_config_folder();
// Where screenshots go: $XDG_PICTURES_DIR/zmview, else the pictures folder
// that user-dirs.dirs in the configuration folder names, else
// ~/Pictures/zmview; "" with no home folder.
std::string user_screenshot_folder();
// The pictures folder that a user-dirs.dirs text names ("$HOME/..." or an
// absolute path), or "" when it names none.
std::string pictures_folder_in_user_dirs(const std::string& text, const std::string& home);
