/*
 * Runs dos_shell from the viewer's screen and checks what it leaves behind: the banner on a plain
 * screen, the border, the cursor, the viewer's colours and the pending status. With less than
 * 10000 bytes of heap it must refuse before it touches the screen.
 */
#include "platform/bios/video_bios.h"
#include "platform/machine/heap.h"
#include "tests/support/no_desktop.h"
#include "tests/textui/browser_test_support.h"
#include "viewer/shell/child_process.h"

using namespace browser_test;

namespace {

class DosShellTest : public ViewerTest {
  NoDesktop no_desktop_;
};

// Colour 6 is the one out of line: its red, green and blue are looked for in register 20.
bool dac_shows(const TextPalette& palette) {
  // Text colours 0-7 sit in these DAC registers.
  constexpr int REGISTER[8] = {0, 1, 2, 3, 4, 5, 20, 7};
  for (int i = 0; i < 8; ++i) {
    const DacColour c = vga_state().dac[REGISTER[i]];
    const TextColour want = palette.colour[i];
    if (c.r != want.red || c.g != want.green || c.b != want.blue) return false;
  }
  return true;
}

TEST_F(DosShellTest, PlainScreenWithTheBannerOfTheLanguage) {
  const std::pair<Language, std::string> cases[] = {
      {LANGUAGE_ENGLISH, "Type EXIT to return in ZM VIEWER"},
      {LANGUAGE_ITALIAN, "EXIT per tornare nel ZM VIEWER"},
  };
  for (const auto& [lang, banner] : cases) {
    language = lang;
    draw_main_screen();
    // Border 1 and an unusual colour 7 make the checks below tell: the border must have been
    // reset, and the palette put back as it was changed here.
    set_border_colour(1);
    text_palette.colour[7] = TextColour{1, 2, 3};
    dos_shell();
    EXPECT_EQ(screen_text(1, 1, 80), banner + std::string(80 - banner.size(), ' '));
    EXPECT_EQ(screen_attribute(1, 1), 0x07);
    EXPECT_EQ(screen_text(1, 2, 80), std::string(80, ' '));
    EXPECT_EQ(vga_state().overscan, 0);
    EXPECT_EQ(vga_state().cursor_start & 0x20, 0);  // shown
    // The child has gone: the viewer's colours are back on the DAC.
    EXPECT_TRUE(dac_shows(text_palette));
    EXPECT_EQ(shell.pending_status, LOAD_OK);
  }
}

TEST_F(DosShellTest, WithoutComspecItComesBackAtOnce) {
  ASSERT_EQ(dos_putenv("COMSPEC="), 0);
  ASSERT_EQ(dos_getenv("COMSPEC"), nullptr);
  dos_shell();
  EXPECT_TRUE(screen_row_contains(1, "Type EXIT to return in ZM VIEWER"));
  EXPECT_TRUE(dac_shows(text_palette));
  EXPECT_EQ(shell.pending_status, LOAD_OK);
}

TEST_F(DosShellTest, TooLittleMemoryLeavesTheScreenAlone) {
  // The heap counts in 16-byte paragraphs, so 9984 is the largest amount below the 10000 that
  // suffice in the next test.
  leave_heap_free(10000 - 16);
  const std::string before = screen_text(1, 1, 80) + screen_text(1, 21, 80);
  dos_shell();
  EXPECT_EQ(shell.pending_status, LOAD_NO_MEMORY);
  EXPECT_EQ(screen_text(1, 1, 80) + screen_text(1, 21, 80), before);
  // The border is still the viewer's; a shell that had started would have set it to 0.
  EXPECT_EQ(vga_state().overscan, 1);
}

TEST_F(DosShellTest, TenThousandBytesAreEnough) {
  leave_heap_free(10000);
  dos_shell();
  EXPECT_EQ(shell.pending_status, LOAD_OK);
  EXPECT_TRUE(screen_row_contains(1, "Type EXIT to return in ZM VIEWER"));
}

}  // namespace
