#include "lib/desktop/fallback_fonts.h"

#include <fontconfig/fontconfig.h>
#include <libsoup/soup.h>

#include <array>
#include <memory>

#include "lib/glib_ptr.h"
#include "lib/main_loop.h"
#include "lib/runtime.h"
#include "lib/targets.h"
#include "log/log.h"

namespace qw::shell {
namespace {

// The page's fallback chain names these files; the read view's style sheet names them too.
constexpr std::array kFaces{
    FallbackFace{"mono-regular.ttf", "DejaVu Sans Mono", "Book"},
    FallbackFace{"mono-bold.ttf", "DejaVu Sans Mono", "Bold"},
    FallbackFace{"mono-italic.ttf", "DejaVu Sans Mono", "Oblique"},
    FallbackFace{"mono-bolditalic.ttf", "DejaVu Sans Mono", "Bold Oblique"},
    FallbackFace{"sans.ttf", "DejaVu Sans", "Book"},
    FallbackFace{"devanagari.ttf", "Lohit Devanagari", "Regular"},
    FallbackFace{"bengali.ttf", "Lohit Bengali", "Regular"},
    FallbackFace{"tamil.ttf", "Lohit Tamil", "Regular"},
    FallbackFace{"thai.ttf", "Loma", "Regular"},
    FallbackFace{"ethiopic.ttf", "Abyssinica SIL", "Regular"},
    FallbackFace{"hebrew.ttf", "Noto Sans Hebrew", "Regular"},
    FallbackFace{"arabic.ttf", "Noto Naskh Arabic", "Regular"},
    FallbackFace{"tibetan.ttf", "Noto Serif Tibetan", "Regular"},
    FallbackFace{"cherokee.ttf", "Noto Sans Cherokee", "Regular"},
    FallbackFace{"khmer.ttf", "Khmer OS System", "Regular"},
    FallbackFace{"myanmar.ttf", "Padauk", "Regular"},
    FallbackFace{"symbols.ttf", "Symbola", "Regular"},
    FallbackFace{"cjk-ja.ttf", "IPAGothic", "Regular"},
    FallbackFace{"cjk-zh.ttf", "AR PL SungtiL GB", "Regular"},
    FallbackFace{"cjk-ko.ttf", "NanumGothicCoding", "Regular"},
    FallbackFace{"cjk-forms.ttf", "Droid Sans Fallback", "Regular"},
    FallbackFace{"hangul-jamo.ttf", "NanumGothic", "Regular"},
};

using PatternPtr = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;

// Whether any of the pattern's values of `object` (a face has names in several languages) is `want`.
bool has_value(FcPattern* pattern, const char* object, std::string_view want) {
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(pattern, object, i, &value) == FcResultMatch; ++i) {
    if (want == reinterpret_cast<const char*>(value)) return true;
  }
  return false;
}

void finish(WebKitURISchemeRequest* request, int status, const char* content_type, glib::BytesPtr bytes) {
  glib::ObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  glib::ObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type);
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

glib::BytesPtr read_face(const FallbackFace& face) {
  auto file = find_fallback_face(face);
  if (!file) {
    log::info(kLibTarget, "no system face " + std::string(face.family) + " " + std::string(face.style) + " for " +
                              std::string(face.name));
    return nullptr;
  }
  gchar* contents = nullptr;
  gsize size = 0;
  glib::ErrorPtr error;
  if (!g_file_get_contents(file->c_str(), &contents, &size, glib::out(error))) {
    log::warn(kLibTarget, "could not read " + *file + ": " + (error ? error->message : "unknown error"));
    return nullptr;
  }
  return glib::BytesPtr(g_bytes_new_take(contents, size));
}

}  // namespace

std::span<const FallbackFace> fallback_faces() { return kFaces; }

const FallbackFace* fallback_face_for(std::string_view key) {
  if (key.substr(0, kFallbackFontFolder.size()) != kFallbackFontFolder) return nullptr;
  const std::string_view name = key.substr(kFallbackFontFolder.size());
  for (const FallbackFace& face : kFaces) {
    if (face.name == name) return &face;
  }
  return nullptr;
}

std::optional<std::string> find_fallback_face(const FallbackFace& face) {
  const std::string family(face.family);
  const std::string style(face.style);
  PatternPtr pattern(FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family.c_str(), FC_STYLE, FcTypeString,
                                    style.c_str(), nullptr),
                     &FcPatternDestroy);
  if (!pattern) return std::nullopt;
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result), &FcPatternDestroy);
  if (!match || !has_value(match.get(), FC_FAMILY, face.family) || !has_value(match.get(), FC_STYLE, face.style)) {
    return std::nullopt;
  }
  FcChar8* file = nullptr;
  if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(file));
}

bool serve_fallback_font(WebKitURISchemeRequest* request, std::string_view key, TaskRunner& tasks) {
  if (key.substr(0, kFallbackFontFolder.size()) != kFallbackFontFolder) return false;
  const FallbackFace* face = fallback_face_for(key);
  if (face == nullptr) {
    finish(request, 404, "text/plain", glib::BytesPtr(g_bytes_new_static("", 0)));
    return true;
  }
  // Held until answered; let go on the main loop, where it was taken.
  std::shared_ptr<WebKitURISchemeRequest> held(glib::take_ref(request).release(), [](WebKitURISchemeRequest* r) {
    main_loop::post([r] { g_object_unref(r); });
  });
  tasks.spawn([held, face] {
    auto bytes = std::make_shared<glib::BytesPtr>(read_face(*face));
    main_loop::post([held, bytes] {
      if (*bytes) {
        finish(held.get(), 200, "font/ttf", std::move(*bytes));
      } else {
        finish(held.get(), 404, "text/plain", glib::BytesPtr(g_bytes_new_static("", 0)));
      }
    });
  });
  return true;
}

}  // namespace qw::shell
