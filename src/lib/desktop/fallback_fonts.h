#pragma once
// The system's own faces for letters the screenplay typeface lacks, served to the page under
// /fonts/fallback/ by a fixed list of names. The page never names a file or a family: each name
// stands for one family and style, found through fontconfig on a worker thread.

#include <webkit2/webkit2.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qw::shell {

class TaskRunner;

struct FallbackFace {
  std::string_view name;  // the file name under the folder, e.g. "mono-regular.ttf"
  std::string_view family;
  std::string_view style;
};

inline constexpr std::string_view kFallbackFontFolder = "/fonts/fallback/";

std::span<const FallbackFace> fallback_faces();

// The face an asset key (as `asset_key_for` gives it) asks for; none for any other key.
const FallbackFace* fallback_face_for(std::string_view key);

// The system's file of exactly that family and style; none when it has no such face (a stand-in
// of another family is never taken). Blocking: call it off the main thread.
std::optional<std::string> find_fallback_face(const FallbackFace& face);

// Answers a request for the fallback font folder, reading the face on `tasks`; false for any
// other key, which is left for the caller to answer.
bool serve_fallback_font(WebKitURISchemeRequest* request, std::string_view key, TaskRunner& tasks);

}  // namespace qw::shell
