/*
 * Returns the embedded extension's bytes as a span from the start symbol up to the end symbol.
 */
#include "page_guard/embedded_extension.h"

extern "C" const unsigned char qw_page_guard_extension[];
extern "C" const unsigned char qw_page_guard_extension_end[];

namespace qw::page_guard {

std::span<const unsigned char> embedded_extension() {
  return {qw_page_guard_extension, qw_page_guard_extension_end};
}

}  // namespace qw::page_guard
