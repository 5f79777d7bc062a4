// The private copy that stands for an old film this process may not write:
// made only where the film cannot be upgraded in place, and read only while
// the film stays the one it was made from.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "tests/support/test_machine.h"

namespace {

std::string read_through_dos(const char* path) {
  uint16_t handle = 0;
  if (dos_open(path, DOS_OPEN_READ, handle) != DOS_OK) return "(not opened)";
  char buffer[64] = {};
  uint16_t done = 0;
  dos_read_bytes(handle, buffer, sizeof buffer, done);
  dos_close(handle);
  return std::string(buffer, done);
}

// Stands a private copy holding `bytes` for the film at `host_path`, as
// the conversion leaves it.
void stand_copy_for(const std::string& host_path, const std::string& bytes) {
  DosPrivateFilm film;
  film.host_path = host_path;
  HostInfo info;
  ASSERT_EQ(host_info_of_path(host_path, info), 0);
  film.device = info.device;
  film.inode = info.inode;
  film.size = info.size;
  film.modified_ns = info.modified_ns;
  film.folder = std::make_shared<HostPrivateFolder>();
  std::string error;
  ASSERT_TRUE(film.folder->create("zm-test", error)) << error;
  HostFile folder, file;
  ASSERT_EQ(host_open_folder(film.folder->path(), folder), 0);
  ASSERT_EQ(host_create_new(folder, "FILM.ZM", 0600, file), 0);
  size_t done = 0;
  ASSERT_EQ(host_write(file, bytes.data(), bytes.size(), done), 0);
  dos_state.private_films.push_back(film);
}

TEST(DosPrivateFilms, AFilmThatCanBeWrittenIsLeftToTheUpgradeInPlace) {
  TestMachine m;
  m.write_file("OLD.ZM", std::string("\x02", 1) + "version two");
  EXPECT_EQ(dos_upgrade_privately("OLD.ZM"), DOS_ERROR_ACCESS_DENIED);
  EXPECT_TRUE(dos_state.private_films.empty());
  EXPECT_EQ(dos_upgrade_privately("NONE.ZM"), DOS_ERROR_FILE_NOT_FOUND);
}

TEST(DosPrivateFilms, TheCopyIsReadOnlyWhileTheFilmStaysTheSame) {
  TestMachine m;
  m.write_file("OLD.ZM", "old film");
  ASSERT_EQ(chmod(m.host_path("OLD.ZM").c_str(), 0444), 0);
  stand_copy_for(m.host_path("OLD.ZM"), "converted");
  std::string copy_folder = dos_state.private_films.back().folder->path();
  EXPECT_EQ(read_through_dos("OLD.ZM"), "converted");
  // Written to, the film is itself again, and the copy goes.
  uint16_t handle = 0;
  EXPECT_EQ(dos_open("OLD.ZM", DOS_OPEN_WRITE, handle), DOS_ERROR_ACCESS_DENIED);
  ASSERT_EQ(chmod(m.host_path("OLD.ZM").c_str(), 0644), 0);
  m.write_file("OLD.ZM", "new film");
  EXPECT_EQ(read_through_dos("OLD.ZM"), "new film");
  EXPECT_TRUE(dos_state.private_films.empty());
  struct stat gone {};
  EXPECT_NE(stat(copy_folder.c_str(), &gone), 0);
}

TEST(DosPrivateFilms, AFilmReplacedUnderItsNameIsNotTheCopy) {
  TestMachine m;
  m.write_file("OLD.ZM", "old film");
  stand_copy_for(m.host_path("OLD.ZM"), "converted");
  // Same size, same name: another file all the same.
  m.write_file("OTHER", "odd film");
  ASSERT_EQ(rename(m.host_path("OTHER").c_str(), m.host_path("OLD.ZM").c_str()), 0);
  EXPECT_EQ(read_through_dos("OLD.ZM"), "odd film");
}

}  // namespace
