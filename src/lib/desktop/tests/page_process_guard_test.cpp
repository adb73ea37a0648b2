// The extension the engine loads into the page's process is put in a folder of its own: there only
// the program's own library may carry a name the engine loads, and a later start (or an update)
// finds it in place or puts its own there.
#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "lib/desktop/page_process_guard.h"
#include "page_guard/embedded_extension.h"

namespace qw::shell {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder under /tmp from mkdtemp, removed with everything in it afterwards.
class PlaceExtension : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the six X's in place, so the name must be a writable array.
    char name[] = "/tmp/qw-page-guard-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    root_ = name;
  }
  void TearDown() override { fs::remove_all(root_); }

  // Reads the whole file as bytes, to compare with what was placed.
  static std::vector<unsigned char> contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Compared only as one-entry lists, so the unspecified order of directory_iterator does not
  // matter.
  static std::vector<fs::path> entries(const fs::path& folder) {
    return {fs::directory_iterator(folder), fs::directory_iterator()};
  }

  fs::path root_;
};

TEST_F(PlaceExtension, WritesItOnceIntoAPrivateFolderAndReplacesAnother) {
  const fs::path folder = root_ / "webview" / "extension";
  // Both byte sets have the same length and differ only in the last byte, so the replacement below
  // cannot be told apart by size.
  const std::vector<unsigned char> first{0x7f, 'E', 'L', 'F', 1, 0x80, 0xff};
  auto placed = place_extension(folder, first);
  ASSERT_TRUE(placed) << placed.error();
  EXPECT_EQ(placed->parent_path(), folder);
  EXPECT_EQ(placed->extension(), ".so");
  EXPECT_EQ(contents(*placed), first);
  EXPECT_EQ(entries(folder), std::vector<fs::path>{*placed});
  struct stat details {};
  ASSERT_EQ(::stat(folder.c_str(), &details), 0);
  // Only the owner may read, write or enter the folder.
  EXPECT_EQ(details.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(placed->c_str(), &details), 0);
  // The inode number shows whether the second call wrote a new file.
  const ino_t written = details.st_ino;

  auto again = place_extension(folder, first);
  ASSERT_TRUE(again) << again.error();
  ASSERT_EQ(::stat(again->c_str(), &details), 0);
  EXPECT_EQ(details.st_ino, written) << "a file that already holds it is left alone";

  const std::vector<unsigned char> updated{0x7f, 'E', 'L', 'F', 1, 0x80, 0xfe};
  auto replaced = place_extension(folder, updated);
  ASSERT_TRUE(replaced) << replaced.error();
  EXPECT_EQ(contents(*replaced), updated);
  // The replaced file is the only entry: the old one is gone.
  EXPECT_EQ(entries(folder), std::vector<fs::path>{*replaced});
}

TEST_F(PlaceExtension, SaysWhyWhenTheFolderCannotBeMade) {
  // A plain file where the parent folder should be makes the folder impossible to create; the
  // error must name the folder it tried.
  std::ofstream(root_ / "webview") << "not a folder";
  auto placed = place_extension(root_ / "webview" / "extension", page_guard::embedded_extension());
  ASSERT_FALSE(placed);
  EXPECT_NE(placed.error().find((root_ / "webview" / "extension").string()), std::string::npos) << placed.error();
}

TEST_F(PlaceExtension, TheProgramCarriesALibraryTheEngineCanInitialise) {
  auto placed = place_extension(root_, page_guard::embedded_extension());
  ASSERT_TRUE(placed) << placed.error();
  // RTLD_NOW resolves every symbol at load, so a missing dependency fails here.
  void* library = ::dlopen(placed->c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << ::dlerror();
  EXPECT_NE(::dlsym(library, "webkit_web_extension_initialize_with_user_data"), nullptr);
  ::dlclose(library);
}

}  // namespace
}  // namespace qw::shell
