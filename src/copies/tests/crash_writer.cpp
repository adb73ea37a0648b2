// Writes sync's files over and over until it is killed, for the crash test:
//   links STORE SCRIPT   links the script to draft "a" and "b" in turn
//   draft TARGET BYTES   saves a pulled draft of all "A" and all "B" in turn over the target
//   copy FOLDER BYTES    saves numbered copies of all "C" beside a script in the folder
// It says after each save that it finished (files/tests/writer_progress.h).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "copies/copies.h"
#include "files/tests/writer_progress.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s links|draft|copy PATH ARG\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const std::string path = argv[2];
  qw::files::testing::WriterProgress progress;
  if (mode == "links") {
    qw::sync::LinkStore links(path);
    for (unsigned long round = 0;; ++round) {
      const std::string id = round % 2 == 0 ? "a" : "b";
      if (!links.set(argv[3], qw::records::FileLink{id, "T", "u", "b", "h", "l"})) return 1;
      progress.saved();
    }
  }
  const std::size_t bytes = std::strtoull(argv[3], nullptr, 10);
  if (mode == "draft") {
    auto access = qw::files::FileAccess::load(path + ".recent");
    qw::sync::LinkStore links(path + ".links");
    const std::string texts[2] = {std::string(bytes, 'A'), std::string(bytes, 'B')};
    for (unsigned long round = 0;; ++round) {
      if (!qw::copies::save_draft_file(*access, links, path, texts[round % 2])) return 1;
      progress.saved();
    }
  }
  if (mode == "copy") {
    const std::string text(bytes, 'C');
    for (;;) {
      if (!qw::copies::write_new_copy(path, "Copy", text, path + "/Script.fountain")) return 1;
      progress.saved();
    }
  }
  return 2;
}
