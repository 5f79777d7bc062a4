#pragma once
// One file's outcome in a converter batch; 0 = converted.
#include <cstdint>

using ConversionResult = uint8_t;
constexpr ConversionResult CONVERTED = 0;
constexpr ConversionResult CONVERT_NO_MEMORY = 1;
constexpr ConversionResult CONVERT_CANNOT_CREATE = 2;
constexpr ConversionResult CONVERT_WRITE_ERROR = 3;
constexpr ConversionResult CONVERT_SOURCE_ERROR = 4;
constexpr ConversionResult CONVERT_CANNOT_OPEN = 5;
// ZMCONV12: not version 1. ZM-CONV: version 1, which ZMCONV12 must take first.
constexpr ConversionResult CONVERT_WRONG_VERSION = 6;
constexpr ConversionResult CONVERT_ALREADY_V3 = 7;  // ZM-CONV only
constexpr ConversionResult CONVERT_UNKNOWN_VERSION = 8;
constexpr int CONVERSION_RESULT_COUNT = 9;

// DOS paths of the converters: 79 characters and the terminator.
constexpr int CONVERTER_PATH_SIZE = 80;
constexpr int CONVERTER_PATH_MAX = CONVERTER_PATH_SIZE - 1;
// The new file is written under the source's name with this appended.
constexpr char TEMPORARY_SUFFIX = '$';
