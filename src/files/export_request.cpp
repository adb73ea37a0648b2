#include "files/export_request.h"

#include <sys/stat.h>

#include "common/hex.h"
#include "files/paths.h"
#include "files/text.h"

namespace qw::files {
namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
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
    if (byte != '\t' && (byte < 32 || byte > 126)) return std::nullopt;
  }
  return value;
}

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_digit_value(text[i + 1]);
      const int low = hex_digit_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  return to_text_lossy(bytes);
}

std::optional<ExportRequest> parse_export_request(std::optional<std::string_view> kind,
                                                  std::optional<std::string_view> name) {
  std::optional<ExportKind> parsed;
  if (kind == "pdf") parsed = ExportKind::Pdf;
  if (kind == "fountain") parsed = ExportKind::Fountain;
  if (kind == "fdx") parsed = ExportKind::Fdx;
  if (!parsed) return std::nullopt;
  return ExportRequest{name ? percent_decode(*name) : std::string(), *parsed};
}

std::string with_export_extension(std::string_view path, ExportKind kind) {
  const std::string_view wanted = export_extension(kind);
  if (has_extension(path) && equals_ignoring_ascii_case(extension(path), wanted)) return std::string(path);
  std::string final_path(path);
  while (final_path.size() > 1 && final_path.back() == '/') final_path.pop_back();
  final_path += '.';
  final_path += wanted;
  return final_path;
}

bool replaces_existing_file(std::string_view chosen, const std::string& final_path) {
  if (same_path(chosen, final_path)) return false;
  struct stat details {};
  return ::stat(final_path.c_str(), &details) == 0;
}

}  // namespace qw::files
