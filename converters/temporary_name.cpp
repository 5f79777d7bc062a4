#include "converters/temporary_name.h"

#include <cstring>

#include "platform/dos/dos.h"

bool temporary_name(const char* source, char* temporary) {
  const size_t length = std::strlen(source);
  if (length + 1 > static_cast<size_t>(CONVERTER_PATH_MAX)) return false;
  std::memcpy(temporary, source, length);
  temporary[length] = TEMPORARY_SUFFIX;
  temporary[length + 1] = '\0';
  return true;
}

// The new file is on the disk, flushed, before the source goes.
ConversionResult replace_source(const char* source, const char* temporary) {
  if (dos_delete(source) != DOS_OK) {
    dos_delete(temporary);
    return CONVERT_CANNOT_CREATE;
  }
  return dos_rename(temporary, source) == DOS_OK ? CONVERTED : CONVERT_WRITE_ERROR;
}
