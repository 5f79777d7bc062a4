#pragma once
#include "platform/host_only.h"
// The environment this process was started with.
#include <string>
#include <vector>

// Every NAME=value entry, in the host's order.
std::vector<std::string> host_environment_entries();
// The value of `name`; empty when it is unset.
std::string host_environment_value(const char* name);
// The user's home folder: $HOME, else the password database's entry for
// this user; "" when neither names an absolute folder.
std::string host_home_folder();
