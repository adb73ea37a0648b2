/*
 * Implements the Dialogs interface with GTK. Each public method hands a lambda to run_on_main_,
 * which runs the dialog on the main loop and returns only after it has run there. The lambda
 * writes the answer into a local captured by reference, and the worker thread then returns it.
 * File choosers are built by run_file_chooser; message dialogs pass every title, text and button
 * label through shown_text or shown_label first. A scripted answer, when one is waiting, is taken
 * before a dialog runs and makes the dialog answer itself once shown.
 */
#include "commands/gtk_dialogs.h"

#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "commands/scripted_answers.h"
#include "lib/glib_ptr.h"

namespace qw::commands {
namespace {

// Holds a reference of its own, so the dialog stays valid even when its window is destroyed
// under it (the run then ends with no answer).
struct WidgetDestroyer {
  // gtk_widget_destroy ends the toolkit's hold on the dialog, and the unref then drops the
  // reference taken in hold, which frees the widget.
  void operator()(GtkWidget* widget) const {
    gtk_widget_destroy(widget);
    g_object_unref(widget);
  }
};
using Widget = std::unique_ptr<GtkWidget, WidgetDestroyer>;

// The extra reference pairs with the unref in WidgetDestroyer.
Widget hold(GtkWidget* widget) {
  g_object_ref(widget);
  return Widget(widget);
}

using GText = glib::CharsPtr;

// Answers an empty optional on cancel or close, the path on accept, and Refusal::not_local when
// the accepted choice has no local filename. suggested_name is null when opening.
PathChoice run_file_chooser(GtkFileChooserAction action, const FileFilter& filter, const std::string* suggested_name,
                            const std::optional<std::string>& title, const std::string& folder, GtkWindow* parent) {
  const bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  const char* own_title = saving ? "Save File" : "Open File";
  Widget dialog = hold(gtk_file_chooser_dialog_new(title ? title->c_str() : own_title, parent, action,
                                                   "_Cancel", GTK_RESPONSE_CANCEL, saving ? "_Save" : "_Open",
                                                   GTK_RESPONSE_ACCEPT, nullptr));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  gtk_file_chooser_set_local_only(chooser, TRUE);

  GtkFileFilter* file_filter = gtk_file_filter_new();  // the chooser takes it over
  gtk_file_filter_set_name(file_filter, filter.name.c_str());
  for (const std::string& extension : filter.extensions) {
    // Each extension is matched in any case, so "pdf" becomes "*.[pP][dD][fF]".
    gtk_file_filter_add_pattern(file_filter, any_case_pattern(extension).c_str());
  }
  gtk_file_chooser_add_filter(chooser, file_filter);
  // Without a folder of its own the chooser shows the working folder (saving) or Recent (opening).
  if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());

  if (saving) {
    // Picking an existing file in the dialog asks before it is replaced, as save dialogs do.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (suggested_name) gtk_file_chooser_set_current_name(chooser, suggested_name->c_str());
  }
  // The answer is taken before gtk_dialog_run. A scripted pick answers kScriptedPick and returns
  // the scripted path without reading the chooser.
  const auto scripted = take_scripted_answer();
  if (scripted) respond_when_shown(GTK_DIALOG(dialog.get()), scripted->accept ? kScriptedPick : GTK_RESPONSE_CANCEL);

  const int response = gtk_dialog_run(GTK_DIALOG(dialog.get()));
  if (scripted && response == kScriptedPick) return std::optional<std::string>(scripted->path);
  if (response != GTK_RESPONSE_ACCEPT) return std::optional<std::string>();
  const GText path(gtk_file_chooser_get_filename(chooser));
  // gtk_file_chooser_get_filename gives null when the choice has no local path.
  if (!path) return qw::unexpected(Refusal::not_local);
  return std::optional<std::string>(std::string(path.get()));
}

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::Info: return GTK_MESSAGE_INFO;
    case MessageKind::Warning: return GTK_MESSAGE_WARNING;
    case MessageKind::Error: return GTK_MESSAGE_ERROR;
  }
  // Reached only by a value outside the three enumerators.
  return GTK_MESSAGE_INFO;
}

// One code point read from `text` at `at`, or none when the bytes there are not UTF-8 (overlong
// forms, surrogates and values past U+10FFFF included); `length` is the bytes taken (1 when none).
std::optional<char32_t> next_code_point(std::string_view text, std::size_t at, std::size_t& length) {
  // The lambda indexes from `at`. Continuation bytes are read only after the check that the whole
  // sequence lies within the text.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  length = 1;
  if (lead < 0x80) return lead;
  std::size_t count = 0;
  char32_t value = 0;
  char32_t least = 0;
  // The lead byte sets the sequence length and the smallest value that length may carry. For
  // example, C0 80 decodes to 0, which is below 0x80, so the overlong form is refused.
  if ((lead & 0xE0) == 0xC0) count = 2, value = lead & 0x1F, least = 0x80;
  else if ((lead & 0xF0) == 0xE0) count = 3, value = lead & 0x0F, least = 0x800;
  else if ((lead & 0xF8) == 0xF0) count = 4, value = lead & 0x07, least = 0x10000;
  else return std::nullopt;
  // A sequence cut off by the end of the text is refused with length still 1, so the caller moves
  // on one byte.
  if (at + count > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < count; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // For example, ED A0 80 decodes to 0xD800, a surrogate, and is refused.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  length = count;
  return value;
}

// Expects c at most 0x10FFFF. Every caller passes a value from next_code_point or a fixed code
// point.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_direction_control(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

// Each step advances by the bytes the code point took. An invalid byte becomes one U+FFFD and the
// walk resumes at the next byte.
std::string shown_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 1;
    const auto c = next_code_point(text, at, length);
    at += length;
    if (!c) {
      append_utf8(out, kReplacement);
    } else if (*c == '\t' || *c == '\n') {
      out += static_cast<char>(*c);
    } else if (*c == '\r') {
      // The check looks one byte ahead. "a\r\nb" keeps only the "\n", and "a\rb" becomes "a\nb".
      if (at >= text.size() || text[at] != '\n') out += '\n';  // a lone carriage return breaks the line as "\r\n" does
    } else if (*c < 0x20) {
      // Maps 0x00 to U+2400 and 0x1B to U+241B.
      append_utf8(out, 0x2400 + *c);  // the control pictures, U+2400 SYMBOL FOR NULL first
    } else if (*c == 0x7F) {
      append_utf8(out, 0x2421);
    } else if (*c >= 0x80 && *c <= 0x9F) {
      append_utf8(out, kReplacement);
    } else if (is_direction_control(*c)) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "<U+";
      // Four hex digits cover every direction control, so U+202E prints as "<U+202E>".
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(*c >> shift) & 0xF];
      out += '>';
    } else {
      append_utf8(out, *c);
    }
  }
  return out;
}

