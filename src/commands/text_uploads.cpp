/*
 * Implements TextUploads as a mutex-guarded map from rising ids to uploads, each holding its
 * purpose, its bytes so far and when it was last touched. begin prunes and adds an entry, append
 * grows one entry within its purpose's limit, and take removes an entry and returns its bytes. The
 * free functions turn command arguments and raw IPC requests into these calls.
 */
#include "commands/text_uploads.h"

#include <charconv>
#include <iterator>

namespace qw::commands {

TextUploads::TextUploads(std::uint64_t limit, Clock clock, std::uint64_t export_limit)
    : limit_(limit), export_limit_(export_limit), clock_(std::move(clock)) {}

std::uint64_t TextUploads::begin(UploadPurpose purpose) {
  // The time is read once, before locking, and serves both to judge staleness and as the new
  // upload's touched time.
  const auto now = clock_();
  const std::lock_guard lock(mutex_);
  for (auto it = uploads_.begin(); it != uploads_.end();) {
    const bool replaced = it->second.purpose == purpose;
    // An upload idle for exactly kAbandonedAfter already counts as abandoned.
    const bool abandoned = now - it->second.touched >= kAbandonedAfter;
    it = replaced || abandoned ? uploads_.erase(it) : std::next(it);
  }
  // Ids start at 1 and only grow, so a dropped upload's id is not handed out again and later calls
  // with it get unknown.
  const std::uint64_t id = next_id_++;
  uploads_.emplace(id, Upload{purpose, {}, now});
  return id;
}

qw::Expected<qw::Ok, UploadError> TextUploads::append(std::uint64_t id, std::string_view piece) {
  const auto now = clock_();
  const std::lock_guard lock(mutex_);
  const auto found = uploads_.find(id);
  if (found == uploads_.end()) return qw::unexpected(UploadError::unknown);
  Upload& upload = found->second;
  const bool exported = upload.purpose == UploadPurpose::export_file;
  // Written as a subtraction so it cannot overflow: held bytes never pass the limit, because a
  // piece that would pass it is refused. Example: a limit of 10 with 6 held leaves 4, so a piece
  // of 5 fails.
  if (piece.size() > (exported ? export_limit_ : limit_) - upload.bytes.size()) {
    const bool copied = upload.purpose == UploadPurpose::clipboard;
    // The oversized upload is erased rather than kept half full, so its id then answers unknown.
    uploads_.erase(found);
    return qw::unexpected(exported ? UploadError::export_too_large
                          : copied ? UploadError::copy_too_large
                                   : UploadError::too_large);
  }
  upload.bytes.append(piece);
  upload.touched = now;
  return qw::Ok{};
}

qw::Expected<std::string, UploadError> TextUploads::take(std::uint64_t id) {
  const std::lock_guard lock(mutex_);
  // extract unlinks the node and keeps it in hand, so the bytes move out without a copy.
  auto node = uploads_.extract(id);
  if (node.empty()) return qw::unexpected(UploadError::unknown);
  return std::move(node.mapped().bytes);
}

std::size_t TextUploads::open_count() const {
  const std::lock_guard lock(mutex_);
  return uploads_.size();
}

Result<std::string> take_text(TextUploads& uploads, std::optional<std::string>& contents,
                              const std::optional<std::uint64_t>& upload_id) {
  // An upload id takes precedence over inline text; if the id is unknown, the inline text is not
  // used instead.
  if (upload_id) {
    auto taken = uploads.take(*upload_id);
    if (!taken) return qw::unexpected(taken.error());
    return std::move(*taken);
  }
  if (!contents) return qw::unexpected(UploadError::no_text);
  return std::move(*contents);
}

Result<std::uint64_t> text_upload_begin(TextUploads& uploads, const UploadBeginArgs& args) {
  if (args.purpose == "save") return uploads.begin(UploadPurpose::save);
  if (args.purpose == "recovery") return uploads.begin(UploadPurpose::recovery);
  if (args.purpose == "export") return uploads.begin(UploadPurpose::export_file);
  if (args.purpose == "clipboard") return uploads.begin(UploadPurpose::clipboard);
  return qw::unexpected(UploadError::bad_purpose);
}

UploadPiece UploadPiece::from_request(const shell::IpcRequest& request) {
  const shell::RawBody* raw = request.raw();
  // Without a raw body, raw is false and bytes empty, which text_upload_append refuses as not_raw.
  UploadPiece piece{raw != nullptr, raw != nullptr ? std::string_view(raw->bytes) : std::string_view(), std::nullopt};
  const auto header = request.headers.find(std::string_view("x-upload-id"));
  if (header != request.headers.end()) {
    const std::string& text = header->second;
    std::uint64_t id = 0;
    // from_chars reads plain decimal digits only; a sign, leading space or trailing text fails the
    // full-length check. That leaves id empty, so append reports unknown.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error == std::errc() && end == text.data() + text.size()) piece.id = id;
  }
  return piece;
}

Result<qw::Ok> text_upload_append(TextUploads& uploads, const UploadPiece& piece) {
  if (!piece.raw) return qw::unexpected(UploadError::not_raw);
  if (!piece.id) return qw::unexpected(UploadError::unknown);
  auto appended = uploads.append(*piece.id, piece.bytes);
  if (!appended) return qw::unexpected(appended.error());
  return qw::Ok{};
}

}  // namespace qw::commands
