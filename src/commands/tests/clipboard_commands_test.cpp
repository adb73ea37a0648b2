#include "commands/clipboard_commands.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/main_loop.h"

namespace qw::commands {
namespace {

// A copy sent as pieces, as the page sends it; the upload's id.
std::uint64_t sent(TextUploads& uploads, const std::vector<std::string>& pieces) {
  const auto id = uploads.begin(UploadPurpose::clipboard);
  for (const auto& piece : pieces) EXPECT_TRUE(uploads.append(id, piece).has_value());
  return id;
}

TEST(ClipboardText, PiecesCutInsideCharactersComeOutWhole) {
  TextUploads uploads;
  // "é", "—" and a four-byte character each split across two pieces; a CRLF too.
  const std::vector<std::string> pieces = {"INT. CAF\xC3", "\xA9 \xE2\x80", "\x94 NIGHT\r", "\n\xF0\x9F", "\x8E\xAC", ""};
  std::string whole;
  for (const auto& piece : pieces) whole += piece;
  const auto text = copied_text(uploads, {sent(uploads, pieces)});
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, whole);
  EXPECT_EQ(uploads.open_count(), 0u);
}

TEST(ClipboardText, RefusesWhatIsNotAWholeReadableCopy) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    CopyError error;
  };
  for (const Case& c : {Case{"ends inside a character", {"INT. CAF\xC3"}, CopyError::not_text},
                        Case{"not UTF-8", {"\xFF\xFE" "abc"}, CopyError::not_text},
                        Case{"a lone half of a pair, encoded", {"\xED\xA0\x80"}, CopyError::not_text}}) {
    TextUploads uploads;
    const auto text = copied_text(uploads, {sent(uploads, c.pieces)});
    ASSERT_FALSE(text.has_value()) << c.what;
    EXPECT_EQ(text.error(), c.error) << c.what;
  }
  // Never begun, and a copy replaced by a newer one before it was taken.
  TextUploads uploads;
  EXPECT_EQ(copied_text(uploads, {77}).error(), CopyError::not_whole);
  const auto older = sent(uploads, {"older"});
  const auto newer = sent(uploads, {"newer"});
  EXPECT_EQ(copied_text(uploads, {older}).error(), CopyError::not_whole);
  EXPECT_EQ(*copied_text(uploads, {newer}), "newer");
}

TEST(ClipboardText, HeldToAScriptsSizeWithItsOwnSentence) {
  TextUploads uploads;
  const auto id = uploads.begin(UploadPurpose::clipboard);
  const std::string mebibyte(1 << 20, 'a');
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(uploads.append(id, mebibyte).has_value());
  // Exactly 16 MiB is a copy; one byte more is refused and the upload dropped.
  const auto over = uploads.append(id, "b");
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), UploadError::copy_too_large);
  EXPECT_EQ(error_sentence(over.error()), "The selection is larger than 16 MB, the most the program copies.");
  EXPECT_EQ(copied_text(uploads, {id}).error(), CopyError::not_whole);
  // A save keeps its own sentence; a copy replaces no save under way.
  const auto save = uploads.begin(UploadPurpose::save);
  const auto copy = sent(uploads, {mebibyte});
  EXPECT_TRUE(uploads.append(save, "x").has_value());
  EXPECT_EQ(copied_text(uploads, {copy})->size(), mebibyte.size());

  TextUploads exact;
  const auto whole = exact.begin(UploadPurpose::clipboard);
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(exact.append(whole, mebibyte).has_value());
  EXPECT_EQ(copied_text(exact, {whole})->size(), std::size_t{16} << 20);
}

TEST(ClipboardText, TheClipboardGetsTheTextOnlyWhenItIsWhole) {
  main_loop::adopt_current_thread();
  TextUploads uploads;
  std::vector<std::string> owned;
  const ClipboardOwner taking = [&owned](std::string text) {
    owned.push_back(std::move(text));
    return true;
  };
  EXPECT_TRUE(set_clipboard_text(uploads, {sent(uploads, {"FADE IN:\n", "\xE2\x80\x94"})}, taking).has_value());
  EXPECT_EQ(set_clipboard_text(uploads, {sent(uploads, {"\xC3"})}, taking).error(), CopyError::not_text);
  ASSERT_EQ(owned.size(), 1u);
  EXPECT_EQ(owned[0], "FADE IN:\n\xE2\x80\x94");
  // A clipboard that refuses: the failure reaches the page, with a sentence the writer can read.
  const ClipboardOwner refusing = [](std::string) { return false; };
  const auto refused = set_clipboard_text(uploads, {sent(uploads, {"text"})}, refusing);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(copy_error_sentence(refused.error()), "The clipboard did not take the copy. Try again.");
}

}  // namespace
}  // namespace qw::commands
