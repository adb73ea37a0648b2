/*
 * Each call to take_scripted_answer consumes the first non-empty line of the answers file and
 * writes the remaining lines back, so successive dialogs read successive lines. respond_when_shown
 * puts a Pending record, holding a reference to the dialog and the response, on a GLib timeout;
 * respond closes the dialog when it fires, and release frees the record once GLib drops the
 * source.
 */
#include "commands/scripted_answers.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "lib/glib_ptr.h"

namespace qw::commands {
namespace {

constexpr int kShowMs = 150;

struct Pending {
  glib::ObjectPtr<GtkDialog> dialog;  // held while pending
  int response;
};

void release(gpointer data) {
  const std::unique_ptr<Pending> pending(static_cast<Pending*>(data));  // the GLib source owned it
}

gboolean respond(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  gtk_dialog_response(pending->dialog.get(), pending->response);
  return G_SOURCE_REMOVE;
}

}  // namespace

std::optional<ScriptedAnswer> take_scripted_answer() {
  const char* file = std::getenv("QW_TEST_DIALOG_ANSWERS");
  if (file == nullptr || *file == '\0') return std::nullopt;
  std::vector<std::string> lines;
  {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) lines.push_back(line);
    }
  }
  if (lines.empty()) return std::nullopt;
  // Only the lines after the first are written back; blank lines were already dropped, so a blank
  // line never counts as an answer.
  std::ofstream out(file, std::ios::trunc);
  for (std::size_t i = 1; i < lines.size(); ++i) out << lines[i] << '\n';

  const std::string& line = lines.front();
  if (line == "accept") return ScriptedAnswer{true, ""};
  // "accept " is seven characters, so the line "accept /s/A.fountain" gives the path
  // "/s/A.fountain".
  if (line.rfind("accept ", 0) == 0) return ScriptedAnswer{true, line.substr(7)};
  // Any other first line, "cancel" or an unknown word alike, is a refusal.
  return ScriptedAnswer{false, ""};
}

void respond_when_shown(GtkDialog* dialog, int response) {
  auto pending = std::make_unique<Pending>(Pending{glib::take_ref(dialog), response});
  // After release() GLib owns the record; release runs once the source is gone, which drops the
  // dialog reference.
  g_timeout_add_full(G_PRIORITY_DEFAULT, kShowMs, respond, pending.release(), release);
}

}  // namespace qw::commands
