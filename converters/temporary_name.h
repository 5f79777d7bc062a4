#pragma once
// The name a new file is written under before it replaces its source.
#include "converters/conversion_result.h"

// Source path with TEMPORARY_SUFFIX appended; false if that passes the limit.
bool temporary_name(const char* source, char* temporary);
// Puts the finished temporary in the source's place; false (the temporary
// removed, the source kept) when the source cannot be deleted.
ConversionResult replace_source(const char* source, const char* temporary);
