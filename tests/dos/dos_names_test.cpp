// 8.3 names, aliases for host names that do not fit, wildcard matching.
#include <gtest/gtest.h>

#include <algorithm>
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
      {"caf\xc3\xa9.zm", true, "CAF\x90.ZM"},  // é is code page 437's 0x82, É its 0x90
      {"\xc3\xa0.zm", true, "A.ZM"},           // à has no capital there: DOS writes A
      {"\xe2\x82\xacuro.zm", false, ""},       // no euro sign in the code page
  };
  for (const Case& c : cases) {
    std::string dos;
    EXPECT_EQ(dos_fits_83(c.host, dos), c.fits) << c.host;
    if (c.fits) {
      EXPECT_EQ(dos, c.dos) << c.host;
    }
  }
}

// Host names in UTF-8: every letter code page 437 has stays, upper-cased as
// DOS upper-cases names; a character it lacks (or a byte that is no UTF-8)
// becomes '_'. Expected names are code page 437 bytes.
TEST(DosNames, ShortNamesKeepTheLettersOfTheCodePage) {
  struct Case {
    const char* host;
    const char* dos;
  } cases[] = {
      {"\xc3\x91o\xc3\xb1o perch\xc3\xa9.zm", "\xa5O\xa5OPE~1.ZM"},  // Ñoño perché.zm
      {"\xc3\xbc"
       "ber.zm",
       "\x9a"
       "BER.ZM"},  // über.zm: own name
      {"Stra\xc3\x9f"
       "e.zm",
       "STRA\xe1"
       "E.ZM"},                                               // ß stays ß
      {"sm\xc3\xb6rg\xc3\xa5sbord.zm", "SM\x99RG\x8F~1.ZM"},  // ö Ö, å Å
      {"na\xc3\xafve caf\xc3\xa9.zm", "NAIVEC~1.ZM"},         // ï I
      {"\xc3\x80 la carte.zm", "_LACAR~1.ZM"},                // À is not in it
      {"\xe6\x97\xa5\xe6\x9c\xac.zm", "__~1.ZM"},             // two ideographs
      {"\xff\xfe.zm", "__~1.ZM"},                             // no UTF-8
      {"\xce\xb1\xce\xb2.zm", "\xe0_~1.ZM"},                  // α is, β is not
  };
  int folder = 0;
  for (const Case& c : cases) {
    std::vector<std::string> hosts = {c.host}, dos;
    // A folder each: aliases are remembered per folder.
    dos_assign_names("/letters/" + std::to_string(folder++), hosts, dos);
    EXPECT_EQ(dos[0], c.dos) << c.host;
  }
}

// A name the program writes with code page 437 letters is upper-cased as
// DOS does, and the file it creates carries the letters in UTF-8.
TEST(DosNames, CreatedNamesComeBackAsTheHostsLetters) {
  TestMachine m;
  uint16_t handle = 0;
  ASSERT_EQ(dos_create("\xa4O\x82.ZM", 0, handle), DOS_OK);  // ñoé.zm
  ASSERT_EQ(dos_close(handle), DOS_OK);
  EXPECT_EQ(m.read_file("\xc3\x91O\xc3\x89.ZM"), "");  // ÑOÉ.ZM
  EXPECT_EQ(find_all("*.ZM", 0), (std::vector<std::string>{"\xa5O\x90.ZM"}));
  ASSERT_EQ(dos_open("\xa5o\x82.zm", DOS_OPEN_READ, handle), DOS_OK);
  EXPECT_EQ(dos_close(handle), DOS_OK);
}

// The owner's write bit protects the file, whoever this process is; it is
// never the read-only attribute, which would hide the file from listings.
TEST(DosNames, WriteProtectionFollowsTheOwnersWriteBit) {
  struct Case {
    uint32_t permissions;
    bool writable_by_us;
    bool write_protected;
  } cases[] = {
      {0644, true, false}, {0644, false, false},  // another owner's film, a read-only disk
      {0444, false, true}, {0444, true, true},    // root may write it; DOS still refuses
      {0464, true, true},  {0466, true, true},    // group or others' bits do not count
      {0200, true, false}, {0755, false, false},
  };
  for (const Case& c : cases) {
    HostInfo info;
    info.kind = HostKind::file;
    info.permissions = c.permissions;
    info.writable = c.writable_by_us;
    DosDirEntry entry;
    dos_entry_from_info(info, "/films/FILM.ZM", entry);
    EXPECT_EQ(entry.write_protected, c.write_protected) << std::oct << c.permissions;
    EXPECT_EQ(entry.attributes, DOS_ATTR_ARCHIVE) << std::oct << c.permissions;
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

// Stems that differ only past their sixth letter meet in one run of
// numbers, as runtime folders of one program do ("pulse-Xk3…", "pulse-9Qa…").
TEST(DosNames, StemsAlikeInSixLettersShareOneRunOfNumbers) {
  std::vector<std::string> hosts;
  for (char c = 'a'; c <= 'l'; ++c) hosts.push_back(std::string("pulse-") + c + "q7xz");
  hosts.push_back("pulse-a-second");  // an 8-letter stem met before
  std::vector<std::string> dos;
  dos_assign_names("/runtime", hosts, dos);
  std::vector<std::string> want;
  for (int n = 1; n <= 13; ++n)
    want.push_back(n < 10 ? "PULSE-~" + std::to_string(n) : "PULSE~" + std::to_string(n));
  std::sort(dos.begin(), dos.end(), [](const std::string& a, const std::string& b) {
    return std::stoi(a.substr(a.find('~') + 1)) < std::stoi(b.substr(b.find('~') + 1));
  });
  EXPECT_EQ(dos, want);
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
