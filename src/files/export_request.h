#pragma once
// What an export request asks for, and where its file finally goes.

#include <optional>
#include <string>
#include <string_view>

namespace qw::files {

enum class ExportKind { Pdf, Fountain, Fdx };

std::string_view export_extension(ExportKind kind);  // "pdf", "fountain", "fdx"
std::string_view export_filter_name(ExportKind kind);  // the save dialog's filter name

struct ExportRequest {
  std::string name;  // the suggested file name, decoded
  ExportKind kind;
};

// A header value is used only when every byte is a tab or visible ASCII (32 to 126).
std::optional<std::string_view> usable_header_value(std::optional<std::string_view> value);

// Reads the kind and name headers; nothing when the kind is not exactly "pdf", "fountain" or
// "fdx". The name is percent-decoded (`%XX` in either letter case; a "%" not so followed stays)
// and read as UTF-8, each invalid sequence as U+FFFD; a decoded "/" becomes "-" and a NUL U+FFFD,
// since the name is one file's. An absent name is the empty name.
std::optional<ExportRequest> parse_export_request(std::optional<std::string_view> kind,
                                                  std::optional<std::string_view> name);

// The chosen path with the kind's extension: kept when it already ends in it (any letter case),
// otherwise with "." and the extension appended (notes.txt becomes notes.txt.pdf).
std::string with_export_extension(std::string_view path, ExportKind kind);

// True when the final path differs from the chosen one and something already exists there.
bool replaces_existing_file(std::string_view chosen, const std::string& final_path);

}  // namespace qw::files
