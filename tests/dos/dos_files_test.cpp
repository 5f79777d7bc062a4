// Handles, reads and writes, seeks, delete and rename.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/dos/dos.h"
#include "platform/machine/heap.h"
#include "platform/machine/memory.h"
#include "tests/support/test_machine.h"

namespace {

// Exercises the file calls on real host files: each test writes its files from the host side,
// works on them through DOS handles and names, and then compares result codes, positions and the
// bytes left on the host. Data moves either through far addresses in the emulated memory or
// directly through host buffers. The handle table, file positions and machine memory carry over
// from call to call, so the steps within a test depend on their order.
std::string pattern_bytes(size_t n) {
  std::string s(n, '\0');
  // i * 7 alone repeats every 256 bytes; i / 251 breaks that. Data misplaced by 65536 bytes shows:
  // byte 0 is 0, byte 65536 is 261 & 0xFF = 5.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

TEST(DosFiles, HandlesStartAtFiveAndRunOut) {
  TestMachine m;
  m.write_file("A.DAT", "a");
  uint16_t first = 0;
  ASSERT_EQ(dos_open("A.DAT", DOS_OPEN_READ, first), DOS_OK);
  // Handles 0 to 4 are DOS's standard devices.
  EXPECT_EQ(first, 5);
  uint16_t h = 0;
  int opened = 1;
  while (dos_open("A.DAT", DOS_OPEN_READ, h) == DOS_OK) ++opened;
  // Handles 5 to 19, which with the five standard ones fill a table of 20.
  EXPECT_EQ(opened, 15);
  EXPECT_EQ(dos_open("A.DAT", DOS_OPEN_READ, h), DOS_ERROR_TOO_MANY_FILES);
  EXPECT_EQ(dos_close(first), DOS_OK);
  ASSERT_EQ(dos_open("A.DAT", DOS_OPEN_READ, h), DOS_OK);
  // The table was full, so the slot just closed is the only one that can be given out.
  EXPECT_EQ(h, first);
  EXPECT_EQ(dos_close(99), DOS_ERROR_INVALID_HANDLE);
  EXPECT_EQ(dos_close(2), DOS_ERROR_INVALID_HANDLE);
  // h and first are the same number by now, so this closes the reopened file and the next close
  // finds nothing.
  EXPECT_EQ(dos_close(first), DOS_OK);
  EXPECT_EQ(dos_close(first), DOS_ERROR_INVALID_HANDLE);
}

TEST(DosFiles, ReadIntoMemoryAcrossSixtyFourKilobytes) {
  TestMachine m;
  const std::string data = pattern_bytes(130000);
  m.write_file("BIG.DAT", data);
  FarPtr block = heap_alloc(140000);
  ASSERT_FALSE(block.is_null());
  uint16_t h = 0;
  ASSERT_EQ(dos_open("BIG.DAT", DOS_OPEN_READ, h), DOS_OK);
  uint32_t length = 0;
  ASSERT_EQ(dos_file_length(h, length), DOS_OK);
  EXPECT_EQ(length, data.size());
  // Pieces of 64000 bytes, the far address normalised after each.
  FarPtr place = block;
  uint32_t total = 0;
  for (;;) {
    uint16_t done = 0;
    ASSERT_EQ(dos_read(h, place, 64000, done), DOS_OK);
    // The end of the file is a successful read of no bytes. Here the reads give 64000, 64000, 2000
    // and then 0.
    if (done == 0) break;
    total += done;
    place = far_add(place, done);
  }
  EXPECT_EQ(total, data.size());
  std::string back(data.size(), '\0');
  mem_copy_out(back.data(), block, static_cast<uint32_t>(back.size()));
  EXPECT_EQ(back, data);
  // One read that itself crosses a 64 KB line of linear memory.
  FarPtr crossing{0x1FFF, 0x0008};
  uint32_t position = 0;
  // 1000 + 65535 is still below 130000, so the largest 16-bit count can be met in full.
  ASSERT_EQ(dos_seek(h, DOS_SEEK_SET, 1000, position), DOS_OK);
  uint16_t done = 0;
  ASSERT_EQ(dos_read(h, crossing, 0xFFFF, done), DOS_OK);
  EXPECT_EQ(done, 0xFFFF);
  std::string piece(0xFFFF, '\0');
  mem_copy_out(piece.data(), crossing, 0xFFFF);
  EXPECT_EQ(piece, data.substr(1000, 0xFFFF));
  dos_close(h);
}

TEST(DosFiles, CreateWriteSeekAndTruncate) {
  TestMachine m;
  m.write_file("OLD.DAT", "old contents that are long");
  uint16_t h = 0;
  ASSERT_EQ(dos_create("OLD.DAT", 0, h), DOS_OK);
  uint16_t done = 0;
  ASSERT_EQ(dos_write_bytes(h, "0123456789", 10, done), DOS_OK);
  EXPECT_EQ(done, 10);
  uint32_t position = 0;
  // Four back from the end of ten bytes is position 6, so "AB" replaces "67" and leaves the
  // position at 8.
  ASSERT_EQ(dos_seek(h, DOS_SEEK_END, -4, position), DOS_OK);
  EXPECT_EQ(position, 6u);
  // From machine memory.
  mem_copy_in(FarPtr{0x3000, 0}, "AB", 2);
  ASSERT_EQ(dos_write(h, FarPtr{0x3000, 0}, 2, done), DOS_OK);
  ASSERT_EQ(dos_seek(h, DOS_SEEK_CURRENT, 0, position), DOS_OK);
  EXPECT_EQ(position, 8u);
  // A write of no bytes cuts the file at the position.
  ASSERT_EQ(dos_write_bytes(h, "", 0, done), DOS_OK);
  uint32_t length = 0;
  ASSERT_EQ(dos_file_length(h, length), DOS_OK);
  EXPECT_EQ(length, 8u);
  // 3 is none of the three seek origins.
  EXPECT_EQ(dos_seek(h, 3, 0, position), DOS_ERROR_INVALID_FUNCTION);
  dos_close(h);
  EXPECT_EQ(m.read_file("OLD.DAT"), "012345AB");

  ASSERT_EQ(dos_create("NEW.DAT", 0, h), DOS_OK);
  dos_close(h);
  EXPECT_TRUE(m.file_exists("NEW.DAT"));
  EXPECT_EQ(dos_create("NOWHERE\\NEW.DAT", 0, h), DOS_ERROR_PATH_NOT_FOUND);
}

TEST(DosFiles, OpenModesAndErrors) {
  TestMachine m;
  m.write_file("RO.DAT", "ro");
  chmod(m.host_path("RO.DAT").c_str(), 0444);
  m.write_file("SUB/X.DAT", "x");
  uint16_t h = 0;
  // A missing last name is "file not found"; a missing folder or drive before it is "path not
  // found". A folder opened as a file is "access denied", and a mode beyond the three known ones
  // has an error of its own.
  struct Case {
    const char* path;
    uint8_t mode;
    uint16_t result;
  } cases[] = {
      {"RO.DAT", DOS_OPEN_READ, DOS_OK},
      {"RO.DAT", DOS_OPEN_WRITE, DOS_ERROR_ACCESS_DENIED},
      {"RO.DAT", DOS_OPEN_READ_WRITE, DOS_ERROR_ACCESS_DENIED},
      {"RO.DAT", 3, DOS_ERROR_INVALID_ACCESS},
      {"MISSING.DAT", DOS_OPEN_READ, DOS_ERROR_FILE_NOT_FOUND},
      {"NOSUCH\\X.DAT", DOS_OPEN_READ, DOS_ERROR_PATH_NOT_FOUND},
      {"SUB", DOS_OPEN_READ, DOS_ERROR_ACCESS_DENIED},
      {"SUB\\X.DAT", DOS_OPEN_READ_WRITE, DOS_OK},
      {"Q:\\X.DAT", DOS_OPEN_READ, DOS_ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos_open(c.path, c.mode, h), c.result) << c.path << " mode " << int(c.mode);
    if (c.result == DOS_OK) dos_close(h);
  }
  // A read-only file cannot be created over or written through a read handle.
  EXPECT_EQ(dos_create("RO.DAT", 0, h), DOS_ERROR_ACCESS_DENIED);
  ASSERT_EQ(dos_open("SUB\\X.DAT", DOS_OPEN_READ, h), DOS_OK);
  uint16_t done = 0;
  EXPECT_EQ(dos_write_bytes(h, "y", 1, done), DOS_ERROR_ACCESS_DENIED);
  dos_close(h);
  EXPECT_EQ(m.read_file("SUB/X.DAT"), "x");
}

TEST(DosFiles, RenameAndDelete) {
  TestMachine m;
  m.write_file("film.zm", "film");
  ASSERT_EQ(dos_rename("FILM.ZM", "FILM.BAK"), DOS_OK);
  EXPECT_TRUE(m.file_exists("film.bak"));  // the host name keeps its case
  EXPECT_FALSE(m.file_exists("film.zm"));
  m.write_file("FILM.ZM", "again");
  // The target exists as film.bak on the host. A rename does not replace a file, and letter case
  // makes no new name.
  EXPECT_EQ(dos_rename("FILM.ZM", "FILM.BAK"), DOS_ERROR_ACCESS_DENIED);
  EXPECT_EQ(dos_rename("film.zm", "Film.Bak"), DOS_ERROR_ACCESS_DENIED);
  EXPECT_EQ(m.read_file("FILM.ZM"), "again");
  EXPECT_EQ(m.read_file("film.bak"), "film");
  EXPECT_EQ(dos_rename("NONE.ZM", "NONE.BAK"), DOS_ERROR_FILE_NOT_FOUND);
  m.write_file("DIR/KEEP", "");
  ASSERT_EQ(dos_rename("FILM.ZM", "DIR\\MOVED.ZM"), DOS_OK);
  EXPECT_EQ(m.read_file("DIR/MOVED.ZM"), "again");

  EXPECT_EQ(dos_delete("FILM.BAK"), DOS_OK);
  // The name is gone for DOS at once, but the host file may wait for the next DOS call. This call
  // is that one, so the host check has to follow it.
  EXPECT_EQ(dos_delete("FILM.BAK"), DOS_ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(m.file_exists("film.bak"));  // on the host by the next call
  EXPECT_EQ(dos_delete("DIR"), DOS_ERROR_ACCESS_DENIED);
  m.write_file("RO.DAT", "ro");
  chmod(m.host_path("RO.DAT").c_str(), 0444);
  // On the host, removing or renaming a file depends on its folder's permissions, not its own, so
  // DOS must refuse these two itself.
  EXPECT_EQ(dos_delete("RO.DAT"), DOS_ERROR_ACCESS_DENIED);
  EXPECT_EQ(dos_rename("RO.DAT", "RO.BAK"), DOS_ERROR_ACCESS_DENIED);
  EXPECT_TRUE(m.file_exists("RO.DAT"));
  EXPECT_FALSE(m.file_exists("RO.BAK"));
}

TEST(DosFiles, RenamingThroughAnAliasKeepsTheLongName) {
  TestMachine m;
  m.write_file("My Long Film.zm", "long");
  m.write_file("another long name.zm", "other");
  DosFindData f;
  ASSERT_EQ(dos_find_first("MYLONG*.ZM", 0, f), DOS_OK);
  // Copied out, as f is filled again by the later search.
  std::string alias = f.name;
  std::string bak = alias.substr(0, alias.find('.')) + ".BAK";
  // MYLONG~1.ZM becomes MYLONG~1.BAK: the stem is still the alias, so only the extension changes
  // on the host.
  ASSERT_EQ(dos_rename(alias.c_str(), bak.c_str()), DOS_OK);
  EXPECT_EQ(m.read_file("My Long Film.bak"), "long");
  EXPECT_FALSE(m.file_exists("My Long Film.zm"));
  // Any other new name is taken as given.
  ASSERT_EQ(dos_find_first("ANOTHE*.ZM", 0, f), DOS_OK);
  ASSERT_EQ(dos_rename(f.name, "SHORT.ZM"), DOS_OK);
  EXPECT_EQ(m.read_file("short.zm"), "other");
}

}  // namespace
