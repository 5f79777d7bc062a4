/*
 * Checks how the viewer's settings pass between a 31-byte file and the global records that hold
 * them. The tests put a file on a simulated machine, call read_settings and look at the globals,
 * or set the globals, call write_settings and look at the bytes. The palette, language, browser,
 * timing, sound and counter records are all shared state, so a test that reads back its own file
 * has to reset them first.
 */
#include "viewer/shell/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/textscreen/text_screen.h"
#include "tests/support/test_machine.h"
#include "viewer/playback/timing.h"
#include "viewer/shell/shell_state.h"
#include "viewer/sound/sound_state.h"
#include "viewer/textui/browser.h"
#include "viewer/textui/messages.h"

namespace {

constexpr const char* FILE_NAME = "ZMVIEW.CFG";

// A settings file as the program writes it.
std::string settings_bytes(uint8_t lang, uint8_t info, uint8_t speed, uint8_t device, uint8_t card,
                           uint16_t counter) {
  // Layout: 24 palette bytes, five single-byte fields, then the counter with its low byte first,
  // 31 bytes in all. A counter of 0x1234 ends the file with 0x34, 0x12.
  std::string bytes;
  // No two palette bytes are alike, so swapped channels or shifted colours show up: colour 2 holds
  // 7, 8, 9.
  for (int i = 0; i < 24; ++i) bytes += static_cast<char>(i + 1);
  for (uint8_t b : {lang, info, speed, device, card}) bytes += static_cast<char>(b);
  bytes += static_cast<char>(counter & 0xFF);
  bytes += static_cast<char>(counter >> 8);
  return bytes;
}

class Settings : public ::testing::Test {
 protected:
  // Runs after the machine member is built, so the path is not lost to the fresh state a new
  // machine brings.
  void SetUp() override { std::strcpy(shell.settings_path, "C:\\ZMVIEW.CFG"); }
  void expect_initial_values() const {
    EXPECT_EQ(std::memcmp(&text_palette, &DEFAULT_TEXT_PALETTE, sizeof text_palette), 0);
    EXPECT_EQ(language, LANGUAGE_ENGLISH);
    EXPECT_EQ(browser.file_info_enabled, 1);
    EXPECT_EQ(timing.speed_index, 8);
    EXPECT_EQ(timing.speed_value, 100);
    EXPECT_EQ(sound.sound_device, SOUND_SPEAKER);
    EXPECT_EQ(sound.card_flag, 1);
    EXPECT_EQ(save_counter, 0);
  }
  TestMachine machine;
};

TEST_F(Settings, NoFileKeepsTheInitialValues) {
  read_settings();
  expect_initial_values();
}

TEST_F(Settings, FilesOfAnyOtherLengthAreIgnoredWhole) {
  // The fields after the palette all differ from their initial values, so even a partial read of a
  // 30, 32 or 0 byte file would be noticed.
  const std::string good = settings_bytes(0, 0, 2, 2, 0, 9);
  for (const std::string& bytes : {good.substr(0, 30), good + '\0', std::string()}) {
    machine.write_file(FILE_NAME, bytes);
    read_settings();
    expect_initial_values();
  }
}

TEST_F(Settings, ReadsEveryFieldOfA31ByteFile) {
  machine.write_file(FILE_NAME, settings_bytes(0, 0, 2, 2, 0, 0x1234));
  read_settings();
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(text_palette.colour[k].red, 3 * k + 1);
    EXPECT_EQ(text_palette.colour[k].green, 3 * k + 2);
    EXPECT_EQ(text_palette.colour[k].blue, 3 * k + 3);
  }
  // The file carries eight colours of three bytes; the upper eight must keep their defaults.
  for (int k = 8; k < 16; ++k) {
    EXPECT_EQ(text_palette.colour[k].red, DEFAULT_TEXT_PALETTE.colour[k].red) << k;
  }
  EXPECT_EQ(language, LANGUAGE_ITALIAN);
  EXPECT_EQ(browser.file_info_enabled, 0);
  EXPECT_EQ(timing.speed_index, 2);
  EXPECT_EQ(timing.speed_value, SPEED_TABLE[2]);
  EXPECT_EQ(sound.sound_device, SOUND_CARD);
  EXPECT_EQ(sound.card_flag, 0);
  EXPECT_EQ(save_counter, 0x1234);
}

TEST_F(Settings, OutOfRangeValuesAreTakenExceptASpeedBeyondTheTable) {
  machine.write_file(FILE_NAME, settings_bytes(5, 7, 200, 9, 3, 1));
  read_settings();
  // The speed index 200 is cut to 12 and speed_value follows the cut index, while the other fields
  // keep the odd values from the file.
  EXPECT_EQ(timing.speed_index, 12);
  EXPECT_EQ(timing.speed_value, SPEED_TABLE[12]);
  EXPECT_EQ(language, 5);
  EXPECT_EQ(browser.file_info_enabled, 7);
  EXPECT_EQ(sound.sound_device, 9);
  EXPECT_EQ(sound.card_flag, 3);
}

TEST_F(Settings, WriteStoresTheFieldsAndCountsTheWrite) {
  text_palette.colour[1] = {3, 22, 35};
  text_palette.colour[15] = {1, 1, 1};  // never stored
  language = LANGUAGE_ITALIAN;
  timing.speed_index = 11;
  sound.sound_device = SOUND_NONE;
  write_settings();

  const std::string bytes = machine.read_file(FILE_NAME);
  ASSERT_EQ(bytes.size(), 31u);
  EXPECT_EQ(bytes[3], 3);
  EXPECT_EQ(bytes[4], 22);
  EXPECT_EQ(bytes[5], 35);
  // Offsets 24 to 28 are language, file info, speed index, device and card flag. File info and the
  // card flag were not touched above, so their initial 1 is stored.
  EXPECT_EQ(bytes[24], 0);
  EXPECT_EQ(bytes[25], 1);
  EXPECT_EQ(bytes[26], 11);
  EXPECT_EQ(bytes[27], 0);
  EXPECT_EQ(bytes[28], 1);
  EXPECT_EQ(bytes[29], 1);  // first write
  EXPECT_EQ(bytes[30], 0);

  // Read back on the next start: the counter goes on from the file.
  reset_settings_state();
  // With colour and language back at their defaults, the values checked below can only come from
  // the file.
  set_default_text_palette();
  reset_language();
  read_settings();
  EXPECT_EQ(text_palette.colour[1].red, 3);
  EXPECT_EQ(language, LANGUAGE_ITALIAN);
  write_settings();
  EXPECT_EQ(machine.read_file(FILE_NAME)[29], 2);
}

TEST_F(Settings, CounterWrapsAfter65535) {
  machine.write_file(FILE_NAME, settings_bytes(1, 1, 8, 1, 1, 0xFFFF));
  read_settings();
  write_settings();
  const std::string bytes = machine.read_file(FILE_NAME);
  ASSERT_EQ(bytes.size(), 31u);
  // 0xFFFF plus one does not fit in 16 bits, so both counter bytes become 0.
  EXPECT_EQ(bytes[29], 0);
  EXPECT_EQ(bytes[30], 0);
  EXPECT_EQ(save_counter, 0);
}

TEST_F(Settings, AFileThatCannotBeCreatedIsSilentlySkipped) {
  std::strcpy(shell.settings_path, "C:\\NO\\SUCH\\DIR\\ZMVIEW.CFG");
  write_settings();
  // A write that fails is not counted.
  EXPECT_EQ(save_counter, 0);
  EXPECT_FALSE(machine.file_exists("NO"));
}

}  // namespace
