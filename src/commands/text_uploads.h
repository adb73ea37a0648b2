#pragma once
// Long texts the page sends in pieces, so that no one request carries a whole script. An upload
// is begun for a purpose (one at a time each: a newer one drops the older), filled with pieces of
// UTF-8 in order, and taken whole by the command that uses it, which ends it. Uploads left alone
// for a while are dropped when the next one begins.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <string_view>

#include "commands/command_error.h"
#include "common/expected.h"
#include "files/disk.h"
#include "lib/arguments.h"
#include "lib/channel.h"

namespace qw::commands {

// An export's bytes may be larger than any script: they are held to what one request could carry.
// A copy's text is held to a script's size, like a save's.
enum class UploadPurpose { save, recovery, export_file, clipboard };

class TextUploads {
 public:
  static constexpr std::string_view kStateField = "uploads";
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::minutes kAbandonedAfter{2};

  explicit TextUploads(std::uint64_t limit = files::kScriptSizeLimit, Clock clock = std::chrono::steady_clock::now,
                       std::uint64_t export_limit = shell::kMaxBodyBytes);

  // A new, empty upload; the purpose's earlier one, and any left alone too long, are dropped.
  std::uint64_t begin(UploadPurpose purpose);
  // Adds the next piece.
  qw::Expected<qw::Ok, UploadError> append(std::uint64_t id, std::string_view piece);
  // The whole text, ending the upload.
  qw::Expected<std::string, UploadError> take(std::uint64_t id);
  std::size_t open_count() const;

 private:
  struct Upload {
    UploadPurpose purpose;
    std::string bytes;
    std::chrono::steady_clock::time_point touched;
  };
  const std::uint64_t limit_;
  const std::uint64_t export_limit_;
  const Clock clock_;
  mutable std::mutex mutex_;
  std::map<std::uint64_t, Upload> uploads_;
  std::uint64_t next_id_ = 1;
};

// The text a command carries: given inline, or the upload it names, taken whole (which ends it).
Result<std::string> take_text(TextUploads& uploads, std::optional<std::string>& contents,
                              const std::optional<std::uint64_t>& upload_id);

// The commands' records and handlers (file_rows.cpp lists their rows).
struct UploadBeginArgs {
  std::string purpose;
  static auto fields() { return std::tuple{shell::field("purpose", &UploadBeginArgs::purpose)}; }
};
Result<std::uint64_t> text_upload_begin(TextUploads& uploads, const UploadBeginArgs& args);

// A piece: raw bytes, its upload named by the "x-upload-id" header.
struct UploadPiece {
  bool raw = true;
  std::string_view bytes;  // within the request, which outlives the command
  std::optional<std::uint64_t> id;
  static UploadPiece from_request(const shell::IpcRequest& request);
};
Result<qw::Ok> text_upload_append(TextUploads& uploads, const UploadPiece& piece);

}  // namespace qw::commands
