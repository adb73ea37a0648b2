#include "lib/single_instance.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "files/tests/temp_folder.h"

namespace qw::shell {
namespace {

using files::testing::TempFolder;

TEST(SingleInstance, IdIsOnePerDataFolder) {
  TempFolder folder;
  std::filesystem::create_directories(folder / "a/data");
  std::filesystem::create_directory_symlink(folder / "a", folder / "link");

  const std::string id = instance_id("com.quorvallen.writer", folder / "a/data");
  EXPECT_TRUE(g_application_id_is_valid(id.c_str())) << id;
  EXPECT_TRUE(id.starts_with("com.quorvallen.writer.")) << id;
  // Other spellings of the same folder are the same program.
  EXPECT_EQ(instance_id("com.quorvallen.writer", folder / "link/data"), id);
  EXPECT_EQ(instance_id("com.quorvallen.writer", folder / "a/./data/"), id);
  // Another folder, even one not made yet, is another program.
  EXPECT_NE(instance_id("com.quorvallen.writer", folder / "b/data"), id);
}

TEST(SingleInstance, WithoutASessionBusTheLockKeepsASecondClaimOut) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  TempFolder folder;
  const std::string data = folder / "data";  // not there yet: the claim makes it
  {
    SingleInstance first = SingleInstance::claim("com.quorvallen.writer", data);
    EXPECT_EQ(first.outcome(), SingleInstance::Outcome::First);
    EXPECT_EQ(SingleInstance::claim("com.quorvallen.writer", data).outcome(),
              SingleInstance::Outcome::AlreadyRunning);
    EXPECT_EQ(SingleInstance::claim("com.quorvallen.writer", folder / "other").outcome(),
              SingleInstance::Outcome::First);
    first.release();
    EXPECT_EQ(SingleInstance::claim("com.quorvallen.writer", data).outcome(), SingleInstance::Outcome::First);
  }
  struct stat details {};
  ASSERT_EQ(::stat(data.c_str(), &details), 0);
  EXPECT_EQ(details.st_mode & 0777, 0700u);  // private, as the setup makes it
}

}  // namespace
}  // namespace qw::shell
