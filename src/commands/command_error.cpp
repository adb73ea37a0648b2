/*
 * Turns a CommandError into the one sentence the writer reads. error_sentence visits the variant
 * with Sentence, whose overloads send each alternative to its own wording: the two enums to the
 * switches below, file failures to files::failure_message, and the export and state-file cases to
 * sentences built here.
 */
#include "commands/command_error.h"

#include "files/paths.h"

namespace qw::commands {
namespace {

// Each Refusal has its own sentence; the return after the switch is reached only by a value
// outside the enumerators and falls back to the not_open wording.
std::string refusal_sentence(Refusal refusal) {
  switch (refusal) {
    case Refusal::not_recent: return "That file is not in your recent files.";
    case Refusal::not_chosen: return "Choose where to save this script first.";
    case Refusal::not_open: return "That file is not open.";
    case Refusal::export_not_raw: return "Export bytes must be sent as a raw body.";
    case Refusal::export_kind_unknown: return "Export request did not say what kind of file to write.";
    case Refusal::not_local: return "Only files on this computer can be chosen.";
  }
  return "That file is not open.";
}

std::string upload_sentence(UploadError error) {
  switch (error) {
    case UploadError::unknown:
    // unknown and no_text share one sentence: either way the text the command needed never arrived
    // whole.
    case UploadError::no_text: return "The text to save did not arrive whole. Try again.";
    // The size in this sentence is fixed text, so a change to the largest script size has to be
    // made here as well.
    case UploadError::too_large: return "This script is larger than 16 MB, the largest the program saves.";
    case UploadError::not_raw: return "Text pieces must be sent as a raw body.";
    case UploadError::bad_purpose: return "Unknown upload purpose.";
    case UploadError::export_too_large: return "This export is too large to write.";
    case UploadError::export_incomplete: return "The export did not arrive whole, so no file was written. Try again.";
    case UploadError::copy_too_large: return "The selection is larger than 16 MB, the most the program copies.";
  }
  return "The text to save did not arrive whole. Try again.";
}

// std::visit needs an overload for every alternative of CommandError, so a type added to the
// variant does not compile until it gets one here.
struct Sentence {
  std::string operator()(Refusal refusal) const { return refusal_sentence(refusal); }
  std::string operator()(UploadError error) const { return upload_sentence(error); }
  std::string operator()(const files::FileFailure& failure) const { return files::failure_message(failure); }
  std::string operator()(const files::UnnamablePath& failure) const { return files::failure_message(failure); }
  std::string operator()(const ExportOverScript& refused) const {
    return "\u201C" + files::display_name(refused.path) +
           "\u201D is one of your scripts. Use Save or Save As to write it, or export under another name.";
  }
  // The system's own text is passed on as it stands, since the writer never named this file.
  std::string operator()(const StateFileFailure& failure) const { return failure.error.text; }
};

}  // namespace

std::string error_sentence(const CommandError& error) { return std::visit(Sentence{}, error); }

}  // namespace qw::commands
