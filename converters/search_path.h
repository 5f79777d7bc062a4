#pragma once
// The directory prefix and search pattern of a converter batch.
#include "converters/conversion_result.h"

// From the first argument: the prefix is its drive and directory (a
// backslash after a directory that lacks one), the pattern the same with
// its name ("*" if none) and the extension ".ZM". False, and both empty,
// when either would pass CONVERTER_PATH_MAX characters.
bool build_search(const char* argument, char* prefix, char* pattern);
