/*
 * Checks that libcurl is mapped into the process only once library() is first called, and that
 * repeated calls give the same table. It also checks that the table's functions work on a real
 * handle, and that load_library names the reason when a file is missing or lacks curl's symbols.
 * Whether the library is mapped is read from /proc/self/maps.
 */
#include "curl_library/curl_library.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace qw::curl {
namespace {

// A plain substring search of the whole map text, so "libcurl.so" matches any version suffix.
bool mapped(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find(name) != std::string::npos;
}

// Runs first in this process: nothing before it may have asked for the library.
TEST(CurlLibrary, IsLoadedByTheFirstUseNotWithTheProgram) {
  EXPECT_FALSE(mapped("libcurl.so"));
  auto loaded = library();
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_TRUE(mapped("libcurl.so"));
  auto again = library();
  ASSERT_TRUE(again);
  // The same pointer both times: the kept result, not a second load.
  EXPECT_EQ(*again, *loaded);

  // Usable as linked: a handle takes options and gives them back.
  EasyHandle easy((*loaded)->easy_init(), EasyDeleter{*loaded});
  ASSERT_NE(easy, nullptr);
  // Nothing is performed: the URL is only set and then read back through getinfo.
  EXPECT_EQ((*loaded)->easy_setopt(easy.get(), CURLOPT_URL, "http://127.0.0.1:9/"), CURLE_OK);
  char* url = nullptr;
  EXPECT_EQ((*loaded)->easy_getinfo(easy.get(), CURLINFO_EFFECTIVE_URL, &url), CURLE_OK);
  EXPECT_STREQ(url, "http://127.0.0.1:9/");
}

TEST(CurlLibrary, ALibraryThatCannotServeIsAnErrorNamingWhy) {
  struct Case {
    const char* file;
    const char* said;
  };
  for (const Case& c : {Case{"libqw-no-such-library.so.4", "libqw-no-such-library.so.4"},
                        Case{"libz.so.1", "has no curl_global_init"}}) {
    auto loaded = load_library(c.file);
    ASSERT_FALSE(loaded) << c.file;
    EXPECT_NE(loaded.error().find(c.said), std::string::npos) << loaded.error();
  }
}

}  // namespace
}  // namespace qw::curl
