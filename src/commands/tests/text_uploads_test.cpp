/*
 * Exercises TextUploads, which gathers text pieces under an upload id. Pieces join in order, and
 * take hands back the text and ends the upload. An upload that would pass its size limit is
 * dropped. A newer begin for the same purpose, or an upload idle for kAbandonedAfter, removes the
 * older one. take_text chooses between inline text and an upload, and FakeClock lets time move
 * without sleeping.
 */
#include "commands/text_uploads.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace qw::commands {
namespace {

using namespace std::chrono_literals;

// A clock the test moves by hand; reader returns a closure over this object, so the FakeClock must
// outlive the TextUploads it is handed to.
struct FakeClock {
  std::chrono::steady_clock::time_point now{};
  TextUploads::Clock reader() {
    return [this] { return now; };
  }
};

TEST(TextUploads, PiecesAreJoinedExactlyInOrder) {
  TextUploads uploads;
  const auto id = uploads.begin(UploadPurpose::save);
  // Bytes of every kind, a NUL and a four-byte character among them, arrive as sent.
  const std::vector<std::string> pieces = {"INT. HOUSE \xE2\x80\x94 DAY\r\n", std::string("a\0b", 3), "",
                                           "\xF0\x9F\x8E\xAC end"};
  std::string whole;
  for (const auto& piece : pieces) {
    ASSERT_TRUE(uploads.append(id, piece).has_value());
    whole += piece;
  }
  // take moves the collected bytes out and removes the entry in one locked step, which is why the
  // repeated take and append below find nothing.
  auto taken = uploads.take(id);
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(*taken, whole);
  // Taking ends the upload.
  EXPECT_EQ(uploads.take(id).error(), UploadError::unknown);
  EXPECT_EQ(uploads.append(id, "x").error(), UploadError::unknown);
  EXPECT_EQ(uploads.open_count(), 0u);
}

TEST(TextUploads, UnknownUploadsAreRefused) {
  TextUploads uploads;
  EXPECT_EQ(uploads.append(42, "x").error(), UploadError::unknown);
  EXPECT_EQ(uploads.take(42).error(), UploadError::unknown);
}

TEST(TextUploads, TheLimitHoldsAcrossPiecesAndDropsTheUpload) {
  struct Case {
    std::vector<std::size_t> pieces;
    bool fits;
  };
  // With a limit of 10: {10, 0} fits because an empty piece adds nothing; {6, 5} fails on the
  // second piece, since only 4 bytes remain; {10, 1} fails with none left.
  for (const Case& c : {Case{{10}, true}, Case{{4, 6}, true}, Case{{11}, false}, Case{{6, 5}, false},
                        Case{{10, 0}, true}, Case{{10, 1}, false}}) {
    TextUploads uploads(10);
    const auto id = uploads.begin(UploadPurpose::save);
    bool fitted = true;
    for (std::size_t size : c.pieces) {
      auto appended = uploads.append(id, std::string(size, 'x'));
      if (!appended) {
        EXPECT_EQ(appended.error(), UploadError::too_large);
        fitted = false;
        break;
      }
    }
    EXPECT_EQ(fitted, c.fits);
    // An upload over the limit is gone, not kept half full.
    EXPECT_EQ(uploads.take(id).has_value(), c.fits);
  }
}

TEST(TextUploads, ANewerUploadForTheSamePurposeDropsTheOlder) {
  TextUploads uploads;
  const auto first_save = uploads.begin(UploadPurpose::save);
  const auto copy = uploads.begin(UploadPurpose::recovery);
  ASSERT_TRUE(uploads.append(first_save, "old").has_value());
  ASSERT_TRUE(uploads.append(copy, "copy").has_value());
  // Beginning a second save erases the first save but leaves the recovery upload, so two stay
  // open.
  const auto second_save = uploads.begin(UploadPurpose::save);
  EXPECT_NE(first_save, second_save);
  EXPECT_EQ(uploads.append(first_save, "more").error(), UploadError::unknown);
  EXPECT_EQ(uploads.open_count(), 2u);
  // Uploads of different purposes run side by side.
  ASSERT_TRUE(uploads.append(second_save, "new").has_value());
  EXPECT_EQ(*uploads.take(copy), "copy");
  EXPECT_EQ(*uploads.take(second_save), "new");
}

TEST(TextUploads, AbandonedUploadsAreDroppedWhenTheNextBegins) {
  FakeClock clock;
  // A limit of 100 and the hand-moved clock; the export limit keeps its default.
  TextUploads uploads(100, clock.reader());
  const auto left = uploads.begin(UploadPurpose::recovery);
  const auto busy = uploads.begin(UploadPurpose::save);
  // Trace: busy's append refreshes its touched time at kAbandonedAfter minus 1s. After 2s more,
  // busy is only 2s idle while left is kAbandonedAfter plus 1s old. The recovery begin drops left,
  // which its purpose alone would also do, and keeps busy.
  clock.now += TextUploads::kAbandonedAfter - 1s;
  ASSERT_TRUE(uploads.append(busy, "still sending").has_value());  // a piece keeps it alive
  clock.now += 2s;
  uploads.begin(UploadPurpose::recovery);
  EXPECT_EQ(uploads.append(left, "x").error(), UploadError::unknown);
  EXPECT_EQ(*uploads.take(busy), "still sending");
}

TEST(TextUploads, ConcurrentUploadsKeepTheirOwnPieces) {
  TextUploads uploads;
  const auto save = uploads.begin(UploadPurpose::save);
  const auto copy = uploads.begin(UploadPurpose::recovery);
  // Two threads append to different ids at once; the mutex in append keeps each upload's pieces
  // whole. An ASSERT inside the lambda returns only from that lambda.
  std::thread saving([&] {
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(uploads.append(save, "s").has_value());
  });
  std::thread copying([&] {
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(uploads.append(copy, "cc").has_value());
  });
  saving.join();
  copying.join();
  EXPECT_EQ(*uploads.take(save), std::string(1000, 's'));
  EXPECT_EQ(*uploads.take(copy), std::string(2000, 'c'));
}

TEST(TextUploads, TakeTextPrefersTheUploadAndNeedsOneOfThem) {
  TextUploads uploads;
  std::optional<std::string> inline_text = "inline";
  EXPECT_EQ(*take_text(uploads, inline_text, std::nullopt), "inline");
  std::optional<std::string> none;
  // With neither an upload id nor inline text the answer is no_text; an id that was never begun
  // gives unknown. The error is read through std::get as its UploadError alternative.
  EXPECT_EQ(std::get<UploadError>(take_text(uploads, none, std::nullopt).error()), UploadError::no_text);
  EXPECT_EQ(std::get<UploadError>(take_text(uploads, none, 7).error()), UploadError::unknown);
  const auto id = uploads.begin(UploadPurpose::save);
  ASSERT_TRUE(uploads.append(id, "sent").has_value());
  // When an id is given, take_text takes that upload and does not use the inline text.
  EXPECT_EQ(*take_text(uploads, none, id), "sent");
}

}  // namespace
}  // namespace qw::commands
