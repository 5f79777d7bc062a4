#pragma once
// The name a new file is written under before it replaces its source.
#include "converters/conversion_result.h"

// Source path with TEMPORARY_SUFFIX appended; false if that passes the limit.
bool temporary_name(const char* source, char* temporary);
// After the temporary was created and closed with the outcome `written`:
// a finished one takes the source's place, and any failure that keeps the
// source as it was removes it, so no half film is left under its name.
ConversionResult put_in_place(const char* source, const char* temporary, ConversionResult written);
