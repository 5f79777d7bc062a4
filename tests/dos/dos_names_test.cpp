// 8.3 names, aliases for host names that do not fit, wildcard matching.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_boot.h"
#include "platform/dos/dos_internal.h"
#include "tests/support/test_machine.h"

namespace {

std::vector<std::string> find_all(const char* pattern, uint8_t attributes) {
  std::vector<std::string> names;
  DosFindData f;
  for (uint16_t r = dos_find_first(pattern, attributes, f); r == DOS_OK; r = dos_find_next(f))
    names.emplace_back(f.name);
  return names;
}

TEST(DosNames, OwnNameOrAlias) {
  struct Case {
    const char* host;
    bool fits;
    const char* dos;  // own name when it fits
  } cases[] = {
      {"film.zm", true, "FILM.ZM"},
      {"Film.Zm", true, "FILM.ZM"},
      {"ZM-CONV.EXE", true, "ZM-CONV.EXE"},
      {"12345678.123", true, "12345678.123"},
      {"README", true, "README"},
      {"123456789.ZM", false, ""},
      {"film.zmx1", false, ""},
      {"my.film.zm", false, ""},
      {"my film.zm", false, ""},
      {"a+b.zm", false, ""},
      {"film.", false, ""},
      {".profile", false, ""},
      {"caf\xc3\xa9.zm", false, ""},
  };
  for (const Case& c : cases) {
    std::string dos;
    EXPECT_EQ(dos_fits_83(c.host, dos), c.fits) << c.host;
    if (c.fits) {
      EXPECT_EQ(dos, c.dos) << c.host;
    }
  }
}

TEST(DosNames, AliasesAreNumberedInSortedHostOrder) {
  std::vector<std::string> hosts = {"Long Name B.zm", "long name a.zm", "SHORT.ZM", "short.zm",
                                    "my.film.data",   ".hidden",        "a+b.zm"};
  std::vector<std::string> dos;
  dos_assign_names("/sorted", hosts, dos);
  std::vector<std::pair<std::string, std::string>> got;
  for (size_t i = 0; i < hosts.size(); ++i) got.emplace_back(hosts[i], dos[i]);
  std::vector<std::pair<std::string, std::string>> want = {
      {".hidden", "HIDDEN~1"},           {"Long Name B.zm", "LONGNA~1.ZM"},
      {"SHORT.ZM", "SHORT.ZM"},          {"a+b.zm", "A_B~1.ZM"},
      {"long name a.zm", "LONGNA~2.ZM"}, {"my.film.data", "MYFILM~1.DAT"},
      {"short.zm", "SHORT~1.ZM"},
  };
  EXPECT_EQ(got, want);
  std::set<std::string> unique(dos.begin(), dos.end());
  EXPECT_EQ(unique.size(), dos.size());
}

TEST(DosNames, AliasNumbersPastNineShortenTheName) {
  std::vector<std::string> hosts;
  for (int i = 0; i < 11; ++i) hosts.push_back("animation number " + std::to_string(100 + i));
  std::vector<std::string> dos;
  dos_assign_names("/numbers", hosts, dos);
  EXPECT_EQ(dos[0], "ANIMAT~1");
  EXPECT_EQ(dos[8], "ANIMAT~9");
  EXPECT_EQ(dos[9], "ANIMA~10");
  EXPECT_EQ(dos[10], "ANIMA~11");
}

TEST(DosNames, AnAliasStaysWhileOtherNamesComeAndGo) {
  std::vector<std::string> hosts = {"longfolder-b", "longfolder-c"}, dos;
  dos_assign_names("/stay", hosts, dos);
  EXPECT_EQ(dos, (std::vector<std::string>{"LONGFO~1", "LONGFO~2"}));
  // b goes away, a comes: c keeps its alias and a does not take b's.
  hosts = {"longfolder-a", "longfolder-c"};
  dos_assign_names("/stay", hosts, dos);
  EXPECT_EQ(dos, (std::vector<std::string>{"LONGFO~3", "LONGFO~2"}));
  // Another folder numbers on its own.
  hosts = {"longfolder-c"};
  dos_assign_names("/other", hosts, dos);
  EXPECT_EQ(dos, (std::vector<std::string>{"LONGFO~1"}));
}

TEST(DosNames, WildcardsMatchFieldByField) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "FILM.ZM", true},      {"*.*", "README", true},
      {"*.ZM", "FILM.ZM", true},     {"*.ZM", "FILM.ZMX", false},
      {"*.ZM", "FILM", false},       {"*", "README", true},
      {"*", "FILM.ZM", false},       {"F?LM.ZM", "FILM.ZM", true},
      {"FILM?.ZM", "FILM.ZM", true}, {"A*B.ZM", "AXYZ.ZM", true},
      {"film.zm", "FILM.ZM", true},  {"LONGFILENAME.ZM", "LONGFILE.ZM", true},
      {"*.*", "..", true},           {"*.ZM", "..", false},
      {"?.ZM", "AB.ZM", false},
  };
  for (const Case& c : cases) {
    char p[11], n[11];
    dos_fcb_pattern(c.pattern, p);
    dos_fcb_name(c.name, n);
    EXPECT_EQ(dos_fcb_match(p, n), c.match) << c.pattern << " / " << c.name;
  }
}

