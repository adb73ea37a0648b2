#include "commands/clipboard_commands.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "lib/command.h"
#include "lib/main_loop.h"

namespace qw::commands {
namespace {

using OwnedText = std::shared_ptr<const std::string>;

// The text the program has on the clipboard, while it has it (main loop only): a paste reads it
// here rather than through the display.
OwnedText& own_copy() {
  static OwnedText text;
  return text;
}

// Served from the copy the clipboard owns, so nothing is copied until someone pastes.
void serve_text(GtkClipboard*, GtkSelectionData* data, guint, gpointer owned) {
  const auto& text = *static_cast<const OwnedText*>(owned);
  gtk_selection_data_set_text(data, text->data(), static_cast<gint>(text->size()));
}

// GTK calls this once the clipboard lets go of the text (a newer copy, or another owner).
void drop_text(GtkClipboard*, gpointer owned) {
  const std::unique_ptr<OwnedText> text(static_cast<OwnedText*>(owned));
  if (own_copy() == *text) own_copy().reset();
}

struct TargetListUnref {
  void operator()(GtkTargetList* list) const { gtk_target_list_unref(list); }
};

}  // namespace

std::string copy_error_sentence(CopyError error) {
  switch (error) {
    case CopyError::not_whole: return "The copy did not arrive whole, so the clipboard was not changed. Try again.";
    case CopyError::too_large: return "The selection is larger than 16 MB, the most the program copies.";
    case CopyError::not_text: return "The copy was not readable text, so the clipboard was not changed.";
    case CopyError::not_taken: return "The clipboard did not take the copy. Try again.";
  }
  return "The clipboard did not take the copy. Try again.";
}

qw::Expected<std::string, CopyError> copied_text(TextUploads& uploads, const ClipboardSetArgs& args) {
  auto taken = uploads.take(args.upload_id);
  if (!taken) return qw::unexpected(CopyError::not_whole);
  // The uploads hold a copy to a script's size as its pieces arrive; this holds for any other way in.
  if (taken->size() > files::kScriptSizeLimit) return qw::unexpected(CopyError::too_large);
  if (!g_utf8_validate_len(taken->data(), taken->size(), nullptr)) return qw::unexpected(CopyError::not_text);
  return std::move(*taken);
}

qw::Expected<qw::Ok, CopyError> set_clipboard_text(TextUploads& uploads, const ClipboardSetArgs& args,
                                                   const ClipboardOwner& own) {
  auto text = copied_text(uploads, args);
  if (!text) return qw::unexpected(text.error());
  const bool taken = main_loop::call([&own, &text] { return own(std::move(*text)); });
  if (!taken) return qw::unexpected(CopyError::not_taken);
  return qw::Ok{};
}

bool gtk_clipboard_owner(std::string text) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return false;
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  const std::unique_ptr<GtkTargetList, TargetListUnref> targets(gtk_target_list_new(nullptr, 0));
  gtk_target_list_add_text_targets(targets.get(), 0);
  gint count = 0;
  GtkTargetEntry* table = gtk_target_table_new_from_list(targets.get(), &count);
  auto owned = std::make_unique<OwnedText>(std::make_shared<const std::string>(std::move(text)));
  const bool set = gtk_clipboard_set_with_data(clipboard, table, static_cast<guint>(count), serve_text, drop_text,
                                               owned.get()) != FALSE;
  gtk_target_table_free(table, count);
  // Once set, the clipboard owns the text and gives it to drop_text when it lets go.
  if (set) own_copy() = *owned.release();
  return set;
}

std::string paste_error_sentence(PasteError error) {
  switch (error) {
    case PasteError::too_large: return "Nothing was pasted. The clipboard holds more than 16 MB, the most the program pastes.";
    case PasteError::not_read: return "Nothing was pasted. The clipboard could not be read. Try again.";
    case PasteError::not_kept: return "Nothing was pasted. The clipboard's text did not arrive whole. Try again.";
  }
  return "Nothing was pasted. The clipboard could not be read. Try again.";
}

std::uint64_t PastedTexts::keep(std::shared_ptr<const std::string> text) {
  const std::lock_guard lock(mutex_);
  text_ = std::move(text);
  return ++id_;
}

std::shared_ptr<const std::string> PastedTexts::kept(std::uint64_t id) {
  const std::lock_guard lock(mutex_);
  return id == id_ ? text_ : nullptr;
}

void PastedTexts::drop(std::uint64_t id) {
  const std::lock_guard lock(mutex_);
  if (id == id_) text_.reset();
}

