// Folders deeper than DOS's current-directory limit: a change of directory
// past it is refused, the way up always works, and a start folder past it
// gets a drive of its own that a child program sees too.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_boot.h"
#include "platform/dos/dos_internal.h"
#include "platform/host/options.h"
#include "tests/support/test_machine.h"

namespace {

namespace fs = std::filesystem;

// Six folders of eight characters: "\AAAAAAAA\...\FFFFFFFF" is 54 characters.
const std::vector<std::string> SIX = {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC",
                                      "DDDDDDDD", "EEEEEEEE", "FFFFFFFF"};
const std::string SIX_HOST = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF";
const std::string SIX_DOS = "\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF";
// Below it, "\ABCDEF.IJ" makes exactly 64 and "\ABCDEF.IJK" 65.
const std::string AT_LIMIT = "ABCDEF.IJ";
const std::string PAST_LIMIT = "ABCDEF.IJK";

std::string cwd_of(uint8_t drive) {
  char buffer[DOS_CWD_BUFFER_SIZE] = {};
  EXPECT_EQ(dos_getcwd(drive, buffer), DOS_OK);
  return buffer;
}

std::string without_root(const std::string& dos) { return dos.substr(1); }

struct ChdirCase {
  const char* what;
  std::string from;  // absolute, on C:
  std::string path;
  uint16_t result;
  std::string cwd_after;  // as getcwd answers it
};

TEST(DosDeepFolders, ChangingDirectoryPastTheLimitIsRefused) {
  TestMachine m;
  fs::create_directories(m.host_path(SIX_HOST + "/" + AT_LIMIT + "/" + "X"));
  fs::create_directories(m.host_path(SIX_HOST + "/" + PAST_LIMIT));
  const std::string six = without_root(SIX_DOS);
  const std::string at = six + "\\" + AT_LIMIT;
  const ChdirCase cases[] = {
      {"64 characters, absolute", "\\", SIX_DOS + "\\" + AT_LIMIT, DOS_OK, at},
      {"64 characters, relative", SIX_DOS, AT_LIMIT, DOS_OK, at},
      {"65 characters, absolute", "\\", SIX_DOS + "\\" + PAST_LIMIT, DOS_ERROR_PATH_NOT_FOUND, ""},
      {"65 characters, relative", SIX_DOS, PAST_LIMIT, DOS_ERROR_PATH_NOT_FOUND, six},
      {"65 characters, sideways", "\\" + at, "..\\" + PAST_LIMIT, DOS_ERROR_PATH_NOT_FOUND, at},
      {"one more below the limit", "\\" + at, "X", DOS_ERROR_PATH_NOT_FOUND, at},
      {"65 on another drive's name", "\\", "C:" + SIX_DOS + "\\" + PAST_LIMIT,
       DOS_ERROR_PATH_NOT_FOUND, ""},
  };
  for (const ChdirCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(dos_chdir(c.from.c_str()), DOS_OK);
    EXPECT_EQ(dos_chdir(c.path.c_str()), c.result);
    EXPECT_EQ(cwd_of(0), c.cwd_after);
  }
  // The folder past the limit is there all the same: DOS only cannot stand in it.
  DosFindData found;
  ASSERT_EQ(dos_find_first((SIX_DOS + "\\" + PAST_LIMIT).c_str(), DOS_ATTR_DIRECTORY, found),
            DOS_OK);
  EXPECT_STREQ(found.name, PAST_LIMIT.c_str());
}

TEST(DosDeepFolders, TheWayUpWorksFromTheDeepestFolder) {
  TestMachine m;
  fs::create_directories(m.host_path(SIX_HOST + "/" + AT_LIMIT));
  ASSERT_EQ(dos_chdir((SIX_DOS + "\\" + AT_LIMIT).c_str()), DOS_OK);
  EXPECT_EQ(cwd_of(0).size(), 63u);
  // The parent entry that the browser lists, and what it leads to.
  DosFindData found;
  std::vector<std::string> names;
  for (uint16_t r = dos_find_first("*.*", DOS_ATTR_DIRECTORY, found); r == DOS_OK;
       r = dos_find_next(found))
    names.emplace_back(found.name);
  EXPECT_EQ(names, (std::vector<std::string>{".", ".."}));
  ASSERT_EQ(dos_chdir(".."), DOS_OK);
  EXPECT_EQ(cwd_of(0), without_root(SIX_DOS));
  for (size_t level = SIX.size(); level-- > 0;) {
    ASSERT_EQ(dos_chdir(".."), DOS_OK) << level;
    EXPECT_EQ(cwd_of(0).size(), level == 0 ? 0 : level * 9 - 1) << level;
  }
  EXPECT_EQ(dos_chdir(".."), DOS_OK);  // the root is its own parent
  EXPECT_EQ(cwd_of(0), "");
}

struct StartCase {
  const char* what;
  std::string start;                // the start folder, relative to the machine's root
  std::string c_folder;             // C:'s folder, relative too
  std::vector<std::string> drives;  // further drives "D:folder", relative too
  char current;                     // current drive afterwards
  std::string cwd;                  // its directory
  char own;                         // the drive the start folder got, or 0
  bool inherited;                   // that drive is in the children's options
};

TEST(DosDeepFolders, AStartFolderPastTheLimitGetsADriveOfItsOwn) {
  const std::string deep = SIX_HOST + "/" + PAST_LIMIT;
  const std::string six = without_root(SIX_DOS);
  std::vector<std::string> all_taken;
  for (char letter = 'D'; letter <= 'Y'; ++letter)
    all_taken.push_back(std::string(1, letter) + ":d");
  const StartCase cases[] = {
      {"shallow", "ANIM", "", {}, 'C', "ANIM", 0, false},
      {"at the limit", SIX_HOST + "/" + AT_LIMIT, "", {}, 'C', six + "\\" + AT_LIMIT, 0, false},
      {"past the limit", deep, "", {}, 'D', "", 'D', true},
      {"past the limit, D: given", deep, "", {"D:d"}, 'E', "", 'E', true},
      {"past the limit under the drive given", "d/" + deep, "", {"D:d"}, 'E', "", 'E', true},
      {"past the limit, a comma in its name", deep + "/A,B", "", {}, 'D', "", 'D', false},
      {"past the limit, a line end in its name", deep + "/A\nB", "", {}, 'D', "", 'D', false},
      // Without a letter to give, the deepest folder above that fits.
      {"past the limit, no letter free", deep, "", all_taken, 'C', six, 0, false},
      // A folder that no drive reaches is not made reachable.
      {"outside every drive", deep, "d", {}, 'C', "", 0, false},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestMachine m;
    fs::create_directories(m.host_path(c.start));
    fs::create_directories(m.host_path("d"));
    m.write_file(c.start + "/FILM.ZM", "film");
    DosConfig config;
    config.drives = {{'C', m.host_path(c.c_folder)}};
    for (const std::string& d : c.drives) config.drives.push_back({d[0], m.host_path(d.substr(2))});
    config.current_host_dir = m.host_path(c.start);
    config.program_host_dir = m.host_path("bin");
    config.config_host_dir = m.host_path("cfg");
    config.machine_options = "--display=none";
    dos_boot(config);

    EXPECT_EQ(dos_get_disk(), c.current - 'A');
    for (const std::string& d : c.drives) {
      EXPECT_EQ(host_path_for_dos_name((d.substr(0, 2) + "\\").c_str()), m.host_path(d.substr(2)))
          << "a drive given keeps its letter: " << d;
    }
    EXPECT_EQ(cwd_of(0), c.cwd);
    const std::string own_drive(1, c.own);
    if (c.own != 0) {
      EXPECT_EQ(host_path_for_dos_name((own_drive + ":\\FILM.ZM").c_str()),
                m.host_path(c.start + "/FILM.ZM"));
      EXPECT_EQ(dos_name_for_host_path(m.host_path(c.start + "/FILM.ZM")),
                own_drive + ":\\FILM.ZM");
      EXPECT_EQ(cwd_of(3), "") << "C: stays at its root";
      uint16_t h = 0;
      EXPECT_EQ(dos_open("FILM.ZM", DOS_OPEN_READ, h), DOS_OK);
      dos_close(h);
    }
    if (c.drives.empty()) {
      EXPECT_EQ(dos_drive_exists(3), c.own == 'D');
    }
    const std::string option = "\n--machine=drive=" + own_drive + ":" + m.host_path(c.start);
    EXPECT_EQ(dos_state.machine_options, "--display=none" + (c.inherited ? option : ""));
  }
}

struct ChildCase {
  const char* what;
  std::string start;  // relative to the machine's root
  bool inherited;     // the start folder's drive travels in the options
  std::string cwd;    // where the child stands on D:
};

// The converter started from a deep folder reads the same drive letters from
// the options it inherits as the viewer that started it; a folder whose name
// cannot travel there gets a drive of the child's own, so the child works all
// the same.
TEST(DosDeepFolders, AChildSeesTheStartFoldersDrive) {
  const std::string deep = SIX_HOST + "/" + PAST_LIMIT;
  const ChildCase cases[] = {
      {"plain names", deep, true, "SUB"},
      {"a comma in a name", deep + "/A,B", false, ""},
  };
  for (const ChildCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestMachine m;
    fs::create_directories(m.host_path(c.start + "/SUB"));
    // Our stand-in for an installed converter: it reports its options and folder.
    m.write_file("bin/zm-conv",
                 "#!/bin/sh\n"
                 "printf '%s' \"$ZM_MACHINE\" > \"$ZM_TEST_OUT/options\"\n"
                 "pwd -P > \"$ZM_TEST_OUT/folder\"\n");
    chmod(m.host_path("bin/zm-conv").c_str(), 0755);
    DosConfig parent;
    parent.drives = {{'C', m.root()}};
    parent.current_host_dir = m.host_path(c.start);
    parent.program_host_dir = m.host_path("bin");
    parent.config_host_dir = m.host_path("cfg");
    parent.environment = {"ZM_TEST_OUT=" + m.root()};
    parent.machine_options = "--display=none";
    dos_boot(parent);
    ASSERT_EQ(dos_get_disk(), 3);
    ASSERT_EQ(dos_chdir("SUB"), DOS_OK);
    const char* argv[] = {"Z:\\ZM-CONV.EXE", "FILM.ZM", "HIDDEN", nullptr};
    uint16_t code = 0;
    ASSERT_EQ(dos_exec("Z:\\ZM-CONV.EXE", argv, code), DOS_OK);

    HostOptions options;
    std::string error;
    ASSERT_TRUE(
        parse_host_options(split_machine_options(m.read_file("options")), {}, options, error))
        << error;
    ASSERT_EQ(options.drives.size(), c.inherited ? 1u : 0u);
    if (c.inherited) {
      EXPECT_EQ(options.drives[0].letter, 'D');
      EXPECT_EQ(fs::canonical(options.drives[0].host_path), fs::canonical(m.host_path(c.start)));
    }

    // The child's own start from what it inherited, as its platform makes it.
    std::string folder = m.read_file("folder");
    ASSERT_FALSE(folder.empty());
    folder.pop_back();
    DosConfig child = parent;
    child.drives.insert(child.drives.end(), options.drives.begin(), options.drives.end());
    child.current_host_dir = folder;
    child.machine_options = join_machine_options(options.inherited);
    dos_boot(child);
    EXPECT_EQ(dos_get_disk(), 3);
    EXPECT_EQ(cwd_of(0), c.cwd);
    const std::string handed_on = "\n--machine=drive=D:" + m.host_path(c.start);
    EXPECT_EQ(dos_state.machine_options, parent.machine_options + (c.inherited ? handed_on : ""))
        << "the drive is handed on once";
  }
}

}  // namespace
