/*
 * Checks how the viewer takes its command-line argument: the path is split into DOS parts, then
 * the argument is run on a test machine as a file, a directory or a drive. Each test film shows
 * one picture whose colour identifies the file, and a screen watch records what was drawn in two
 * globals. The tests set those beside the shell's pending status, its current file name and the
 * DOS current directory. The last tests call the critical-error and break handlers directly and
 * through their vectors.
 */
#include "viewer/shell/command_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/format/animation_format.h"
#include "common/textscreen/text_screen.h"
#include "platform/devices/keyboard.h"
#include "platform/dos/dos.h"
#include "platform/host/boot.h"
#include "platform/machine/cpu.h"
#include "platform/machine/memory.h"
#include "platform/machine/vectors.h"
#include "tests/support/screen_watch.h"
#include "tests/support/test_machine.h"
#include "tools/zmwriter/zm_writer.h"
#include "viewer/anim/loader.h"
#include "viewer/playback/timing.h"
#include "viewer/shell/dos_handlers.h"
#include "viewer/shell/shell_state.h"
#include "viewer/textui/browser.h"

namespace {

// The drive keeps its colon, the directory its backslashes and the extension its dot. The last dot
// after the directory starts the extension, so A.B.C gives A.B and .C, while the dot in
// OLD.DIR\FILM gives none. Names are cut to 8 characters and extensions to 4 with the dot:
// TOOLONGNAME.LONGEXT becomes TOOLONGN and .LON.
TEST(SplitDosPath, PartsKeepTheirMarks) {
  const struct {
    const char* path;
    const char* drive;
    const char* directory;
    const char* name;
    const char* extension;
  } cases[] = {
      {"FILM", "", "", "FILM", ""},
      {"C:\\ANIM\\FILM.XYZ", "C:", "\\ANIM\\", "FILM", ".XYZ"},
      {"D:", "D:", "", "", ""},
      {"SUBDIR\\", "", "SUBDIR\\", "", ""},
      {"\\", "", "\\", "", ""},
      {"a:film.zm", "a:", "", "film", ".zm"},
      {"OLD.DIR\\FILM", "", "OLD.DIR\\", "FILM", ""},
      {"..", "", "", "..", ""},
      {"A.B.C", "", "", "A.B", ".C"},
      {"FILM.", "", "", "FILM", "."},
      {"TOOLONGNAME.LONGEXT", "", "", "TOOLONGN", ".LON"},
  };
  for (const auto& c : cases) {
    DosPathParts parts;
    split_dos_path(c.path, parts);
    EXPECT_STREQ(parts.drive, c.drive) << c.path;
    EXPECT_STREQ(parts.directory, c.directory) << c.path;
    EXPECT_STREQ(parts.name, c.name) << c.path;
    EXPECT_STREQ(parts.extension, c.extension) << c.path;
  }
}

int pictures_drawn = 0;
// Not cleared with pictures_drawn, so it tells something about a play only when a picture was
// drawn during it.
uint16_t last_picture = 0;

// Picture `mark` (of mark + 1 pictures, picture i in colour i + 1) is the one
// a play shows, so the file that was played can be told apart.
std::string film(uint16_t mark) {
  zmw::AnimationV3 a;
  a.title = "Film";
  for (uint16_t i = 0; i <= mark; ++i)
    a.pictures.push_back(zmw::solid_picture(8, 8, static_cast<uint8_t>(i + 1)));
  // Only picture `mark` is shown: film(2) holds colours 1, 2 and 3 and draws the one in colour 3,
  // from which the watch's `colour - 1` gives 2 again.
  a.frames = {mark, CMD_END};
  return zmw::write_v3(a);
}

class CommandLine : public ::testing::Test {
 protected:
  CommandLine() {
    restore_text_mode();
    load_screen_font(FontTarget::TEXT);
    watch_pictures();
    // The title's key polls must not read as a program stuck waiting.
    keyboard_set_exhausted_query([] { return false; });
  }
  // The query lives in the keyboard and not in the fixture, so it is taken out here or it would
  // outlast the test.
  ~CommandLine() override { keyboard_set_exhausted_query(nullptr); }

