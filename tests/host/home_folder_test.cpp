// The user's home folder: HOME when it names one, else the password
// database's, so settings never land at the root of the file system.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/host/os/host_environment.h"
#include "platform/host/user_folders.h"
#include "tests/support/saved_environment.h"

namespace {

class HomeFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("XDG_CONFIG_HOME");
    const passwd* entry = getpwuid(getuid());
    if (entry == nullptr || entry->pw_dir == nullptr || access(entry->pw_dir, F_OK) != 0)
      GTEST_SKIP() << "this user has no home folder in the password database";
    database_home_ = entry->pw_dir;
  }
  std::string database_home_;
  SavedEnvironment saved_{"HOME", "XDG_CONFIG_HOME"};
};

TEST_F(HomeFolder, IsHomeElseTheOneThePasswordDatabaseNames) {
  setenv("HOME", "/srv/someone", 1);
  EXPECT_EQ(host_home_folder(), "/srv/someone");
  EXPECT_EQ(user_config_folder(), "/srv/someone/.config/zmview");
  for (const char* unusable : {"", "relative/home"}) {
    SCOPED_TRACE(unusable);
    setenv("HOME", unusable, 1);
    EXPECT_EQ(host_home_folder(), database_home_);
  }
  unsetenv("HOME");
  EXPECT_EQ(host_home_folder(), database_home_);
  EXPECT_EQ(user_config_folder(), database_home_ + "/.config/zmview");
}

}  // namespace
