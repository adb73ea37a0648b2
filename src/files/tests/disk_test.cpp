/*
 * Checks reading and saving against real files, each test or case in its own TempFolder. Reads are
 * checked for the 16 MiB script limit, UTF-8 checks, refusal of pipes and the system code kept in
 * each error. Saves are checked to be whole and to keep mode, owner, inode and hard links. They
 * must write through symbolic links and leave no temporary file after success or failure. A save
 * must also remove the leftovers of ended processes and keep the rest. Tests that need to drop
 * superuser rights, or need them, skip themselves when they cannot.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <algorithm>
#include <gtest/gtest.h>

#include "files/disk.h"
#include "files/paths.h"
#include "files/tests/temp_folder.h"

namespace qw::files {
namespace {

using namespace std::string_literals;
using testing::AsOrdinaryUser;
using testing::read_bytes;
using testing::TempFolder;
using testing::write_bytes;

// Uses lstat, so a symbolic link is described itself rather than the file it names; the link
// checks below depend on this.
struct stat details_of(const std::string& path) {
  struct stat details {};
  EXPECT_EQ(::lstat(path.c_str(), &details), 0) << path;
  return details;
}

// The id of a process that has ended.
long ended_process() {
  // The child exits at once and is reaped, so the returned id belongs to no running process unless
  // the system reuses it.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// ftruncate sets the size without writing data, so the 16 MiB files below cost almost no disk
// space or time.
void make_sparse(const std::string& path, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

TEST(ReadScript, SizeLimitIsSixteenMebibytes) {
  TempFolder folder;
  // 16'777'216 bytes is exactly 16 MiB: that size must still be read and one byte more refused.
  make_sparse(folder / "exact.fountain", 16'777'216);
  make_sparse(folder / "over.fountain", 16'777'217);

  auto exact = read_script(folder / "exact.fountain");
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->size(), 16'777'216u);

  auto over = read_script(folder / "over.fountain");
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().script, ScriptReadError::TooLarge);
  EXPECT_EQ(over.error().kind, ErrorKind::InvalidData);
  EXPECT_EQ(over.error().text, "too large to be a script");
}

TEST(ReadScript, TextChecks) {
  struct Case {
    std::string name;
    std::string bytes;
    std::optional<std::string> text;  // nothing: refused as not text
  };
  // The byte-order mark is dropped only when it comes first. Later bytes, NULs included, come back
  // unchanged, and text after a mark must still be valid UTF-8.
  const Case cases[] = {
      {"bom only", "\xEF\xBB\xBF", ""},
      {"bom then text", "\xEF\xBB\xBFINT. HOUSE - DAY\r\n", "INT. HOUSE - DAY\r\n"},
      {"kept as it is", "A\0B\r\n\xEF\xBB\xBF"s, "A\0B\r\n\xEF\xBB\xBF"s},
      {"bom then invalid", "\xEF\xBB\xBF\xC3(", std::nullopt},
      {"utf-16 with its bom", "\xFF\xFEI\0N\0T\0"s, std::nullopt},
      {"latin-1", "caf\xE9", std::nullopt},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(folder / "script.fountain", c.bytes);
    auto read = read_script(folder / "script.fountain");
    if (c.text) {
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(*read, *c.text);
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().script, ScriptReadError::NotText);
      EXPECT_EQ(read.error().text, "not UTF-8 text");
    }
  }
}

TEST(ReadScript, SystemErrorsKeepTheirCode) {
  TempFolder folder;
  auto missing = read_script(folder / "gone.fountain");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
  EXPECT_EQ(missing.error().os_code, ENOENT);
  EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");

  auto folder_read = read_script(folder.path());
  ASSERT_FALSE(folder_read.has_value());
  EXPECT_EQ(folder_read.error().os_code, EISDIR);

  // The file loses every permission while its folder stays reachable, so only the read of the file
  // itself can be refused.
  write_bytes(folder / "private.fountain", "secret");
  ::chmod((folder / "private.fountain").c_str(), 0000);
  ::chmod(folder.path().c_str(), 0755);
  // The superuser ignores permission bits, so the denied read is only seen after dropping to an
  // ordinary user.
  AsOrdinaryUser user;
  if (!user.active()) GTEST_SKIP() << "cannot drop root's rights here";
  auto denied = read_script(folder / "private.fountain");
  ASSERT_FALSE(denied.has_value());
  EXPECT_EQ(denied.error().kind, ErrorKind::PermissionDenied);
}

TEST(WriteFile, WritesWholeAndLeavesNoTemporaryFile) {
  TempFolder folder;
  const std::string target = folder / "A.fountain";
  ASSERT_TRUE(write_file(target, "first").has_value());
  EXPECT_EQ(read_bytes(target), "first");

  ::chmod(target.c_str(), 0640);
  const std::string big(3'000'000, 'x');
  ASSERT_TRUE(write_file(target, big).has_value());
  EXPECT_EQ(read_bytes(target), big);
  struct stat details {};
  ASSERT_EQ(::stat(target.c_str(), &details), 0);
  EXPECT_EQ(details.st_mode & 07777, 0640u);  // the target's mode survives the rename
  EXPECT_EQ(folder.names(), std::vector<std::string>{"A.fountain"});
}

TEST(WriteFile, FailuresLeaveTargetAndFolderAsTheyWere) {
  struct Case {
    std::string name;
    std::function<std::string(const TempFolder&)> prepare;  // answers the target
    ErrorKind kind;
    int os_code;
  };
  // The read-only target must be refused with EACCES, and a folder in place of the target gives
  // kind Other with EISDIR.
  const std::vector<Case> cases = {
      {"target is a folder",
       [](const TempFolder& f) {
         ::mkdir((f / "A.fountain").c_str(), 0755);
         return f / "A.fountain";
       },
       ErrorKind::Other, EISDIR},
      {"read-only target",
       [](const TempFolder& f) {
         write_bytes(f / "A.fountain", "old text");
         ::chmod((f / "A.fountain").c_str(), 0444);
         return f / "A.fountain";
       },
       ErrorKind::PermissionDenied, EACCES},
      {"folder is gone",
       [](const TempFolder& f) { return f / "gone/A.fountain"; },
       ErrorKind::NotFound, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string target = c.prepare(folder);
    const auto before = folder.names();
    // Only the read-only case leaves a regular file to compare. The folder and missing-folder
    // cases check only the folder listing.
    const bool existed = std::filesystem::is_regular_file(target);
    const std::string old_text = existed ? read_bytes(target) : "";

    auto written = write_file(target, "new text");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind, c.kind);
    EXPECT_EQ(written.error().os_code, c.os_code);
    EXPECT_EQ(folder.names(), before);
    if (existed) {
      EXPECT_EQ(read_bytes(target), old_text);
    }
  }
}

// Asked once the new text is complete: a no leaves whatever the target holds then, plain or
// hard-linked, and nothing of the new text beside it.
TEST(WriteFile, ReplacementDeclinedAtTheLastMomentLeavesTheTargetAlone) {
  // Run once for a plain target and once with a second hard link B, so both kinds of target must
  // survive a declined replacement.
  for (const bool hard_linked : {false, true}) {
    SCOPED_TRACE(hard_linked ? "hard-linked" : "plain");
    TempFolder folder;
    const std::string target = folder / "A.fountain";
    write_bytes(target, "old text");
    if (hard_linked) ::link(target.c_str(), (folder / "B.fountain").c_str());
    const auto before = folder.names();
    bool asked = false;
    auto written = write_file(target, "new text", [&] {
      asked = true;
      // The callback changes the target before saying no, so the check at the next step proves the
      // save did not write over that later text.
      write_bytes(target, "their text");  // another program, while the new text was written
      return false;
    });
    EXPECT_TRUE(asked);
    ASSERT_FALSE(written.has_value());
    EXPECT_TRUE(is_replace_declined(written.error()));
    EXPECT_EQ(read_bytes(target), "their text");
    EXPECT_EQ(folder.names(), before);

    // A yes writes the new text, and the unchanged listing shows no temporary file left beside it
    // and B still present.
    ASSERT_TRUE(write_file(target, "new text", [] { return true; }).has_value());
    EXPECT_EQ(read_bytes(target), "new text");
    EXPECT_EQ(folder.names(), before);
  }
}

TEST(WriteFile, ReadOnlyFolderRefusesTheWrite) {
  TempFolder folder;
  ::mkdir((folder / "locked").c_str(), 0755);
  // The file itself is writable but its folder is not, so the refusal must come from the folder.
  write_bytes(folder / "locked/A.fountain", "old text");
  ::chmod((folder / "locked/A.fountain").c_str(), 0666);
  ::chmod((folder / "locked").c_str(), 0555);
  ::chmod(folder.path().c_str(), 0755);

  AsOrdinaryUser user;
  if (!user.active()) GTEST_SKIP() << "cannot drop root's rights here";
  auto written = write_file(folder / "locked/A.fountain", "new text");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().kind, ErrorKind::PermissionDenied);
  EXPECT_EQ(read_bytes(folder / "locked/A.fountain"), "old text");
  // Only the first entry is checked. It must be the target, not a temporary file created beside
  // it.
  EXPECT_EQ(std::filesystem::directory_iterator(folder / "locked")->path().filename(), "A.fountain");
}

TEST(WriteFile, TemporaryNameSitsBesideTheTargetAndFitsTheFileSystem) {
  // Layout: the target's folder, a dot, the file name, the process id, the number and ".tmp". A
  // bare name gets "./" as its folder, and a name that is not UTF-8 becomes "script".
  EXPECT_EQ(temporary_path("/home/writer/A.fountain", 4242, 1733999999123456700ull),
            "/home/writer/.A.fountain.4242.1733999999123456700.tmp");
  EXPECT_EQ(temporary_path("A.fountain", 7, 9), "./.A.fountain.7.9.tmp");
  EXPECT_EQ(temporary_path("/home/writer/\xFF.fountain", 7, 9), "/home/writer/.script.7.9.tmp");

  // A long name (multi-byte letters included) is shortened so the temporary name still fits.
  std::string long_name;
  while (long_name.size() < 240) long_name += "\xC3\xA9";
  // 120 two-byte letters (240 bytes) plus ".fountain" make 249 bytes. The 33 bytes of dot, ids and
  // ".tmp" would bring that to 282, over the 255 checked below.
  long_name += ".fountain";
  const std::string temporary = temporary_path("/tmp/" + long_name, 4194304, 1733999999123456700ull);
  // Drops "/tmp/" so only the file name's length is measured.
  const std::string temporary_name = temporary.substr(5);
  EXPECT_LE(temporary_name.size(), 255u);
  EXPECT_TRUE(temporary_name.ends_with(".4194304.1733999999123456700.tmp"));

  TempFolder folder;
  // The full-length name must still save, so its shortened temporary name must still rename onto
  // it.
  ASSERT_TRUE(write_file(folder / long_name, "text").has_value());
  EXPECT_EQ(read_bytes(folder / long_name), "text");
  EXPECT_EQ(folder.names(), std::vector<std::string>{long_name});
}

TEST(FileTimes, WholeMillisecondsSince1970) {
  TempFolder folder;
  const std::string path = folder / "A.fountain";
  write_bytes(path, "text");
  // 123'456'789 ns is 123.456789 ms, and the expected 1'700'000'000'123 shows the fraction is cut
  // off, not rounded.
  struct timespec times[2] = {{1'700'000'000, 123'456'789}, {1'700'000'000, 123'456'789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(file_modified_ms(path), 1'700'000'000'123u);

  // No expected time never counts as a change, and an equal time does not either. A missing file
  // also does not count as changed.
  EXPECT_FALSE(check_unchanged(path, std::nullopt, std::nullopt).differs);
  EXPECT_FALSE(check_unchanged(path, 1'700'000'000'123u, std::nullopt).differs);
  const ModifiedCheck changed = check_unchanged(path, 1'700'000'000'000u, std::nullopt);
  EXPECT_TRUE(changed.differs);
  EXPECT_EQ(changed.disk_ms, 1'700'000'000'123u);
  EXPECT_FALSE(check_unchanged(folder / "gone.fountain", 5u, std::nullopt).differs);
  EXPECT_EQ(file_modified_ms(folder / "gone.fountain"), std::nullopt);
  EXPECT_EQ(modified_ms_or_zero(folder / "gone.fountain"), 0u);

  // One day before 1970 must come back as 0, not as a negative number.
  struct timespec old_times[2] = {{-86'400, 0}, {-86'400, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
  EXPECT_EQ(file_modified_ms(path), 0u);
}

TEST(WriteFile, SymbolicLinkIsWrittenThroughToTheFileItNames) {
  struct Case {
    std::string name;
    std::string link_text;  // what the link "A.fountain" in the folder "links" points to
    std::string real;       // the file that must get the text, under the test folder
  };
  const Case cases[] = {
      {"relative", "../real/A.fountain", "real/A.fountain"},
      {"absolute", "", "real/A.fountain"},  // the absolute path of the real file
      {"chain of links", "../real/Link.fountain", "real/A.fountain"},
      {"link to nothing yet", "../real/New.fountain", "real/New.fountain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    ::mkdir((folder / "links").c_str(), 0755);
    ::mkdir((folder / "real").c_str(), 0755);
    write_bytes(folder / "real/A.fountain", "old text");
    ::chmod((folder / "real/A.fountain").c_str(), 0640);
    ::symlink("A.fountain", (folder / "real/Link.fountain").c_str());
    const std::string link = folder / "links/A.fountain";
    ::symlink(c.link_text.empty() ? (folder / "real/A.fountain").c_str() : c.link_text.c_str(), link.c_str());

    ASSERT_TRUE(write_file(link, "new text").has_value());
    // The link must still be a link after the save, so the text was written to the file it names
    // rather than over the link.
    EXPECT_TRUE(S_ISLNK(details_of(link).st_mode)) << "the link was replaced";
    EXPECT_EQ(read_bytes(folder / c.real), "new text");
    EXPECT_EQ(read_bytes(link), "new text");
    // Only the pre-existing file has a mode to keep; the "link to nothing yet" case creates a new
    // file.
    if (c.real == "real/A.fountain") {
      EXPECT_EQ(details_of(folder / c.real).st_mode & 07777, 0640u);
    }
    // Exactly one entry, the link, shows no temporary file was left in the link's own folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "links"), {}), 1);
    // Temporary names start with a dot, so any hidden entry here would be one left behind.
    for (const auto& entry : std::filesystem::directory_iterator(folder / "real")) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
  }
}

TEST(WriteFile, HardLinkedFileKeepsItsIdentity) {
  TempFolder folder;
  const std::string first = folder / "A.fountain", second = folder / "B.fountain";
  write_bytes(first, "the old text, rather long");
  ::chmod(first.c_str(), 0640);
  ASSERT_EQ(::link(first.c_str(), second.c_str()), 0);
  const struct stat before = details_of(first);

  // One shorter and one longer text, so the save must both shrink and grow the shared file.
  for (const std::string text : {"short", "a new text longer than the old one was"}) {
    ASSERT_TRUE(write_file(first, text).has_value());
    const struct stat after = details_of(first);
    // The same inode with a link count of 2 means the file was written in place; a rename would
    // have split A from B.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(read_bytes(first), text);
    EXPECT_EQ(read_bytes(second), text);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"A.fountain", "B.fountain"}));  // no copy left
  }
}

TEST(WriteFile, KeepsTheOwnerAndGroupOfAFileTheSaverDoesNotOwn) {
  // Giving a file to another user needs the superuser, so the test cannot set up its case
  // otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser may give a file to another user";
  TempFolder folder;
  const std::string path = folder / "A.fountain";
  write_bytes(path, "old text");
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  ::chmod(path.c_str(), 0664);

  ASSERT_TRUE(write_file(path, "new text").has_value());
  const struct stat after = details_of(path);
  EXPECT_EQ(after.st_uid, 65534u);
  EXPECT_EQ(after.st_gid, 65534u);
  EXPECT_EQ(after.st_mode & 07777, 0664u);
  EXPECT_EQ(read_bytes(path), "new text");
}

TEST(WriteFile, LinkOfAnotherUserInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a link owned by another user";
  TempFolder folder;
  ::mkdir((folder / "shared").c_str(), 0755);
  ::chmod((folder / "shared").c_str(), 01777);
  write_bytes(folder / "private.txt", "keep me");
  const std::string link = folder / "shared/A.fountain";
  ASSERT_EQ(::symlink((folder / "private.txt").c_str(), link.c_str()), 0);
  ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);

  auto written = write_file(link, "new text");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().kind, ErrorKind::PermissionDenied);
  EXPECT_EQ(read_bytes(folder / "private.txt"), "keep me");
}

TEST(ReadFile, PipeIsRefusedWithoutWaitingForAWriter) {
  TempFolder folder;
  ASSERT_EQ(::mkfifo((folder / "pipe.fountain").c_str(), 0600), 0);
  for (const auto& read : {read_file, read_script}) {
    // Opening a pipe for reading blocks until a writer appears, so a hang here means the check for
    // a regular file came too late.
    auto result = read(folder / "pipe.fountain");  // would wait for a writer for ever
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text, "not a regular file");
  }
}

TEST(Temporaries, NamesAreReadBack) {
  struct Case {
    std::string name;
    std::optional<TemporaryKind> kind;
    long process_id = 0;
  };
  // The file name may itself hold dots, as in "Act 1.final.fountain", and still yields process id
  // 7. A name must be hidden and non-empty with two numbers and ".tmp" or ".old". A number too
  // large to hold is also refused.
  const Case cases[] = {
      {".A.fountain.4242.1733999999123456700.tmp", TemporaryKind::Write, 4242},
      {".Act 1.final.fountain.7.9.old", TemporaryKind::OldCopy, 7},
      {".script.1.2.tmp", TemporaryKind::Write, 1},
      {"A.fountain.7.9.tmp", std::nullopt},   // not hidden
      {"..7.9.tmp", std::nullopt},            // no name
      {".A.fountain.x7.9.tmp", std::nullopt},
      {".A.fountain.7.tmp", std::nullopt},
      {".A.fountain.7.9.bak", std::nullopt},
      {".A.fountain.7.99999999999999999999999.tmp", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_temporary_name(c.name);
    ASSERT_EQ(parsed.has_value(), c.kind.has_value());
    if (!parsed) continue;
    EXPECT_EQ(parsed->kind, *c.kind);
    EXPECT_EQ(parsed->process_id, c.process_id);
  }
  // Round trip: the name temporary_path makes must parse back to the process id it was given.
  EXPECT_EQ(parse_temporary_name(std::string(file_name(temporary_path("/s/A.fountain", 42, 7))))->process_id, 42);
}

TEST(Temporaries, SaveRemovesWhatKilledSavesLeftInItsFolder) {
  TempFolder folder;
  // gone is the id of an ended process, alive is this test's parent and getpid below is this
  // process; only files of the ended one may go.
  const std::string gone = std::to_string(ended_process());
  const std::string alive = std::to_string(::getppid());
  struct Entry {
    std::string name;
    bool stays;
  };
  // Every leftover of the ended process goes except an ".old" of another file. Files of running
  // processes, non-hidden names and other hidden files stay.
  const Entry entries[] = {
      {".A.fountain." + gone + ".1733999999123456700.tmp", false},
      {".Other.fountain." + gone + ".5.tmp", false},              // any name: nobody renames it any more
      {".A.fountain." + gone + ".6.old", false},                  // A gets its new text whole
      {".Other.fountain." + gone + ".6.old", true},               // perhaps the only copy of Other's old text
      {".A.fountain." + alive + ".7.tmp", true},                  // a save still going on
      {".A.fountain." + std::to_string(::getpid()) + ".8.tmp", true},
      {".notes.txt", true},
      {"A.fountain." + gone + ".9.tmp", true},                    // not a name the program makes
  };
  for (const Entry& entry : entries) write_bytes(folder / entry.name, "left over");
  ::mkdir((folder / (".B.fountain." + gone + ".10.tmp")).c_str(), 0755);  // only files are removed
  const std::string someone_elses = ".C.fountain." + gone + ".11.tmp";
  write_bytes(folder / someone_elses, "left over");
  // Only the superuser can give the file away. When that works, the save must leave the other
  // user's file in place.
  const bool other_owner = ::chown((folder / someone_elses).c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) == 0;

  ASSERT_TRUE(write_file(folder / "A.fountain", "text").has_value());
  std::vector<std::string> expected = {"A.fountain", ".B.fountain." + gone + ".10.tmp"};
  if (other_owner) expected.push_back(someone_elses);
  for (const Entry& entry : entries) {
    if (entry.stays) expected.push_back(entry.name);
  }
  // names() is compared as a sorted list, so the expected names are sorted to match.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder.names(), expected);
}

}  // namespace
}  // namespace qw::files
