/*
 * Maps the MIME types in a page's accept list to kinds of kImportKinds, names the chooser's filter
 * after them, and matches file names against the resulting extensions without regard to letter
 * case.
 */
#include "lib/desktop/import_kinds.h"

#include <algorithm>

namespace qw::shell {
namespace {

// Folds only A to Z, so any other byte, including bytes of non-ASCII names, compares exactly as it
// is.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string listed(const std::vector<std::string>& extensions) {
  std::string text;
  for (const std::string& extension : extensions) {
    if (!text.empty()) text += ", ";
    text += "*" + extension;
  }
  return text;
}

}  // namespace

ImportFilter import_filter_for(const std::vector<std::string>& mime_types) {
  std::vector<const ImportKind*> wanted;
  // The loop runs over the known kinds rather than the request, so a type named twice adds its
  // kind once and the extensions keep the table's order.
  for (const ImportKind& kind : kImportKinds) {
    if (std::find(mime_types.begin(), mime_types.end(), kind.mime_type) != mime_types.end()) wanted.push_back(&kind);
  }
  // An empty list or one with only unknown types offers every kind.
  if (wanted.empty()) {
    for (const ImportKind& kind : kImportKinds) wanted.push_back(&kind);
  }
  ImportFilter filter;
  for (const ImportKind* kind : wanted) filter.extensions.emplace_back(kind->extension);
  const std::string patterns = listed(filter.extensions);
  // One kind gives, say, "PDF (*.pdf)"; "text/x-fountain" and "application/x-fdx" together give
  // "Scripts (*.fountain, *.fdx)".
  filter.name = wanted.size() == 1 ? std::string(wanted.front()->label) + " (" + patterns + ")"
                                   : "Scripts (" + patterns + ")";
  return filter;
}

bool has_import_extension(std::string_view name, const std::vector<std::string>& extensions) {
  for (const std::string& extension : extensions) {
    // A name shorter than the extension cannot end with it.
    if (name.size() < extension.size()) continue;
    const std::string_view ending = name.substr(name.size() - extension.size());
    if (std::equal(ending.begin(), ending.end(), extension.begin(),
                   [](char a, char b) { return lower(a) == lower(b); })) {
      return true;
    }
  }
  return false;
}

}  // namespace qw::shell
