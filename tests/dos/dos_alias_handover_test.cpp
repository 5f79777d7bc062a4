// A child started through DOS names the same host file for a short name as
// the parent that handed it over, even after the folder changed under both.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_boot.h"
#include "platform/dos/dos_internal.h"
#include "tests/support/test_machine.h"

namespace {

namespace fs = std::filesystem;

DosConfig config_for(const TestMachine& m) {
  DosConfig c;
  c.drives = {{'C', m.root()}};
  c.current_host_dir = m.host_path("anim");
  c.program_host_dir = m.host_path("bin");
  c.config_host_dir = m.host_path("cfg");
  c.environment = {"ZM_TEST_OUT=" + m.host_path("aliases")};
  c.machine_options = "--display=none";
  return c;
}

std::string found_host_path(const char* dos_name) {
  uint16_t handle = 0;
  if (dos_open(dos_name, DOS_OPEN_READ, handle) != DOS_OK) return "";
  char text[64] = {};
  uint16_t done = 0;
  dos_read_bytes(handle, text, sizeof text - 1, done);
  dos_close(handle);
  return text;
}

TEST(DosAliasHandover, TheChildReadsTheFileTheParentNamed) {
  TestMachine m;
  fs::create_directories(m.host_path("anim"));
  m.write_file("anim/Long Film B.zm", "film b");
  // Our stand-in for an installed program: it keeps the table it inherited.
  m.write_file("bin/zm-conv", "#!/bin/sh\nprintf '%s' \"$ZM_DOS_ALIASES\" > \"$ZM_TEST_OUT\"\n");
  chmod(m.host_path("bin/zm-conv").c_str(), 0755);
  DosConfig parent = config_for(m);
  dos_boot(parent);
  ASSERT_EQ(found_host_path("LONGFI~1.ZM"), "film b");
  // A name that sorts first arrives: fresh numbering would give it ~1.
  m.write_file("anim/Long Film A.zm", "film a");
  ASSERT_EQ(found_host_path("LONGFI~1.ZM"), "film b");

  const char* argv[] = {"Z:\\ZM-CONV.EXE", "LONGFI~1.ZM", "HIDDEN", nullptr};
  uint16_t code = 0;
  ASSERT_EQ(dos_exec("Z:\\ZM-CONV.EXE", argv, code), DOS_OK);
  const std::string table = m.read_file("aliases");
  ASSERT_FALSE(table.empty());

  DosConfig fresh = config_for(m);
  dos_boot(fresh);
  EXPECT_EQ(found_host_path("LONGFI~1.ZM"), "film a") << "what the child saw before";
  DosConfig child = config_for(m);
  child.inherited_aliases = table;
  dos_boot(child);
  EXPECT_EQ(found_host_path("LONGFI~1.ZM"), "film b");
  EXPECT_EQ(found_host_path("LONGFI~2.ZM"), "film a");
}

// Whatever arrives in the variable, the child starts; names the table
// cannot vouch for are numbered afresh.
TEST(DosAliasHandover, AMangledTableIsTakenAsFarAsItReads) {
  TestMachine m;
  fs::create_directories(m.host_path("anim"));
  m.write_file("anim/Long Film B.zm", "film b");
  const std::string folder = fs::path(m.host_path("anim")).string();
  const std::string good =
      std::to_string(folder.size()) + ":" + folder + "1:1" + "14:Long Film B.zm11:LONGFI~7.ZM";
  const std::string tables[] = {"",
                                "x",
                                "99999999999:",
                                "5:abc",
                                good.substr(0, good.size() - 3),
                                std::string("3:a\0b1:1", 8),
                                good + "garbage",
                                good};
  for (const std::string& t : tables) {
    SCOPED_TRACE(t);
    DosConfig c = config_for(m);
    c.inherited_aliases = t;
    dos_boot(c);
    const bool whole = t.rfind(good, 0) == 0;
    EXPECT_EQ(found_host_path(whole ? "LONGFI~7.ZM" : "LONGFI~1.ZM"), "film b");
  }
}

}  // namespace
