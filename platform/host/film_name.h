#pragma once
#include "platform/host_only.h"
// A film as people name it on a command line: its host path, or that path
// without its extension, in any script and with spaces.
#include <string>

// `named` when it names something; else the film beside it whose name is
// `named` followed by ".zm" in any case (the first in name order when there
// are several); else `named` as it stands.
std::string host_film_path(const std::string& named);
