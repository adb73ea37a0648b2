/*
 * Checks two lookups: fallback_face_for turns a path of a fixed shape into a listed face, and
 * find_fallback_face finds that face's file on the system by family and style. The second test
 * needs the system to have every listed face installed. The third shows that a missing family or
 * style gives no file at all.
 */
#include "lib/desktop/fallback_fonts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace qw::shell {
namespace {

TEST(FallbackFonts, OnlyTheFixedNamesUnderTheFolderNameAFace) {
  ASSERT_NE(fallback_face_for("/fonts/fallback/mono-regular.ttf"), nullptr);
  EXPECT_EQ(fallback_face_for("/fonts/fallback/mono-regular.ttf")->family, "DejaVu Sans Mono");
  EXPECT_EQ(fallback_face_for("/fonts/fallback/cjk-ja.ttf")->family, "IPAGothic");
  // Each of these is one step away from a valid key: the bare folder, a path that climbs out, the
  // family's own file name, the right name in another folder, an extra segment after the name, and
  // a missing slash.
  for (const char* key : {"/fonts/fallback/", "/fonts/fallback/etc/passwd", "/fonts/fallback/../../etc/passwd",
                          "/fonts/fallback/DejaVuSansMono.ttf", "/fonts/courier-prime/mono-regular.ttf",
                          "/fonts/fallback/mono-regular.ttf/x", "/fonts/fallbackmono-regular.ttf"}) {
    EXPECT_EQ(fallback_face_for(key), nullptr) << key;
  }
}

// The setup script installs every face on the list.
TEST(FallbackFonts, EveryListedFaceIsFoundAsThatFamilyAndStyle) {
  for (const FallbackFace& face : fallback_faces()) {
    auto file = find_fallback_face(face);
    ASSERT_TRUE(file.has_value()) << face.name;
    EXPECT_TRUE(std::filesystem::is_regular_file(*file)) << *file;
    EXPECT_EQ(std::filesystem::path(*file).extension(), ".ttf") << *file;
  }
}

TEST(FallbackFonts, AFaceTheSystemLacksIsNotStoodInForByAnother) {
  const FallbackFace absent{"x.ttf", "No Such Family Anywhere", "Regular"};
  EXPECT_FALSE(find_fallback_face(absent).has_value());
  // The family exists here, but the style does not. The lookup must fail instead of giving back a
  // different style of the same family.
  const FallbackFace wrong_style{"x.ttf", "DejaVu Sans Mono", "Ultra Condensed Hairline"};
  EXPECT_FALSE(find_fallback_face(wrong_style).has_value());
}

}  // namespace
}  // namespace qw::shell
