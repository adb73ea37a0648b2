#include "commands/scripted_answers.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qw::commands {
namespace {

constexpr int kPollMs = 50;
constexpr int kMaxPolls = 200;  // ten seconds for the chooser to show the scripted file

std::optional<std::string> take_answer() {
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
  std::ofstream out(file, std::ios::trunc);
  for (std::size_t i = 1; i < lines.size(); ++i) out << lines[i] << '\n';
  return lines.front();
}

struct Pending {
  GtkDialog* dialog;  // referenced while pending
  std::string path;   // empty for a plain response
  int response;
  int polls = 0;
};

void release(gpointer data) {
  const std::unique_ptr<Pending> pending(static_cast<Pending*>(data));  // the GLib source owned it
  g_object_unref(pending->dialog);
}

bool chooser_shows(GtkFileChooser* chooser, const std::string& path) {
  gchar* current = gtk_file_chooser_get_filename(chooser);
  const bool same = current != nullptr && path == current;
  g_free(current);
  return same;
}

// The chooser loads folders in the background: point it at the file, then wait until it names it.
gboolean respond(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  if (!pending->path.empty()) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->dialog);
    if (!chooser_shows(chooser, pending->path) && ++pending->polls < kMaxPolls) {
      if (pending->polls == 1) {
        if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE) {
          gchar* folder = g_path_get_dirname(pending->path.c_str());
          gchar* name = g_path_get_basename(pending->path.c_str());
          gtk_file_chooser_set_current_folder(chooser, folder);
          gtk_file_chooser_set_current_name(chooser, name);
          g_free(folder);
          g_free(name);
        } else {
          gtk_file_chooser_set_filename(chooser, pending->path.c_str());
        }
      }
      return G_SOURCE_CONTINUE;
    }
  }
  gtk_dialog_response(pending->dialog, pending->response);
  return G_SOURCE_REMOVE;
}

void schedule(GtkDialog* dialog, std::string path, int response) {
  g_object_ref(dialog);
  auto pending = std::make_unique<Pending>(Pending{dialog, std::move(path), response});
  g_timeout_add_full(G_PRIORITY_DEFAULT, kPollMs, respond, pending.release(), release);
}

}  // namespace

void answer_file_chooser_when_scripted(GtkDialog* dialog) {
  const auto answer = take_answer();
  if (!answer) return;
  if (answer->rfind("accept ", 0) == 0) {
    schedule(dialog, answer->substr(7), GTK_RESPONSE_ACCEPT);
  } else {
    schedule(dialog, "", GTK_RESPONSE_CANCEL);
  }
}

void answer_question_when_scripted(GtkDialog* dialog) {
  const auto answer = take_answer();
  if (!answer) return;
  schedule(dialog, "", *answer == "accept" ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
}

}  // namespace qw::commands
