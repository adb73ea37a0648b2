#include "commands/clipboard_commands.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/main_loop.h"
#include "records/json_value.h"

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

// The page's answer to a read, as JSON, and the text it then takes.
TEST(PastedText, ShortTextsInTheAnswerLongOnesKeptUntilTakenOnce) {
  struct Case {
    const char* what;
    std::string text;
    std::string answer;
  };
  // Lengths in the page's units: a four-byte character is two.
  const Case cases[] = {
      {"nothing on the clipboard", "", R"({"length":0,"text":""})"},
      {"ASCII", "INT. PIER", R"({"length":9,"text":"INT. PIER"})"},
      {"two-, three- and four-byte characters, Windows line breaks",
       "CAF\xC3\x89\r\n\xE2\x80\x94\xF0\x9F\x8D\xB7", R"({"length":9,"text":"CAF\u00c9\r\n\u2014\ud83c\udf77"})"},
  };
  for (const Case& c : cases) {
    PastedTexts pastes;
    const auto answer = paste_answer(pastes, std::make_shared<const std::string>(c.text));
    ASSERT_TRUE(answer.has_value()) << c.what;
    // Either escaping of the characters is JSON; compare what it reads as.
    EXPECT_TRUE(records::parse_json(*answer).value() == records::parse_json(c.answer).value()) << c.what << ": " << *answer;
  }
  PastedTexts pastes;
  EXPECT_EQ(*paste_answer(pastes, nullptr), R"({"length":0,"text":""})");

  // Over the units sent at once: kept, named by its id, taken once.
  const std::string long_text = "\xF0\x9F\x8D\xB7 wine";
  const auto kept = paste_answer(pastes, std::make_shared<const std::string>(long_text), 4);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(*kept, R"({"length":7,"readId":1})");
  EXPECT_EQ(take_pasted_text(pastes, {1, 0}).value(), R"({"text":)" + shell::json_string(long_text) + R"(,"next":null})");
  EXPECT_EQ(take_pasted_text(pastes, {1, 0}).error(), PasteError::not_kept);
  // A newer read replaces an older one not yet taken, even one half taken.
  ASSERT_TRUE(paste_answer(pastes, std::make_shared<const std::string>("older text"), 4).has_value());
  ASSERT_TRUE(take_pasted_text(pastes, {2, 0}, 4).has_value());
  ASSERT_TRUE(paste_answer(pastes, std::make_shared<const std::string>("newer text"), 4).has_value());
  EXPECT_EQ(take_pasted_text(pastes, {2, 4}, 4).error(), PasteError::not_kept);
  EXPECT_EQ(take_pasted_text(pastes, {3, 0}).value(), R"({"text":)" + shell::json_string("newer text") + R"(,"next":null})");
}

// The page takes a long text in slices, each starting where the last answer said: joined, they
// read as the whole text does, whatever falls on a slice's edge.
TEST(PastedText, TakenInSlicesThatCutNoCharacter) {
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"ASCII", "INT. PIER - NIGHT\nMARA\nGo."},
      {"Windows line breaks across edges", "A\r\nB\r\nCC\r\n\r\nD"},
      {"two-, three- and four-byte characters at every offset",
       "\xC3\x89\xE2\x80\x94\xF0\x9F\x8D\xB7" "a\xF0\x9F\x8D\xB7\xC3\x89" "b\xE2\x80\x94\xE2\x80\x94"},
      {"a lone surrogate as another program wrote it", "ab\xED\xA0\x80" "cd\xED\xB0\x80"},
      {"quotes and backslashes", "\"\\\"\\\\x\""},
  };
  // The escaped text between an answer's quotes, and where the next slice starts (0: none).
  const auto read_slice = [](const std::string& answer) {
    const std::string_view head = R"({"text":")";
    const std::size_t marker = answer.rfind(R"(","next":)");
    const std::string next = answer.substr(marker + 9, answer.size() - marker - 10);
    return std::pair{answer.substr(head.size(), marker - head.size()), next == "null" ? 0 : std::stoull(next)};
  };
  for (const Case& c : cases) {
    const std::string whole = shell::json_string(c.text);
    for (const std::size_t slice : {1, 2, 3, 5}) {
      PastedTexts pastes;
      const std::uint64_t id = pastes.keep(std::make_shared<const std::string>(c.text));
      std::string joined;
      std::uint64_t from = 0;
      for (std::size_t step = 0; step <= c.text.size(); ++step) {
        const auto answer = take_pasted_text(pastes, {id, from}, slice);
        ASSERT_TRUE(answer.has_value()) << c.what << " from " << from;
        const auto [escaped, next] = read_slice(*answer);
        joined += escaped;
        if (next == 0) break;
        ASSERT_GT(next, from) << c.what;
        ASSERT_LT(next - from, slice + 4) << c.what;
        from = next;
      }
      EXPECT_EQ("\"" + joined + "\"", whole) << c.what << ", slices of " << slice;
      // The last slice let the text go.
      EXPECT_EQ(take_pasted_text(pastes, {id, 0}, slice).error(), PasteError::not_kept) << c.what;
    }
  }
  // A start no answer gave is refused: inside a character, or past the end.
  PastedTexts pastes;
  const std::uint64_t id = pastes.keep(std::make_shared<const std::string>("a\xC3\x89" "b"));
  EXPECT_EQ(take_pasted_text(pastes, {id, 2}, 1).error(), PasteError::not_kept);
  EXPECT_EQ(take_pasted_text(pastes, {id, 5}, 1).error(), PasteError::not_kept);
  EXPECT_TRUE(take_pasted_text(pastes, {id, 1}, 1).has_value());
}

TEST(PastedText, HeldToAScriptsSizeWithItsOwnSentence) {
  PastedTexts pastes;
  const auto exact = paste_answer(pastes, std::make_shared<const std::string>(std::size_t{16} << 20, 'a'));
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(*exact, R"({"length":16777216,"readId":1})");
  const auto over = paste_answer(pastes, std::make_shared<const std::string>((std::size_t{16} << 20) + 1, 'a'));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(paste_error_sentence(over.error()),
            "Nothing was pasted. The clipboard holds more than 16 MB, the most the program pastes.");
}

}  // namespace
}  // namespace qw::commands