  // Counts the pictures drawn from now on (again after a reboot, which stops
  // the platform's observers).
  void watch_pictures() {
    pictures_drawn = 0;
    // Assignment alone would build the new watch before destroying the old one, and for a moment
    // both would exist.
    watch_.reset();
    watch_ = std::make_unique<ScreenWatch>();
    watch_->on_picture = [](const DrawnPicture& p) {
      ++pictures_drawn;
      last_picture = static_cast<uint16_t>(p.colour - 1);
    };
  }

  // Drive 0 means the current drive. DOS gives the path without drive letter or leading backslash,
  // so the root reads as "".
  static std::string current_directory() {
    char dir[65] = {};
    dos_getcwd(0, dir);
    return dir;
  }

  // Declared before watch_: the machine is up before any watch is made, and the watch is destroyed
  // while the machine still exists.
  TestMachine machine_;
  std::unique_ptr<ScreenWatch> watch_;
};

TEST_F(CommandLine, NamePlaysThatFileFromTheCurrentDirectory) {
  machine_.write_file("FILM.ZM", film(2));
  handle_command_line("FILM");
  EXPECT_EQ(shell.pending_status, LOAD_OK);
  EXPECT_GT(pictures_drawn, 0);
  EXPECT_EQ(last_picture, 2);
  EXPECT_EQ(current_directory(), "");
  // Back in text mode with every block given back.
  EXPECT_TRUE(animation.pictures.conventional[0].is_null());
}

// Three files share the name FILM. The one in the root would show picture 1 and the .XYZ is no
// film, so picture 3 proves that ANIM\FILM.ZM was played.
TEST_F(CommandLine, FullPathEntersItsDirectoryAndIgnoresTheExtension) {
  machine_.write_file("FILM.ZM", film(1));
  machine_.write_file("ANIM/FILM.ZM", film(3));
  machine_.write_file("ANIM/FILM.XYZ", "not an animation");
  handle_command_line("C:\\ANIM\\FILM.XYZ");
  EXPECT_EQ(shell.pending_status, LOAD_OK);
  EXPECT_EQ(last_picture, 3);
  EXPECT_EQ(current_directory(), "ANIM");
  EXPECT_STREQ(shell.current_file_name, "FILM.ZM");
}

TEST_F(CommandLine, DirectoryArgumentIsEnteredAndNothingPlays) {
  for (const char* argument : {"SUBDIR", "SUBDIR\\", "subdir"}) {
    // The argument before has left SUBDIR current; from there the next relative name would be
    // looked up in the wrong place.
    ASSERT_EQ(dos_chdir("C:\\"), DOS_OK);
    // A film of the same name lies both beside the directory and inside it, so the test also shows
    // that the directory wins and that entering it starts nothing.
    machine_.write_file("SUBDIR.ZM", film(0));
    machine_.write_file("SUBDIR/SUBDIR.ZM", film(0));
    pictures_drawn = 0;
    handle_command_line(argument);
    EXPECT_EQ(current_directory(), "SUBDIR") << argument;
    EXPECT_EQ(pictures_drawn, 0) << argument;
    EXPECT_EQ(shell.pending_status, LOAD_OK) << argument;
    EXPECT_STREQ(shell.current_file_name, "") << argument;
  }
}

TEST_F(CommandLine, VersionTwoFileIsReportedNotConverted) {
  zmw::AnimationV2 v2;
  v2.title = "Old";
  v2.frames = {0};
  const std::string bytes = zmw::write_v2(v2);
  machine_.write_file("OLD.ZM", bytes);
  handle_command_line("OLD");
  EXPECT_EQ(shell.pending_status, LOAD_NEEDS_UPGRADE);
  EXPECT_STREQ(shell.current_file_name, "");
  EXPECT_EQ(pictures_drawn, 0);
  EXPECT_EQ(machine_.read_file("OLD.ZM"), bytes);
}

TEST_F(CommandLine, MissingFileLeavesItsStatusAndABlankScreen) {
  fill_rect(1, 1, SCREEN_COLUMNS, SCREEN_ROWS, 'x', PLANE_CHARACTERS);
  handle_command_line("NOFILM.ZM");
  EXPECT_EQ(shell.pending_status, LOAD_NOT_FOUND);
  EXPECT_STREQ(shell.current_file_name, "");
  // The screen was blanked before the attempt.
  EXPECT_EQ(mem_read8(FarPtr{TEXT_SEGMENT, 0}), ' ');
  // A text cell is a character byte and then an attribute byte. Offset 1 is the first cell's
  // attribute and 3999, or 80 × 25 × 2 - 1, the last one's.
  EXPECT_EQ(mem_read8(FarPtr{TEXT_SEGMENT, 1}), 0);
  EXPECT_EQ(mem_read8(FarPtr{TEXT_SEGMENT, 3999}), 0);
}

TEST_F(CommandLine, DriveOnlyMakesThatDriveCurrent) {
  // Reboot with a second drive D: over a folder of its own.
  machine_.write_file("DDRIVE/FILM.ZM", film(0));
  MachineConfig config;
  DosConfig dos = dos_config_over_folder(machine_.root());
  dos.drives.push_back({'D', machine_.host_path("DDRIVE")});
  boot_platform(config, dos);
  watch_pictures();
  reset_text_screen_state();
  restore_text_mode();

  for (const char* argument : {"D:", "d:"}) {
    // DOS counts drives from 0 for A:, so 2 is C: and 3 is D:. Going back to C: makes each
    // spelling prove its own change.
    dos_select_disk(2);
    handle_command_line(argument);
    EXPECT_EQ(dos_get_disk(), 3) << argument;
    EXPECT_EQ(pictures_drawn, 0) << argument;
    EXPECT_EQ(shell.pending_status, LOAD_OK) << argument;
  }
  // A drive that does not exist is ignored.
  handle_command_line("Q:");
  EXPECT_EQ(dos_get_disk(), 3);
}

TEST(CriticalError, DiskOrDeviceStatusAndFail) {
  TestMachine machine;
  CpuRegs disk;
  // By the DOS convention the top bit of AH is clear for a disk error and set for another device:
  // 0x0100 has AH 0x01, 0x8000 has AH 0x80. The handler's answer goes back in AL.
  disk.ax = 0x0100;
  critical_error_handler(disk);
  EXPECT_EQ(shell.pending_status, LOAD_DISK_ERROR);
  EXPECT_EQ(disk.al(), CRITICAL_ERROR_FAIL);

  CpuRegs device;
  device.ax = 0x8000;
  critical_error_handler(device);
  EXPECT_EQ(shell.pending_status, LOAD_DEVICE_ERROR);
  EXPECT_EQ(device.al(), CRITICAL_ERROR_FAIL);
}

TEST(CriticalError, HandlersAreInTheirVectorsAndRunThroughThem) {
  TestMachine machine;
  install_dos_handlers();
  // The comparison relies on register_native giving the same address each time it is handed the
  // same function.
  EXPECT_EQ(dos_get_vector(CRITICAL_ERROR_VECTOR), register_native(critical_error_handler));
  EXPECT_EQ(dos_get_vector(BREAK_VECTOR), register_native(break_handler));

  CpuRegs regs;
  regs.ax = 0x8000;
  raise_interrupt(CRITICAL_ERROR_VECTOR, regs);
  EXPECT_EQ(shell.pending_status, LOAD_DEVICE_ERROR);
  EXPECT_EQ(regs.al(), CRITICAL_ERROR_FAIL);

  // The interrupt above left a device error, so the status is cleared to show that the break
  // handler sets none.
  shell.pending_status = LOAD_OK;
  CpuRegs brk;
  raise_interrupt(BREAK_VECTOR, brk);
  EXPECT_EQ(shell.pending_status, LOAD_OK);
  EXPECT_FALSE(brk.carry);

  // Ctrl-Break during a DOS call: the program goes on.
  keyboard_request_break();
  EXPECT_NO_THROW(dos_get_disk());
  EXPECT_FALSE(keyboard_take_break_request());
}

}  // namespace
