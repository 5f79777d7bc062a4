/*
 * Checks the screen dumps (PNG picture, UTF-8 text, attribute pairs and colour registers) and the
 * code page 437 table behind the text one. Each dump test sets up cells or registers in a test
 * machine, writes a file under its host path and reads it back for comparison. The PNG test also
 * takes its expected colours from the live registers, so those must not change between the dump
 * and the comparison.
 */
#include "platform/host/dumps.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "common/textscreen/screen_font.h"
#include "platform/bios/video_bios.h"
#include "platform/codepage/cp437.h"
#include "platform/devices/vga.h"
#include "platform/machine/heap.h"
#include "platform/machine/memory.h"
#include "tests/support/test_machine.h"

namespace {

void put_cell(int row, int column, uint8_t character, uint8_t attribute) {
  // Each cell takes two bytes, the character and then its attribute, in rows of 80.
  uint16_t offset = static_cast<uint16_t>((row * 80 + column) * 2);
  mem_write8(FarPtr{TEXT_SEGMENT, offset}, character);
  mem_write8(FarPtr{TEXT_SEGMENT, static_cast<uint16_t>(offset + 1)}, attribute);
}

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// On failure the image comes back with width and height 0, so the caller's size checks fail before
// any pixel is indexed.
Image read_png(const std::string& path) {
  Image image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
  // Asking for plain RGB makes libpng convert whatever the file holds to three bytes a pixel,
  // which the loop below packs as 0xRRGGBB.
  png.format = PNG_FORMAT_RGB;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) return image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  for (size_t i = 0; i + 2 < bytes.size(); i += 3) {
    image.pixels.push_back((static_cast<uint32_t>(bytes[i]) << 16) |
                           (static_cast<uint32_t>(bytes[i + 1]) << 8) | bytes[i + 2]);
  }
  return image;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Gives the packed colour a register should have in the PNG, through the same widening from six to
// eight bits, so it compares directly with the pixels from read_png.
uint32_t shown(uint8_t dac_register) {
  const DacColour c = vga_state().dac[dac_register];
  return (static_cast<uint32_t>(dac_to_8bit(c.r)) << 16) |
         (static_cast<uint32_t>(dac_to_8bit(c.g)) << 8) | dac_to_8bit(c.b);
}

// A window on columns 10-20, rows 2-3 (0-based) with its shadow, drawn as
// the viewer draws it: 0xDC beside the top row, 0xDB down the right, 0xDF
// under it, all in colour 5 on colour 1.
TEST(DumpPng, ShadowHalfBlocksMeetTheWindowEdgePixelForPixel) {
  TestMachine machine;
  FarPtr font = heap_alloc(sizeof SCREEN_FONT);
  mem_copy_in(font, SCREEN_FONT, sizeof SCREEN_FONT);
  bios_load_text_font(font, 256, 0, 14, 0);
  // Bit 5 of the start line hides the cursor, which would otherwise put foreground pixels into the
  // picture.
  bios_set_cursor_shape(0x20, 0);
  bios_set_dac_register(1, 0, 22, 35);
  bios_set_dac_register(5, 0, 10, 25);
  bios_set_dac_register(7, 45, 45, 45);
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) put_cell(row, column, ' ', 0x17);
  }
  for (int row = 2; row <= 3; ++row) {
    for (int column = 10; column <= 20; ++column) put_cell(row, column, ' ', 0x70);
  }
  // The lower half block starts the shadow half a row below the window's top edge, and the upper
  // half blocks end it half a row below the bottom edge.
  put_cell(2, 21, 0xDC, 0x15);
  put_cell(3, 21, 0xDB, 0x15);
  for (int column = 11; column <= 21; ++column) put_cell(4, column, 0xDF, 0x15);

  std::string path = machine.host_path("window.png");
  ASSERT_TRUE(dump_png(path));
  Image image = read_png(path);
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 350);
  const uint32_t background = shown(1), shadow = shown(5), window = shown(7);
  // If two of the colours were equal, a misplaced edge could go unseen.
  ASSERT_NE(background, shadow);
  ASSERT_NE(shadow, window);
  // The expected picture from the geometry alone, over the window's
  // surroundings (pixel columns 72-183, rows 14-83).
  for (int y = 14; y < 84; ++y) {
    for (int x = 72; x < 184; ++x) {
      // Cells are 8 by 14 pixels: columns 10 to 20 give x 80 to 167, rows 2 and 3 give y 28 to 55.
      // The half blocks split at 7 rows, so the right shadow begins at y 35 and the lower one ends
      // at y 62.
      bool in_window = x >= 80 && x < 168 && y >= 28 && y < 56;
      bool shadow_right = x >= 168 && x < 176 && y >= 35 && y < 63;
      bool shadow_below = x >= 88 && x < 176 && y >= 56 && y < 63;
      uint32_t want = in_window ? window : (shadow_right || shadow_below) ? shadow : background;
      ASSERT_EQ(image.pixels[y * 640 + x], want) << "x " << x << " y " << y;
    }
  }
}