// Doubling comes after shown_text, so "Save_as" becomes "Save__as" and shows a single underscore
// with no access key.
std::string shown_label(std::string_view label) {
  std::string out;
  for (const char c : shown_text(label)) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

// Created with no text and no buttons. The caller adds buttons with add_dialog_button.
GtkWidget* new_message_dialog(GtkWindow* parent, int message_type, std::string_view title, std::string_view text) {
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             static_cast<GtkMessageType>(message_type), GTK_BUTTONS_NONE, nullptr);
  gtk_window_set_title(GTK_WINDOW(dialog), shown_text(title).c_str());
  // The dialog's own label does not scroll: a long text would push the buttons off the screen.
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  glib::GPtr<GList, g_list_free> own(gtk_container_get_children(GTK_CONTAINER(area)));
  // Hides the dialog's own labels so that only the scrolling label below shows text.
  for (GList* child = own.get(); child != nullptr; child = child->next) gtk_widget_hide(GTK_WIDGET(child->data));

  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_text(GTK_LABEL(label), shown_text(text).c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  // Wraps at about 60 characters, breaking inside a word when the word alone is too long.
  gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
  gtk_label_set_selectable(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_yalign(GTK_LABEL(label), 0);
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  // Short texts size the dialog to fit. Past 360 pixels of height the text scrolls instead.
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), 360);
  gtk_container_add(GTK_CONTAINER(scroller), label);
  gtk_box_pack_start(GTK_BOX(area), scroller, TRUE, TRUE, 0);
  gtk_widget_show_all(scroller);
  return dialog;
}

void add_dialog_button(GtkWidget* dialog, std::string_view label, int response) {
  gtk_dialog_add_button(GTK_DIALOG(dialog), shown_label(label).c_str(), response);
}

// Characters other than ASCII letters pass through unchanged, so "tar.gz" gives
// "*.[tT][aA][rR].[gG][zZ]".
std::string any_case_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (const char c : extension) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    if (lower || upper) {
      pattern += '[';
      pattern += lower ? c : static_cast<char>(c - 'A' + 'a');
      pattern += upper ? c : static_cast<char>(c - 'a' + 'A');
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

GtkDialogs::GtkDialogs(MainLoopRunner run_on_main, ParentWindow parent)
    : run_on_main_(std::move(run_on_main)), parent_(std::move(parent)) {}

PathChoice GtkDialogs::choose_file_to_open(const FileFilter& filter, const std::string& folder) {
  // Starts as a cancel. Capturing by reference holds because run_on_main_ returns only after the
  // lambda has run.
  PathChoice choice{std::optional<std::string>()};
  run_on_main_([&] {
    choice = run_file_chooser(GTK_FILE_CHOOSER_ACTION_OPEN, filter, nullptr, std::nullopt, folder,
                              parent_ ? parent_() : nullptr);
  });
  return choice;
}

PathChoice GtkDialogs::choose_file_to_save(const FileFilter& filter, const std::string& suggested_name,
                                           const std::optional<std::string>& title, const std::string& folder) {
  PathChoice choice{std::optional<std::string>()};
  run_on_main_([&] {
    choice = run_file_chooser(GTK_FILE_CHOOSER_ACTION_SAVE, filter, &suggested_name, title, folder,
                              parent_ ? parent_() : nullptr);
  });
  return choice;
}

bool GtkDialogs::ask(const Question& question) {
  bool accepted = false;
  run_on_main_([&] {
    Widget dialog = hold(
        new_message_dialog(parent_ ? parent_() : nullptr, message_type(question.kind), question.title, question.text));
    // Cancel is added before accept. Only the accept button's response counts as yes, so closing
    // the dialog any other way declines.
    add_dialog_button(dialog.get(), question.cancel_label, GTK_RESPONSE_CANCEL);
    add_dialog_button(dialog.get(), question.accept_label, GTK_RESPONSE_ACCEPT);
    if (const auto scripted = take_scripted_answer()) {
      respond_when_shown(GTK_DIALOG(dialog.get()), scripted->accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    }
    accepted = gtk_dialog_run(GTK_DIALOG(dialog.get())) == GTK_RESPONSE_ACCEPT;
  });
  return accepted;
}

}  // namespace qw::commands
