#pragma once
// A large copy from the page, put on the desktop's clipboard by the program itself: the engine
// took the whole script's string onto the clipboard in one go, holding the page for seconds. The
// page sends the text as an upload (text_uploads.h) and names it here; the text is checked off the
// main loop and then offered on the CLIPBOARD selection, served from the program's own copy when
// another program (or the page's paste) asks for it.
//
// A paste into the editor is read here too: the engine read the clipboard on the page's thread,
// holding it for as long as a large transfer took. The clipboard is read on the main loop without
// waiting on it (a long text from another program arrives in increments), the program's own copy
// without asking the display; the page is told the text's length and, when short, the text; a long
// one is kept until the page takes it, a slice at a time, so that no one message carries it whole.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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

enum class PasteError {
  too_large,   // more than a script's size
  not_read,    // the clipboard could not be asked (no display)
  not_kept,    // no such text: never read, taken already, or replaced by a newer paste
};

std::string paste_error_sentence(PasteError error);

// The clipboard's text read for a paste, kept until the page has taken its last slice: one at a
// time, a newer read dropping the older.
class PastedTexts {
 public:
  static constexpr std::string_view kStateField = "pastes";
  std::uint64_t keep(std::shared_ptr<const std::string> text);
  // The text kept under `id`, still kept; null when another has replaced it or it is done.
  std::shared_ptr<const std::string> kept(std::uint64_t id);
  // Lets go of the text under `id`, unless a newer read has replaced it.
  void drop(std::uint64_t id);

 private:
  std::mutex mutex_;
  std::uint64_t id_ = 0;
  std::shared_ptr<const std::string> text_;
};

// Texts of up to this many UTF-16 units travel in the answer itself, as the page sends short texts.
inline constexpr std::uint64_t kPasteAtOnceUnits = 256 * 1024;

// The length of UTF-8 `text` in the page's units (UTF-16), a byte that is not UTF-8 as one.
std::uint64_t utf16_length(std::string_view text);

// The answer to a read of the clipboard: its length and, when short, the text; a long one kept in
// `pastes` and named by its id. Null (no text on the clipboard) reads as an empty text.
qw::Expected<std::string, PasteError> paste_answer(PastedTexts& pastes, std::shared_ptr<const std::string> text,
                                                   std::uint64_t at_once_units = kPasteAtOnceUnits);

struct PasteTakeArgs {
  std::uint64_t read_id = 0;
  std::uint64_t from = 0;  // the byte the slice starts at: 0, then each answer's "next"
  static auto fields() {
    return std::tuple{shell::field("readId", &PasteTakeArgs::read_id), shell::field("from", &PasteTakeArgs::from)};
  }
};

// Bytes of text a slice carries, about: the page reads it in a few milliseconds' steps.
inline constexpr std::size_t kPasteSliceBytes = std::size_t{1} << 20;

// A slice of the kept text from byte `from`, as {"text":…,"next":byte or null}: about `slice_bytes`,
// ended before a character's first byte so that none is cut. The last slice lets the text go.
qw::Expected<std::string, PasteError> take_pasted_text(PastedTexts& pastes, const PasteTakeArgs& args,
                                                       std::size_t slice_bytes = kPasteSliceBytes);

std::vector<shell::CommandRow> clipboard_command_rows();

}  // namespace qw::commands
