#pragma once
// A large copy from the page, put on the desktop's clipboard by the program itself: the engine
// took the whole script's string onto the clipboard in one go, holding the page for seconds. The
// page sends the text as an upload (text_uploads.h) and names it here; the text is checked off the
// main loop and then offered on the CLIPBOARD selection, served from the program's own copy when
// another program (or the page's paste) asks for it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>

#include "commands/text_uploads.h"
#include "common/expected.h"
#include "lib/arguments.h"
#include "lib/dispatcher.h"

namespace qw::commands {

enum class CopyError {
  not_whole,  // no such upload: never begun, taken, replaced by a newer copy, or abandoned
  too_large,  // more than a script's size
  not_text,   // bytes that are not UTF-8
  not_taken,  // the clipboard refused it (no display, or another owner took it first)
};

std::string copy_error_sentence(CopyError error);

struct ClipboardSetArgs {
  std::uint64_t upload_id = 0;
  static auto fields() { return std::tuple{shell::field("uploadId", &ClipboardSetArgs::upload_id)}; }
};

// The copy's text, whole: the upload taken (which ends it) and read as UTF-8.
qw::Expected<std::string, CopyError> copied_text(TextUploads& uploads, const ClipboardSetArgs& args);

// Puts the text on the clipboard; called on the main loop. False when the clipboard refused it.
using ClipboardOwner = std::function<bool(std::string text)>;

// The command's work: the text checked where the command runs, then handed to `own` on the main
// loop. `own` is the GTK clipboard in the program (gtk_clipboard_owner) and a fake in tests.
qw::Expected<qw::Ok, CopyError> set_clipboard_text(TextUploads& uploads, const ClipboardSetArgs& args,
                                                   const ClipboardOwner& own);

// The CLIPBOARD selection of the default display, holding the text until another owner takes it.
bool gtk_clipboard_owner(std::string text);

std::vector<shell::CommandRow> clipboard_command_rows();

}  // namespace qw::commands
