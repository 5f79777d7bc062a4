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

namespace {

bool still_there(const char* path) {
  uint16_t handle = 0;
  if (dos_open(path, DOS_OPEN_READ, handle) != DOS_OK) return false;
  dos_close(handle);
  return true;
}

}  // namespace

// The new file is on the disk, flushed, before the source goes.
ConversionResult put_in_place(const char* source, const char* temporary, ConversionResult written) {
  if (written != CONVERTED || dos_delete(source) != DOS_OK) {
    dos_delete(temporary);
    return written != CONVERTED ? written : CONVERT_CANNOT_CREATE;
  }
  if (dos_rename(temporary, source) == DOS_OK) return CONVERTED;
  // Where the source outlived the failed rename, the new file goes too; else
  // it is all that is left of the film.
  if (still_there(source)) dos_delete(temporary);
  return CONVERT_WRITE_ERROR;
}