TEST(DumpText, RowsAreUtf8ThroughCodePage437) {
  TestMachine machine;
  // The bytes mix ASCII, an accented letter, line and block characters, and codes below 0x20 that
  // have a picture in code page 437. Code 0x00 must come out as a space.
  const uint8_t row0[] = {'Z', 'M', 0x82, 0xB3, 0xDB, 0x01, 0x00, 0x7F, 0x1B, 0xE1};
  for (int i = 0; i < 10; ++i) put_cell(0, i, row0[i], 0x07);
  put_cell(24, 79, '!', 0x07);
  std::string path = machine.host_path("screen.txt");
  ASSERT_TRUE(dump_text(path));
  std::vector<std::string> lines = lines_of(machine.read_file("screen.txt"));
  ASSERT_EQ(lines.size(), 25u);
  // The ten cells take 22 bytes in UTF-8, because the characters need one, two or three bytes
  // each. The remaining 70 cells are spaces.
  EXPECT_EQ(lines[0].substr(0, 22), "ZM\u00E9\u2502\u2588\u263A \u2302\u2190\u00DF");
  EXPECT_EQ(lines[0].substr(22), std::string(70, ' '));
  EXPECT_EQ(lines[24], std::string(79, ' ') + "!");
  for (const std::string& line : lines) {
    for (char c : line) ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20) << "raw control byte";
  }
}

TEST(DumpAttr, TwentyFiveRowsOfEightyHexPairs) {
  TestMachine machine;
  put_cell(0, 0, 'a', 0x4F);
  put_cell(0, 79, 'b', 0x1E);
  put_cell(24, 1, 'c', 0x70);
  ASSERT_TRUE(dump_attr(machine.host_path("attr.txt")));
  std::vector<std::string> lines = lines_of(machine.read_file("attr.txt"));
  ASSERT_EQ(lines.size(), 25u);
  // Eighty pairs of two digits with 79 spaces between them make 239 characters, with no space at
  // the end.
  for (const std::string& line : lines) ASSERT_EQ(line.size(), 80u * 3 - 1);
  EXPECT_EQ(lines[0].substr(0, 6), "4F 07 ");
  EXPECT_EQ(lines[0].substr(lines[0].size() - 3), " 1E");
  EXPECT_EQ(lines[24].substr(0, 6), "07 70 ");
}

TEST(DumpDac, TwoHundredFiftySixLinesOfSixBitValues) {
  TestMachine machine;
  bios_set_dac_register(0, 1, 2, 3);
  bios_set_dac_register(255, 63, 0, 62);
  ASSERT_TRUE(dump_dac(machine.host_path("dac.txt")));
  std::vector<std::string> lines = lines_of(machine.read_file("dac.txt"));
  ASSERT_EQ(lines.size(), 256u);
  EXPECT_EQ(lines[0], "1 2 3");
  // Register 7 was not set here, so this line shows the colour the machine starts with.
  EXPECT_EQ(lines[7], "42 42 42");
  EXPECT_EQ(lines[255], "63 0 62");
}

TEST(Dumps, UnwritablePathAnswersFalse) {
  TestMachine machine;
  // The parent folders do not exist, so the file cannot be created, and each dump has to report
  // that by its return value.
  std::string path = machine.host_path("no/such/folder/x");
  EXPECT_FALSE(dump_text(path));
  EXPECT_FALSE(dump_attr(path));
  EXPECT_FALSE(dump_png(path));
  EXPECT_FALSE(dump_dac(path));
}

TEST(Cp437, EveryCodeIsAPrintableCharacterOfItsOwn) {
  std::vector<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    char32_t c = CP437_TO_UNICODE[code];
    // Rejects the control ranges 0x00 to 0x1F, 0x7F and 0x80 to 0x9F, which would not print as
    // characters.
    EXPECT_TRUE(c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) << code;
    if (code != 0x00) {  // 0x00 and 0x20 are both blanks
      for (char32_t other : seen) EXPECT_NE(c, other) << code;
      seen.push_back(c);
    }
    // Three bytes are enough because every entry is expected to lie below 0x10000. The buffer gets
    // no terminator; the returned count gives the length.
    char utf8[3];
    int n = cp437_to_utf8(static_cast<uint8_t>(code), utf8);
    EXPECT_EQ(n, c < 0x80 ? 1 : c < 0x800 ? 2 : 3) << code;
  }
  const char expected[] = "\u2591\u2592\u2593";
  const uint8_t shades[] = {0xB0, 0xB1, 0xB2};
  EXPECT_EQ(cp437_to_utf8(shades, 3), expected);
}

}  // namespace
