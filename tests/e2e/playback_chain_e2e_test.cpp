// The viewer run headless: Enter in the browser plays the first file, whose
// frame list chains into the second; Esc in the second's wait for a key only
// goes on, and its end brings the browser back.
#include <gtest/gtest.h>

#include <string>

#include "common/format/animation_format.h"
#include "tests/e2e/e2e_support.h"
#include "tools/zmwriter/zm_writer.h"

namespace {

zmw::Bytes palette_with(uint8_t green) {
  zmw::Bytes p(ZM_PALETTE_SIZE);
  for (size_t i = 0; i < 256; ++i) {
    p[3 * i] = static_cast<uint8_t>(i % 64);
    p[3 * i + 1] = green;
    p[3 * i + 2] = static_cast<uint8_t>(63 - i % 64);
  }
  return p;
}

TEST(PlaybackEndToEnd, EnterPlaysTheFileAndItsChain) {
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  TempFolder dir;

  zmw::AnimationV3 first;
  first.palette = palette_with(11);
  first.pictures = {zmw::solid_picture(320, 200, 3)};
  first.frames = {0, CMD_WAIT, 300, CMD_CHAIN, 'S', 'E', 'C', 'O', 'N', 'D', 0};
  write_file(dir.path("FIRST.ZM"), zmw::write_v3(first));

  zmw::AnimationV3 second;
  second.palette = palette_with(42);
  second.pictures = {zmw::solid_picture(320, 200, 4)};
  second.frames = {0, CMD_WAIT_KEY, CMD_END};
  write_file(dir.path("SECOND.ZM"), zmw::write_v3(second));

  write_file(dir.path("play.txt"),
             "wait 2000\nkey ENTER\n"
             "wait 2500\ndump-dac first.txt\n"   // in the first file's 3 s wait
             "wait 4000\ndump-dac second.txt\n"  // in the second file's wait for a key
             "key ESC\nwait 3000\ndump-text browser.txt\nquit\n");
  RunResult r = run_program(built_program("zmview"), {"--display=none", "--script=play.txt"},
                            dir.root(), {"XDG_CONFIG_HOME=" + dir.root()});
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  EXPECT_EQ(read_text(dir.path("first.txt")), dac_lines(first.palette));
  EXPECT_EQ(read_text(dir.path("second.txt")), dac_lines(second.palette));
  EXPECT_NE(read_text(dir.path("browser.txt")).find("FIRST"), std::string::npos)
      << read_text(dir.path("browser.txt"));
}

}  // namespace
