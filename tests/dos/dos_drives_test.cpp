// Drives, current directories, host paths, the program drive Z:.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_boot.h"
#include "tests/support/test_machine.h"

namespace {

// Boots the DOS layer over a temporary host folder and checks how drive letters, current
// directories and paths map between the two sides. Most tests lay out host folders first, then
// call dos_boot with the mapping from config_for, and only then make DOS calls; the others use the
// drive C: that TestMachine sets up. The current drive and each drive's current directory persist
// between calls, so within a test the later expectations build on the earlier chdir and select
// calls. Results are checked both through DOS calls and on the host files themselves.
std::string cwd_of(uint8_t drive) {
  // Sixty-four characters of path and the terminator. The path comes back without drive letter or
  // leading backslash, so a root reads as "".
  char buffer[65] = {};
  EXPECT_EQ(dos_getcwd(drive, buffer), DOS_OK);
  return buffer;
}

// D:'s folder lies inside C:'s, so a host file under d could be named through either drive;
// several tests depend on this overlap.
DosConfig config_for(const TestMachine& m) {
  DosConfig c;
  c.drives = {{'C', m.root()}, {'D', m.host_path("d")}};
  c.current_host_dir = m.host_path("anim");
  c.program_host_dir = m.host_path("bin");
  c.config_host_dir = m.host_path("config/zmview");
  c.environment = {"COMSPEC=Z:\\COMMAND.COM"};
  return c;
}

TEST(DosDrives, SelectGetAndMissingDrives) {
  TestMachine m;
  std::filesystem::create_directories(m.host_path("d"));
  std::filesystem::create_directories(m.host_path("anim"));
  dos_boot(config_for(m));
  // Drive 2 is C:, counted from A: as 0. It is current because the starting host folder, anim,
  // belongs to C:.
  EXPECT_EQ(dos_get_disk(), 2);
  EXPECT_EQ(cwd_of(0), "ANIM");
  struct Case {
    uint8_t drive;
    bool exists;
  } cases[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, false}, {25, true}, {26, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(dos_drive_exists(c.drive), c.exists) << int(c.drive);
    // Back to C: before each case, so that a refused selection shows as the drive still being 2.
    dos_select_disk(2);
    // The call returns 26 for a missing drive too, so only dos_get_disk tells whether the
    // selection took effect.
    EXPECT_EQ(dos_select_disk(c.drive), 26);
    EXPECT_EQ(dos_get_disk(), c.exists ? c.drive : 2) << int(c.drive);
  }
  char buffer[65];
  // dos_getcwd counts from 1 and keeps 0 for the current drive, while dos_select_disk counts from
  // 0: E: is 5 here but 4 in the table above.
  EXPECT_EQ(dos_getcwd(5, buffer), DOS_ERROR_INVALID_DRIVE);  // E:
  EXPECT_EQ(cwd_of(4), "");                                   // D:
}

TEST(DosDrives, ChdirPerDriveAndTheRootHolds) {
  TestMachine m;
  m.write_file("anim/Old Films/x.zm", "");
  m.write_file("d/music/y.zm", "");
  dos_boot(config_for(m));
  EXPECT_EQ(dos_chdir("OLDFIL~1"), DOS_OK);
  EXPECT_EQ(cwd_of(0), "ANIM\\OLDFIL~1");
  EXPECT_EQ(dos_chdir("D:\\MUSIC"), DOS_OK);  // D:'s directory, C: stays current
  EXPECT_EQ(dos_get_disk(), 2);
  EXPECT_EQ(cwd_of(4), "MUSIC");
  EXPECT_EQ(cwd_of(0), "ANIM\\OLDFIL~1");
  EXPECT_EQ(dos_chdir(".."), DOS_OK);
  EXPECT_EQ(cwd_of(0), "ANIM");
  // ANIM is one level deep, so the first step reaches the root and the other three stay there
  // without an error.
  EXPECT_EQ(dos_chdir("..\\..\\..\\.."), DOS_OK);
  EXPECT_EQ(cwd_of(0), "");
  EXPECT_EQ(host_path_for_dos_name("C:\\..\\..\\ANIM"), m.host_path("anim"));
  // The ".." stops at D:'s root, and d holds no "anim". The anim folder beside it on the host must
  // not be found this way.
  EXPECT_EQ(host_path_for_dos_name("D:\\..\\ANIM"), "");
  // The failing rows must leave the current directory at the root, since "anim\" is then looked up
  // from there. A trailing backslash is accepted.
  struct Case {
    const char* path;
    uint16_t result;
  } cases[] = {{"", DOS_ERROR_PATH_NOT_FOUND},
               {"NOSUCH", DOS_ERROR_PATH_NOT_FOUND},
               {"ANIM\\X.ZM", DOS_ERROR_PATH_NOT_FOUND},
               {"Q:\\", DOS_ERROR_PATH_NOT_FOUND},
               {"anim\\", DOS_OK},
               {"\\", DOS_OK}};
  for (const Case& c : cases) EXPECT_EQ(dos_chdir(c.path), c.result) << c.path;
}

TEST(DosDrives, NothingEscapesTheDriveFolder) {
  TestMachine m;
  m.write_file("inner/keep", "");
  std::string outside = std::filesystem::path(m.root()).parent_path().string();
  std::string name = std::filesystem::path(m.root()).filename().string();
  uint16_t h = 0;
  // Both ".." are absorbed at the root, so the file lands in C:'s own folder.
  ASSERT_EQ(dos_create("C:\\..\\..\\ESCAPE.TXT", 0, h), DOS_OK);
  dos_close(h);
  EXPECT_TRUE(m.file_exists("ESCAPE.TXT"));
  ASSERT_EQ(dos_chdir("INNER"), DOS_OK);
  // From INNER one ".." reaches the root and the rest are absorbed, in the source and the target
  // alike.
  ASSERT_EQ(dos_rename("..\\..\\..\\ESCAPE.TXT", "..\\..\\..\\..\\MOVED.TXT"), DOS_OK);
  EXPECT_TRUE(m.file_exists("MOVED.TXT"));
  EXPECT_FALSE(std::filesystem::exists(outside + "/ESCAPE.TXT"));
  EXPECT_FALSE(std::filesystem::exists(outside + "/MOVED.TXT"));
  // The drive's own folder is not reachable under its host name from above.
  EXPECT_EQ(dos_chdir(("..\\..\\" + name.substr(0, 8)).c_str()), DOS_ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(dos_create("A/B", 0, h), DOS_ERROR_PATH_NOT_FOUND);
}

TEST(DosDrives, LinksInADriveFolderLeadNowhereOutsideIt) {
  TestMachine m;
  namespace fs = std::filesystem;
  m.write_file("d/real.zm", "inside");
  m.write_file("d/sub/x.zm", "");
  m.write_file("outside/secret.zm", "secret");
  // Link targets are relative to d, so this one leads to the "outside" folder next to it. That
  // folder is within C: but not within D:, and the limit holds for each drive by itself.
  fs::create_directory_symlink("../outside", m.host_path("d/UP"));
  fs::create_symlink("../outside/secret.zm", m.host_path("d/LINK.ZM"));
  fs::create_symlink("real.zm", m.host_path("d/INNER.ZM"));
  fs::create_directory_symlink("sub", m.host_path("d/INSUB"));
  // A plain host create would follow this link and make the missing target outside the drive.
  fs::create_symlink("../outside/made.zm", m.host_path("d/MADE.ZM"));  // dangling
  dos_boot(config_for(m));

  uint16_t h = 0;
  EXPECT_EQ(dos_chdir("D:\\UP"), DOS_ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(dos_open("D:\\UP\\SECRET.ZM", DOS_OPEN_READ, h), DOS_ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(dos_open("D:\\LINK.ZM", DOS_OPEN_READ, h), DOS_ERROR_FILE_NOT_FOUND);
  // Which error comes back is left open; what counts is that the link's target is neither emptied
  // nor made, as the host checks below confirm.
  EXPECT_NE(dos_create("D:\\LINK.ZM", 0, h), DOS_OK);
  EXPECT_NE(dos_create("D:\\MADE.ZM", 0, h), DOS_OK);
  EXPECT_NE(dos_rename("D:\\REAL.ZM", "D:\\UP\\REAL.ZM"), DOS_OK);
  EXPECT_EQ(m.read_file("outside/secret.zm"), "secret");
  EXPECT_FALSE(fs::exists(m.host_path("outside/made.zm")));
  EXPECT_FALSE(fs::exists(m.host_path("outside/real.zm")));

  // Links that stay inside work as the files and folders they name.
  ASSERT_EQ(dos_open("D:\\INNER.ZM", DOS_OPEN_READ, h), DOS_OK);
  dos_close(h);
  EXPECT_EQ(dos_chdir("D:\\INSUB"), DOS_OK);
  DosFindData f;
  std::vector<std::string> names;
  for (uint16_t r = dos_find_first("D:\\*.*", DOS_ATTR_DIRECTORY, f); r == DOS_OK;
       r = dos_find_next(f))
    names.emplace_back(f.name);
  // UP, LINK.ZM and MADE.ZM are left out of the listing as well, so a search offers no name that
  // an open would refuse.
  EXPECT_EQ(names, (std::vector<std::string>{"INNER.ZM", "INSUB", "REAL.ZM", "SUB"}));
}

TEST(DosDrives, DeepHostPathsStayWithinSixtyFourCharacters) {
  TestMachine m;
  std::string deep = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/HHHHHHHH";
  std::filesystem::create_directories(m.host_path(deep));
  // Seven names of eight letters and six backslashes make 7 * 8 + 6 = 62 characters, which fits.
  EXPECT_EQ(dos_chdir("AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG"),
            DOS_OK);
  // The folder exists on the host, but one more backslash and name would make 71 characters, so
  // the change is refused and the directory stays as it was.
  EXPECT_EQ(dos_chdir("HHHHHHHH"), DOS_ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(cwd_of(0).size(), 62u);
}

TEST(DosDrives, HostPathsAndDosNames) {
  TestMachine m;
  m.write_file("anim/film.zm", "");
  m.write_file("d/long folder name/f.zm", "");
  dos_boot(config_for(m));
  EXPECT_EQ(dos_name_for_host_path(m.host_path("anim/film.zm")), "C:\\ANIM\\FILM.ZM");
  // The longest mapping wins.
  EXPECT_EQ(dos_name_for_host_path(m.host_path("d/long folder name/f.zm")), "D:\\LONGFO~1\\F.ZM");
  EXPECT_EQ(dos_name_for_host_path(m.host_path("d")), "D:\\");
  // The "." and ".." parts are resolved before the drive is looked up.
  EXPECT_EQ(dos_name_for_host_path(m.host_path("anim/../anim/./film.zm")), "C:\\ANIM\\FILM.ZM");
  EXPECT_EQ(dos_name_for_host_path("/definitely/not/mapped"), "");
  EXPECT_EQ(host_path_for_dos_name("D:\\LONGFO~1\\F.ZM"), m.host_path("d/long folder name/f.zm"));
  EXPECT_EQ(host_path_for_dos_name("FILM.ZM"), m.host_path("anim/film.zm"));
  // A name with no host file gives "", not the path where it would be created.
  EXPECT_EQ(host_path_for_dos_name("C:\\NOPE.ZM"), "");
}

TEST(DosDrives, DefaultMapsCToTheHostRoot) {
  TestMachine m;
  // With no drives listed, C: stands for the host's "/".
  DosConfig c;
  c.current_host_dir = m.root();
  dos_boot(c);
  EXPECT_TRUE(dos_drive_exists(2));
  EXPECT_FALSE(dos_drive_exists(3));
  EXPECT_EQ(dos_name_for_host_path("/"), "C:\\");
  std::string dos = dos_name_for_host_path(m.host_path("."));
  ASSERT_FALSE(dos.empty());
  EXPECT_EQ(host_path_for_dos_name(dos.c_str()), m.root());
}

TEST(DosDrives, ProgramDriveShowsProgramsAndConfigFiles) {
  TestMachine m;
  m.write_file("bin/zmview", "#!/bin/sh\n");
  m.write_file("bin/zm-conv", "#!/bin/sh\n");
  chmod(m.host_path("bin/zmview").c_str(), 0755);
  chmod(m.host_path("bin/zm-conv").c_str(), 0755);
  // Not made executable here, and expected to be missing from the listing below.
  m.write_file("bin/other", "");
  std::filesystem::create_directories(m.host_path("anim"));
  dos_boot(config_for(m));

  DosFindData f;
  std::vector<std::string> names;
  for (uint16_t r = dos_find_first("Z:\\*.*", 0, f); r == DOS_OK; r = dos_find_next(f))
    names.emplace_back(f.name);
  // The order counts: ZMVIEW.EXE comes first although '-' sorts before 'V'. The host files have no
  // extension; .EXE is added for DOS.
  EXPECT_EQ(names, (std::vector<std::string>{"ZMVIEW.EXE", "ZM-CONV.EXE"}));
  EXPECT_EQ(host_path_for_dos_name("Z:\\ZM-CONV.EXE"), m.host_path("bin/zm-conv"));

  // The settings file: missing, then created with its folder on first write.
  uint16_t h = 0;
  EXPECT_EQ(dos_open("Z:\\ZMVIEW.CFG", DOS_OPEN_READ, h), DOS_ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(dos_create("Z:\\ZMVIEW.CFG", 0, h), DOS_OK);
  uint16_t done = 0;
  ASSERT_EQ(dos_write_bytes(h, "cfg", 3, done), DOS_OK);
  dos_close(h);
  EXPECT_EQ(m.read_file("config/zmview/ZMVIEW.CFG"), "cfg");
  ASSERT_EQ(dos_open("z:\\zmview.cfg", DOS_OPEN_READ, h), DOS_OK);
  dos_close(h);
  ASSERT_EQ(dos_find_first("Z:\\*.CFG", 0, f), DOS_OK);
  EXPECT_STREQ(f.name, "ZMVIEW.CFG");

  // Programs cannot be overwritten; nothing but *.CFG can be made there.
  EXPECT_EQ(dos_open("Z:\\ZMVIEW.EXE", DOS_OPEN_WRITE, h), DOS_ERROR_ACCESS_DENIED);
  EXPECT_EQ(dos_create("Z:\\ZMVIEW.EXE", 0, h), DOS_ERROR_ACCESS_DENIED);
  EXPECT_EQ(dos_delete("Z:\\ZMVIEW.EXE"), DOS_ERROR_ACCESS_DENIED);
  EXPECT_EQ(dos_create("Z:\\NOTES.TXT", 0, h), DOS_ERROR_ACCESS_DENIED);
  EXPECT_EQ(dos_chdir("Z:\\SUB"), DOS_ERROR_PATH_NOT_FOUND);
  // Both files lie under the same host folder, yet a rename between two drive letters is refused,
  // as in DOS.
  EXPECT_EQ(dos_rename("Z:\\ZMVIEW.CFG", "C:\\X.CFG"), DOS_ERROR_NOT_SAME_DEVICE);
}

}  // namespace
