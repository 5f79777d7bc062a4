/*
 * Converts between the settings file and the live globals for palette, language, file info, speed
 * and sound. read_settings and write_settings share one fixed byte layout, so a change to an
 * offset must suit both. Only a file of exactly the expected length is accepted. A failed save is
 * kept in save_failure until report_save_failure prints and clears it.
 */
#include "viewer/shell/settings.h"

#include <cstring>

#include "common/textscreen/text_screen.h"
#include "platform/dos/dos.h"
#include "viewer/playback/timing.h"
#include "viewer/shell/shell_state.h"
#include "viewer/sound/sound_state.h"
#include "viewer/textui/browser.h"
#include "viewer/textui/messages.h"

uint16_t save_counter = 0;
SaveFailure save_failure = SAVE_OK;

void reset_settings_state() {
  save_counter = 0;
  save_failure = SAVE_OK;
}

namespace {

// The first colours of the text palette, red, green and blue each, then
// single bytes, then the save counter, low byte first.
constexpr int STORED_COLOURS = 8;
constexpr int BYTES_PER_COLOUR = 3;
constexpr int BYTE_BITS = 8;
constexpr uint16_t LOW_BYTE = 0xFF;
// Eight colours of three bytes fill 0 to 23, so the single bytes start at 24. The two counter
// bytes at 29 and 30 end the 31-byte file.
constexpr int OFFSET_LANGUAGE = 24;
constexpr int OFFSET_FILE_INFO = 25;
constexpr int OFFSET_SPEED = 26;
constexpr int OFFSET_SOUND_DEVICE = 27;
constexpr int OFFSET_CARD_FLAG = 28;
constexpr int OFFSET_COUNTER = 29;
constexpr uint8_t SLOWEST_SPEED_INDEX = SPEED_STEPS - 1;
constexpr uint16_t STANDARD_ERROR_HANDLE = 2;

void take_fields(const uint8_t* bytes) {
  for (int k = 0; k < STORED_COLOURS; ++k) {
    const uint8_t* stored = bytes + BYTES_PER_COLOUR * k;
    text_palette.colour[k].red = stored[0];
    text_palette.colour[k].green = stored[1];
    text_palette.colour[k].blue = stored[2];
  }
  language = bytes[OFFSET_LANGUAGE];
  browser.file_info_enabled = bytes[OFFSET_FILE_INFO];
  // The index addresses the speed table, so it must stay inside it.
  uint8_t speed = bytes[OFFSET_SPEED];
  // A stored 200 becomes 12, the last index, and gives the speed value 250.
  if (speed > SLOWEST_SPEED_INDEX) speed = SLOWEST_SPEED_INDEX;
  timing.speed_index = speed;
  timing.speed_value = SPEED_TABLE[speed];
  sound.sound_device = bytes[OFFSET_SOUND_DEVICE];
  sound.card_flag = bytes[OFFSET_CARD_FLAG];
  // Low byte 0x34 and high byte 0x12 give 0x1234.
  save_counter =
      static_cast<uint16_t>(bytes[OFFSET_COUNTER] | (bytes[OFFSET_COUNTER + 1] << BYTE_BITS));
}

}  // namespace

// If the file cannot be opened, has another length or cannot be read, the current values stay as
// they are.
void read_settings() {
  uint16_t handle = 0;
  if (dos_open(shell.settings_path, DOS_OPEN_READ, handle) != DOS_OK) return;
  uint32_t length = 0;
  if (dos_file_length(handle, length) == DOS_OK && length == SETTINGS_FILE_SIZE) {
    uint8_t bytes[SETTINGS_FILE_SIZE] = {};
    uint16_t done = 0;
    // The bytes go through a local buffer, so a read error cannot leave the globals half changed.
    if (dos_read_bytes(handle, bytes, SETTINGS_FILE_SIZE, done) == DOS_OK) take_fields(bytes);
  }
  dos_close(handle);
}

void write_settings() {
  uint16_t handle = 0;
  if (uint16_t created = dos_create(shell.settings_path, 0, handle); created != DOS_OK) {
    // No folder behind the program's drive to keep the file in.
    save_failure = created == DOS_ERROR_PATH_NOT_FOUND ? SAVE_NO_FOLDER : SAVE_ACCESS_DENIED;
    return;
  }
  uint8_t bytes[SETTINGS_FILE_SIZE] = {};
  for (int k = 0; k < STORED_COLOURS; ++k) {
    uint8_t* stored = bytes + BYTES_PER_COLOUR * k;
    stored[0] = text_palette.colour[k].red;
    stored[1] = text_palette.colour[k].green;
    stored[2] = text_palette.colour[k].blue;
  }
  bytes[OFFSET_LANGUAGE] = language;
  bytes[OFFSET_FILE_INFO] = browser.file_info_enabled;
  bytes[OFFSET_SPEED] = timing.speed_index;
  bytes[OFFSET_SOUND_DEVICE] = sound.sound_device;
  bytes[OFFSET_CARD_FLAG] = sound.card_flag;
  // Counts each save that got as far as an open file, even if the write then fails; after 65535 it
  // goes on at 0.
  save_counter = static_cast<uint16_t>(save_counter + 1);
  bytes[OFFSET_COUNTER] = static_cast<uint8_t>(save_counter & LOW_BYTE);
  bytes[OFFSET_COUNTER + 1] = static_cast<uint8_t>(save_counter >> BYTE_BITS);
  uint16_t done = 0;
  uint16_t written = dos_write_bytes(handle, bytes, SETTINGS_FILE_SIZE, done);
  // The file takes its new contents only at a close after a whole write.
  uint16_t closed = dos_close(handle);
  // DOS reports a full disk as a successful write of fewer bytes, so the count is tested before
  // the error codes. The close result matters too, and save_failure is set on each path, which
  // clears an older failure.
  if (written == DOS_OK && done < SETTINGS_FILE_SIZE)
    save_failure = SAVE_DISK_FULL;
  else if (written != DOS_OK || closed != DOS_OK)
    save_failure = SAVE_WRITE_FAILED;
  else
    save_failure = SAVE_OK;
}

void report_save_failure() {
  const char* text = save_failure_text(language, save_failure);
  // Cleared once the text is chosen, so a second call does not repeat this failure.
  save_failure = SAVE_OK;
  uint16_t done = 0;
  uint16_t length = static_cast<uint16_t>(std::strlen(text));
  if (length > 0) dos_write_bytes(STANDARD_ERROR_HANDLE, text, length, done);
}