TEST(DosNames, AliasesResolveAndAreFound) {
  TestMachine m;
  m.write_file("Long Animation Name.zm", "long");
  m.write_file("second long name.zm", "second");
  m.write_file("Short.Zm", "short");
  EXPECT_EQ(find_all("*.ZM", 0),
            (std::vector<std::string>{"LONGAN~1.ZM", "SECOND~1.ZM", "SHORT.ZM"}));

  struct Case {
    const char* dos;
    const char* content;
  } cases[] = {{"LONGAN~1.ZM", "long"},
               {"longan~1.zm", "long"},
               {"SECOND~1.ZM", "second"},
               {"short.zm", "short"},
               {"C:\\SHORT.ZM", "short"}};
  for (const Case& c : cases) {
    uint16_t h = 0;
    ASSERT_EQ(dos_open(c.dos, DOS_OPEN_READ, h), DOS_OK) << c.dos;
    char buffer[16] = {};
    uint16_t done = 0;
    EXPECT_EQ(dos_read_bytes(h, buffer, sizeof buffer, done), DOS_OK);
    EXPECT_EQ(std::string(buffer, done), c.content) << c.dos;
    dos_close(h);
  }
  // The same alias on every look.
  EXPECT_EQ(dos_name_for_host_path(m.host_path("second long name.zm")), "C:\\SECOND~1.ZM");
  EXPECT_EQ(host_path_for_dos_name("C:\\SECOND~1.ZM"), m.host_path("second long name.zm"));
}

TEST(DosNames, TwoHostNamesDifferingInCaseBothReachable) {
  TestMachine m;
  m.write_file("FILM.ZM", "upper");
  m.write_file("film.zm", "lower");
  std::vector<std::string> names = find_all("*.*", 0);
  ASSERT_EQ(names.size(), 2u);
  for (const std::string& name : names) {
    std::string host = host_path_for_dos_name(name.c_str());
    EXPECT_FALSE(host.empty()) << name;
    EXPECT_EQ(dos_name_for_host_path(host), "C:\\" + name);
  }
  EXPECT_NE(host_path_for_dos_name(names[0].c_str()), host_path_for_dos_name(names[1].c_str()));
}

TEST(DosNames, LongComponentsAreCutAsDosDoes) {
  TestMachine m;
  m.write_file("LONGFILE.ZM", "x");
  uint16_t h = 0;
  EXPECT_EQ(dos_open("LONGFILENAME.ZM", DOS_OPEN_READ, h), DOS_OK);
  dos_close(h);
  EXPECT_EQ(dos_open("BAD+NAME.ZM", DOS_OPEN_READ, h), DOS_ERROR_FILE_NOT_FOUND);
}

}  // namespace
