/*
 * Runs the whole viewer through zmview_main on a simulated machine, with a KeyFeeder supplying the
 * keys that steer it and end it. A test sets up files and keys, calls run(), then checks what the
 * program left behind: video mode, interrupt vectors, directory, settings file. What exists only
 * during the run is caught by callbacks, from the screen watch when a picture is drawn and from
 * the key conditions while the program waits.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/format/animation_format.h"
#include "platform/bios/video_bios.h"
#include "platform/machine/machine.h"
#include "platform/machine/vectors.h"
#include "tests/support/screen_watch.h"
#include "tests/textui/browser_test_support.h"
#include "viewer/anim/extended_memory.h"
#include "viewer/anim/loader.h"
#include "viewer/shell/dos_handlers.h"
#include "viewer/shell/zmview_main.h"
#include "viewer/sound/speaker_output.h"

namespace {

using namespace browser_test;

// Shared by the screen watch, which raises it, and the key conditions, which wait on it. It
// outlives each fixture, so the constructor sets it back to 0.
int pictures_drawn = 0;

class Startup : public ViewerTest {
 protected:
  Startup() {
    shell.settings_path[0] = '\0';
    pictures_drawn = 0;
    watch_.on_picture = [](const DrawnPicture&) { ++pictures_drawn; };
  }

  // The viewer run as DOS starts it, with an optional argument.
  int run(const char* argument = nullptr) {
    char program[] = "Z:\\ZMVIEW.EXE";
    std::string arg = argument != nullptr ? argument : "";
    char* argv[] = {program, arg.data(), nullptr};
    // Starts at -1 so that a run that never returns cannot pass for exit code 0.
    int code = -1;
    EXPECT_TRUE(runs_to_end([&] { code = zmview_main(argument != nullptr ? 2 : 1, argv); }));
    return code;
  }

  static std::string film() {
    zmw::AnimationV3 a;
    a.title = "Film";
    a.pictures = {zmw::solid_picture(8, 8, 1)};
    // One frame showing picture 0, then the end command, so a single play draws exactly one
    // picture.
    a.frames = {0, CMD_END};
    return zmw::write_v3(a);
  }

  ScreenWatch watch_;
};

TEST_F(Startup, PreparesTheMachineAndQuitsToPlainTextMode) {
  KeyFeeder keys;
  keys.add(ESC);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(keys.all_fed());
  EXPECT_STREQ(shell.program_path, "Z:\\ZMVIEW.EXE");
  EXPECT_STREQ(shell.settings_path, "Z:\\ZMVIEW.CFG");
  EXPECT_STREQ(dos_getenv("PROMPT"), "[ZM VIEWER] $p$g");
  EXPECT_EQ(dos_get_vector(CRITICAL_ERROR_VECTOR), register_native(critical_error_handler));
  EXPECT_EQ(dos_get_vector(BREAK_VECTOR), register_native(break_handler));
  EXPECT_GT(timing.delay_factor, 0.0f);
  // No settings file was there before the run; the program has written one itself.
  EXPECT_TRUE(machine_.file_exists("ZMVIEW.CFG"));
  EXPECT_EQ(bios_get_video_mode(), 3);
  EXPECT_EQ(screen_text(1, 1, 80), std::string(80, ' '));
  EXPECT_EQ(pictures_drawn, 0);
}

TEST_F(Startup, CommandLineFilePlaysBeforeTheBrowserListsItsDirectory) {
  machine_.write_file("ANIM/FILM.ZM", film());
  machine_.write_file("ANIM/OTHER.ZM", film());
  KeyFeeder keys;
  // Esc only once the browser is up: earlier it would skip the title.
  keys.add(ESC, [] { return pictures_drawn > 0 && bios_get_video_mode() == 3; });
  // Only FILM.ZM exists, so the extension XYZ must give way to the program's own for the film to
  // play.
  EXPECT_EQ(run("C:\\ANIM\\FILM.XYZ"), 0);
  EXPECT_EQ(pictures_drawn, 1);
  char dir[65] = {};
  dos_getcwd(0, dir);
  EXPECT_STREQ(dir, "ANIM");
  bool listed = false;
  // Entries count from 1. Finding OTHER, which was not named on the command line, shows that the
  // browser lists the film's directory.
  for (int i = 1; i <= browser.entry_count; ++i)
    listed = listed || entry_text(i).rfind("OTHER", 0) == 0;
  EXPECT_TRUE(listed);
}

// The handle of the film's one picture while it is on the screen.
uint16_t g_handle_seen = 0;

TEST_F(Startup, FindsTheExtendedMemoryDriverFirstAndKeepsPicturesThere) {
  machine_.write_file("FILM.ZM", film());
  g_handle_seen = 0;
  // This replaces the fixture's callback, so it has to count the picture too, or the Esc below
  // would never be released. The handle is noted here because the memory is given back before
  // run() returns.
  watch_.on_picture = [](const DrawnPicture&) {
    ++pictures_drawn;
    g_handle_seen = animation.pictures.xms_handle[0];
  };
  KeyFeeder keys;
  keys.add(ESC, [] { return pictures_drawn > 0 && bios_get_video_mode() == 3; });
  EXPECT_EQ(run("FILM"), 0);
  EXPECT_TRUE(animation.xms_present);
  EXPECT_NE(g_handle_seen, 0);
  EXPECT_EQ(xms_free_kb(), XMS_KB_DEFAULT);  // released again
}

TEST_F(Startup, VersionTwoFileOnTheCommandLineIsReportedByTheBrowser) {
  zmw::AnimationV2 v2;
  v2.title = "Old";
  v2.frames = {0};
  const std::string bytes = zmw::write_v2(v2);
  machine_.write_file("OLD.ZM", bytes);
  bool reported = false;
  KeyFeeder keys;
  // Once set, reported stays set, even after the message has left the screen.
  keys.watch([&] {
    for (int y = 1; y <= 25; ++y) reported = reported || screen_row_contains(y, "UPGRADING NEEDED");
  });
  // The x is held back until the message has been seen; the Esc after it ends the program.
  keys.add(character('x'), [&] { return reported; });
  keys.add(ESC);
  EXPECT_EQ(run("OLD"), 0);
  EXPECT_TRUE(reported);
  EXPECT_EQ(pictures_drawn, 0);
  // The old file is only reported, not converted: its bytes must be unchanged.
  EXPECT_EQ(machine_.read_file("OLD.ZM"), bytes);
}

// The settings file with every field its default but the sound device.
std::string settings_with_device(uint8_t device) {
  std::string bytes(24, '\0');
  // The device is the fourth of these seven bytes and so lands at offset 27; 24 + 7 gives the 31
  // bytes that read_settings accepts.
  for (uint8_t b : {uint8_t{1}, uint8_t{0}, uint8_t{8}, device, uint8_t{1}, uint8_t{0}, uint8_t{0}})
    bytes += static_cast<char>(b);
  return bytes;
}

TEST_F(Startup, SpeakerOwnsTheTimerFromStartUpToExitUnlessSoundIsOff) {
  struct Case {
    const char* what;
    bool settings_file;
    uint8_t device;
    bool speaker_hooked;
    uint8_t device_saved;
  };
  // The case without a file has to come first, since each run leaves a ZMVIEW.CFG behind. Its
  // device value is not used.
  const Case cases[] = {
      {"no settings file: the card is tried and the speaker taken", false, 0, true, SOUND_SPEAKER},
      {"card chosen, none in the machine", true, SOUND_CARD, true, SOUND_SPEAKER},
      {"sound off", true, SOUND_NONE, false, SOUND_NONE},
  };
  const FarPtr bios_clock = dos_get_vector(TIMER_INTERRUPT);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The run before may have changed the device and card flag, which would otherwise carry over
    // into this case.
    reset_sound_state();
    if (c.settings_file) machine_.write_file("ZMVIEW.CFG", settings_with_device(c.device));
    bool hooked_while_browsing = false;
    KeyFeeder keys;
    // Once the main screen shows its speed bar, the browser is up.
    keys.add(ESC, [&] {
      // The condition also samples the vector each time it is asked; the sample that counts is the
      // last, taken when the speed bar is up and Esc is released.
      hooked_while_browsing = dos_get_vector(TIMER_INTERRUPT) == register_native(speaker_tick);
      return screen_text(4, 21, 1) == "\xDB";
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(hooked_while_browsing, c.speaker_hooked);
    EXPECT_EQ(dos_get_vector(TIMER_INTERRUPT), bios_clock);
    const std::string saved = machine_.read_file("ZMVIEW.CFG");
    ASSERT_EQ(saved.size(), 31u);
    EXPECT_EQ(static_cast<uint8_t>(saved[27]), c.device_saved);
    // The files of the last two cases hold 1 here, so the 0 comes from the run, which had no card
    // to find.
    EXPECT_EQ(static_cast<uint8_t>(saved[28]), 0) << "the card flag achieved is kept";
  }
}

}  // namespace
