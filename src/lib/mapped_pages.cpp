#include "lib/mapped_pages.h"

#include <sys/mman.h>
#include <unistd.h>

namespace qw::shell {

void let_go_of_pages(std::span<const std::uint8_t> mapping) {
  if (mapping.empty()) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(mapping.data());
  // Whole pages only: the first and last may hold other data.
  const std::uintptr_t from = (start + page - 1) / page * page;
  const std::uintptr_t to = (start + mapping.size()) / page * page;
  if (from >= to) return;
  // Read-only file pages are dropped, not lost. A failure only leaves them mapped.
  (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

}  // namespace qw::shell
