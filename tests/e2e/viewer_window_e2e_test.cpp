// The viewer in a window on a virtual X display of our own, in real time:
// the film's picture as the script's dump-png has it and as the window
// shows it, scaled to 4:3 without blur; keys typed into the window end the
// film and then the browser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/format/animation_format.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/e2e/program_window.h"

namespace {

// A demo-like film: a striped full screen, a patterned picture over its
// middle, then a wait for a key.
zmw::AnimationV3 film() {
  zmw::AnimationV3 a;
  a.author = "Us";
  zmw::Picture stripes{320, 200, {}};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) stripes.pixels.push_back(uint8_t(32 + (x / 8 + y / 8) % 24));
  }
  a.pictures = {stripes, zmw::pattern_picture(120, 80, 90)};
  a.frames = {0, 1, CMD_WAIT_KEY, CMD_END};
  return a;
}

TEST(ViewerWindowEndToEnd, ShowsTheFilmAsDumpedAndTakesKeys) {
  std::string missing;
  if (!have_window_tools(&missing)) GTEST_SKIP() << missing << " is not installed";
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  TempFolder x_files;
  TempFolder folder;
  zmw::AnimationV3 a = film();
  write_file(folder.path("FILM.ZM"), zmw::write_v3(a));
  XvfbDisplay display(x_files);
  ASSERT_TRUE(display.start());
  // Both pictures are up about a second after the start, and stay while the
  // film waits for a key; the margin is for a loaded machine, where real
  // time runs on while the program waits for the processor.
  write_file(folder.path("run.txt"), "wait 5000\ndump-png " + folder.path("dump.png") + "\n");
  ProgramWindow viewer(folder, display);
  // Once the film plays, the title names it.
  ASSERT_TRUE(viewer.start({built_program("zmview"), "--display=window",
                            "--script=" + folder.path("run.txt"), folder.path("FILM.ZM")},
                           "(FILM\\.ZM - )?zmview"));

  RgbImage dump;
  ASSERT_TRUE(wait_until([&] { return read_png(folder.path("dump.png"), dump); }, 10))
      << viewer.output();
  Screen13 expected;
  expected.draw_centred(a.pictures[0]);
  expected.draw_centred(a.pictures[1]);
  EXPECT_EQ(pixels_differing(dump, expected, a.palette), 0);

  RgbImage shot;
  EXPECT_TRUE(viewer.photograph_until(
      shot, [&](const RgbImage& s) { return differing_pixels(s, dump) == 0; }));
  EXPECT_EQ(shot.width * 3, shot.height * 4) << shot.width << "x" << shot.height;
  EXPECT_EQ(differing_pixels(shot, dump), 0);

  // Esc ends the film's wait for a key; the browser comes back (the
  // comparison does tell pictures apart), and Esc there quits.
  viewer.keys("Escape");
  EXPECT_TRUE(viewer.photograph_until(
      shot, [&](const RgbImage& s) { return differing_pixels(s, dump) > 10000; }));
  viewer.keys("Escape");
  EXPECT_EQ(viewer.exit_status(10), 0) << viewer.output();
  EXPECT_EQ(read_text(folder.path("cfg/zmview/ZMVIEW.CFG")).size(), 31u);
}

// Without an audio device the window's title says so, once, for a while;
// standard error has the same line.
TEST(ViewerWindowEndToEnd, WithoutAnAudioDeviceTheTitleSaysSoOnce) {
  std::string missing;
  if (!have_window_tools(&missing)) GTEST_SKIP() << missing << " is not installed";
  if (!file_exists(built_program("zmview"))) GTEST_SKIP() << "zmview not built";
  TempFolder x_files, folder;
  XvfbDisplay display(x_files);
  ASSERT_TRUE(display.start());
  ProgramWindow viewer(folder, display);
  ASSERT_TRUE(viewer.start({built_program("zmview"), "--display=window"}, "zmview.*",
                           {"SDL_AUDIODRIVER=no-such-driver"}))
      << viewer.output();
  const std::string said = "zmview: no audio device";
  EXPECT_TRUE(
      wait_until([&] { return viewer.title().rfind(said, 0) == 0; }, ProgramWindow::STEP_SECONDS))
      << viewer.title();
  EXPECT_TRUE(viewer.title_becomes("zmview")) << viewer.title();
  viewer.keys("Escape");
  EXPECT_EQ(viewer.exit_status(ProgramWindow::STEP_SECONDS), 0);
  std::vector<std::string> lines = read_lines(folder.path("output"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind(said, 0), 0u) << lines[0];
}

}  // namespace
