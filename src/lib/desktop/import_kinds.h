#pragma once
// The files the import chooser offers. WebKit hands the chooser only the MIME types of the page's
// accept list, never its extensions, so the page lists a type beside each extension (the program's
// own for Fountain and Final Draft, which have no registered one) and the chooser maps the types
// back to the extensions the import takes.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qw::shell {

struct ImportKind {
  std::string_view extension;  // with its dot, lower case
  std::string_view mime_type;
  std::string_view label;
};

inline constexpr std::array<ImportKind, 5> kImportKinds{{
    {".fountain", "text/x-fountain", "Fountain"},
    {".fdx", "application/x-fdx", "Final Draft"},
    {".pdf", "application/pdf", "PDF"},
    {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "Word"},
    {".txt", "text/plain", "Plain text"},
}};

struct ImportFilter {
  std::string name;
  std::vector<std::string> extensions;
};

// The filter for the types the page asked for: one kind by its name ("PDF (*.pdf)"), several as
// scripts. No known type at all (an older page, a plain list) offers every kind.
ImportFilter import_filter_for(const std::vector<std::string>& mime_types);

// "Pilot.PDF" matches ".pdf": names are compared without letter case.
bool has_import_extension(std::string_view name, const std::vector<std::string>& extensions);

}  // namespace qw::shell
