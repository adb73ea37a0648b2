// The program's description crosses into the page's process as a plain value; anything else
// there must come out as a failure the extension reports, never as a process to watch.
#include <gtest/gtest.h>

#include "page_guard/handover.h"

namespace qw::page_guard {
namespace {

using VariantPtr = std::unique_ptr<GVariant, decltype(&g_variant_unref)>;

VariantPtr sink(GVariant* value) { return VariantPtr(g_variant_ref_sink(value), g_variant_unref); }

TEST(Handover, TheOwnerArrivesAsDescribed) {
  const ProcessIdentity owner{4242, 18446744073709551615ull};
  VariantPtr value = sink(owner_to_variant(owner));
  auto back = owner_from_variant(value.get());
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->pid, owner.pid);
  EXPECT_EQ(back->start_ticks, owner.start_ticks);
}

TEST(Handover, AnythingElseIsAFailure) {
  struct Case {
    const char* what;
    GVariant* value;
  };
  const Case cases[] = {
      {"nothing", nullptr},
      {"another type", g_variant_new_string("4242")},
      {"a process id below one", g_variant_new("(xt)", gint64{0}, guint64{5})},
      {"a process id too large for one", g_variant_new("(xt)", gint64{1} << 40, guint64{5})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VariantPtr value = c.value ? sink(c.value) : VariantPtr(nullptr, g_variant_unref);
    EXPECT_FALSE(owner_from_variant(value.get()));
  }
}

}  // namespace
}  // namespace qw::page_guard
