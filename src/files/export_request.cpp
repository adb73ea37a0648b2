/*
 * Turns an export request's kind and name headers into an ExportRequest, and works out the final
 * path that a path chosen in the save dialog becomes. usable_header_value screens a raw header
 * value. parse_export_request maps the kind text to ExportKind and cleans the name into a single
 * file name. with_export_extension appends the kind's extension unless it is already present.
 * replaces_existing_file then tells whether that altered path already exists on disk.
 */
#include "files/export_request.h"

#include <sys/stat.h>

#include "files/paths.h"
#include "files/text.h"
#include "lib/url.h"

namespace qw::files {
namespace {

// Folds only ASCII A to Z, so every other byte, including UTF-8 bytes, must match exactly: "PDF"
// equals "pdf".
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The dialog takes the name as one file's name in the chosen folder: a "/" would make it a path
// (a title such as "Act 1/2"), and the dialog would end the name at a NUL, losing what follows.
std::string export_file_name(std::string_view header) {
  std::string name;
  // Decoding comes before the replacements, so an encoded %2F also becomes "-": "Act%201%2F2"
  // gives "Act 1-2".
  for (const char c : to_text_lossy(shell::percent_decode(header))) {
    if (c == '/') {
      name += '-';
    } else if (c == '\0') {
      // The UTF-8 bytes of U+FFFD.
      name += "\xEF\xBF\xBD";
    } else {
      name += c;
    }
  }
  return name;
}

}  // namespace

std::string_view export_extension(ExportKind kind) {
  switch (kind) {
    case ExportKind::Pdf: return "pdf";
    case ExportKind::Fountain: return "fountain";
    case ExportKind::Fdx: return "fdx";
  }
  return "pdf";
}

std::string_view export_filter_name(ExportKind kind) {
  switch (kind) {
    case ExportKind::Pdf: return "PDF";
    case ExportKind::Fountain: return "Fountain screenplay";
    case ExportKind::Fdx: return "Final Draft screenplay";
  }
  return "PDF";
}

std::optional<std::string_view> usable_header_value(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  for (const char c : *value) {
    const auto byte = static_cast<unsigned char>(c);
    // Tab is allowed, but any other control byte or any byte from 127 up, such as raw UTF-8,
    // rejects the whole value instead of being dropped. An empty value passes.
    if (byte != '\t' && (byte < 32 || byte > 126)) return std::nullopt;
  }
  return value;
}

std::optional<ExportRequest> parse_export_request(std::optional<std::string_view> kind,
                                                  std::optional<std::string_view> name) {
  std::optional<ExportKind> parsed;
  // An absent kind compares unequal to each literal, so it gives nothing. Matching is case
  // sensitive, so "PDF" is refused.
  if (kind == "pdf") parsed = ExportKind::Pdf;
  if (kind == "fountain") parsed = ExportKind::Fountain;
  if (kind == "fdx") parsed = ExportKind::Fdx;
  if (!parsed) return std::nullopt;
  return ExportRequest{name ? export_file_name(*name) : std::string(), *parsed};
}

std::string with_export_extension(std::string_view path, ExportKind kind) {
  const std::string_view wanted = export_extension(kind);
  // "notes.PDF" for Pdf is kept as it is; "notes.txt" falls through and becomes "notes.txt.pdf".
  if (has_extension(path) && equals_ignoring_ascii_case(extension(path), wanted)) return std::string(path);
  std::string final_path(path);
  while (final_path.size() > 1 && final_path.back() == '/') final_path.pop_back();
  final_path += '.';
  final_path += wanted;
  return final_path;
}

bool replaces_existing_file(std::string_view chosen, const std::string& final_path) {
  // When the final path is the chosen one, no replacement is reported.
  if (same_path(chosen, final_path)) return false;
  struct stat details {};
  // stat follows links, so any existing entry counts, a folder included, while a link to nothing
  // counts as absent.
  return ::stat(final_path.c_str(), &details) == 0;
}

}  // namespace qw::files