std::uint64_t utf16_length(std::string_view text) {
  std::uint64_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Each character counts at its first byte; four bytes make a pair of units.
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

qw::Expected<std::string, PasteError> paste_answer(PastedTexts& pastes, std::shared_ptr<const std::string> text,
                                                   std::uint64_t at_once_units) {
  if (!text || text->empty()) return std::string(R"({"length":0,"text":""})");
  if (text->size() > files::kScriptSizeLimit) return qw::unexpected(PasteError::too_large);
  const std::uint64_t length = utf16_length(*text);
  const std::string counted = R"({"length":)" + std::to_string(length);
  if (length <= at_once_units) return counted + R"(,"text":)" + shell::json_string(*text) + "}";
  return counted + R"(,"readId":)" + std::to_string(pastes.keep(std::move(text))) + "}";
}

namespace {

bool continues_a_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

qw::Expected<std::string, PasteError> take_pasted_text(PastedTexts& pastes, const PasteTakeArgs& args,
                                                       std::size_t slice_bytes) {
  const auto text = pastes.kept(args.read_id);
  if (!text) return qw::unexpected(PasteError::not_kept);
  const std::size_t size = text->size();
  // A start no answer gave: past the end, or inside a character.
  if (args.from > size || (args.from > 0 && args.from < size && continues_a_character((*text)[args.from]))) {
    return qw::unexpected(PasteError::not_kept);
  }
  const std::size_t from = args.from;
  std::size_t end = std::min(size, from + std::max<std::size_t>(slice_bytes, 1));
  while (end < size && continues_a_character((*text)[end])) ++end;
  std::string answer = R"({"text":)" + shell::json_string(std::string_view(*text).substr(from, end - from));
  if (end == size) {
    pastes.drop(args.read_id);
    return answer + R"(,"next":null})";
  }
  return answer + R"(,"next":)" + std::to_string(end) + "}";
}

namespace {

// A read of the clipboard under way: who answers it, once GTK has the text.
struct ClipboardRead {
  shell::ResponderPtr responder;
  PastedTexts& pastes;
  shell::TaskRunner& tasks;
};

// Counting and escaping megabytes is no work for the main loop either.
void answer_read(const ClipboardRead& read, OwnedText text) {
  read.tasks.spawn([responder = read.responder, &pastes = read.pastes, text = std::move(text)]() mutable {
    const auto answer = paste_answer(pastes, std::move(text));
    if (answer) responder->resolve(*answer);
    else responder->reject_text(paste_error_sentence(answer.error()));
  });
}

void text_received(GtkClipboard*, const gchar* text, gpointer data) {
  const std::unique_ptr<ClipboardRead> read(static_cast<ClipboardRead*>(data));
  if (text == nullptr) {
    answer_read(*read, nullptr);
    return;
  }
  const std::size_t size = std::strlen(text);
  // Refused before the copy: a clipboard may hold far more than a script.
  if (size > files::kScriptSizeLimit) {
    read->responder->reject_text(paste_error_sentence(PasteError::too_large));
    return;
  }
  answer_read(*read, std::make_shared<const std::string>(text, size));
}

// On the main loop: the program's own copy as it is, another program's asked for and answered when
// it has arrived, the loop running meanwhile.
std::optional<shell::Outcome> read_clipboard(shell::CommandCall& call, PastedTexts& pastes) {
  auto read = std::make_unique<ClipboardRead>(ClipboardRead{call.responder, pastes, call.app.tasks()});
  if (own_copy()) {
    answer_read(*read, own_copy());
    return std::nullopt;
  }
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return shell::Outcome::sentence(paste_error_sentence(PasteError::not_read));
  gtk_clipboard_request_text(gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD), text_received,
                             read.release());
  return std::nullopt;
}

}  // namespace

// Runs as a task: taking and checking 16 MB is no work for the main loop, which only hands the
// text to the clipboard.
std::vector<shell::CommandRow> clipboard_command_rows() {
  using shell::command;
  const auto answer = [](const qw::Expected<qw::Ok, CopyError>& result) {
    return result ? shell::Outcome::null() : shell::Outcome::sentence(copy_error_sentence(result.error()));
  };
  const auto set = [](TextUploads& uploads, const ClipboardSetArgs& args) {
    return set_clipboard_text(uploads, args, gtk_clipboard_owner);
  };
  const auto pasted = [](const qw::Expected<std::string, PasteError>& result) {
    return result ? shell::Outcome::answer(*result) : shell::Outcome::sentence(paste_error_sentence(result.error()));
  };
  return {command<ClipboardSetArgs, TextUploads>("clipboard_set_text", shell::RunOn::task, set, answer),
          command<shell::NoArgs, PastedTexts>("clipboard_read_text", shell::RunOn::main, read_clipboard),
          command<PasteTakeArgs, PastedTexts>(
              "clipboard_take_text", shell::RunOn::task,
              [](PastedTexts& pastes, const PasteTakeArgs& args) { return take_pasted_text(pastes, args); }, pasted)};
}

}  // namespace qw::commands
