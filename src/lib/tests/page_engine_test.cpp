#include "lib/page_engine.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/glib_ptr.h"

namespace qw::shell {
namespace {

// The page's process is started by the engine with this process's environment: what a child
// started now sees is what the page's engine reads.
std::string child_environment(gchar** envp = nullptr) {
  gchar* argv[] = {const_cast<gchar*>("/usr/bin/env"), nullptr};
  gchar* out = nullptr;
  gint status = 0;
  glib::ErrorPtr error;
  const bool ran = g_spawn_sync(nullptr, argv, envp, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr, &status, glib::out(error));
  glib::CharsPtr kept(out);
  if (!ran) {
    ADD_FAILURE() << error->message;
    return {};
  }
  return "\n" + std::string(out ? out : "");
}

bool has_line(const std::string& environment, const std::string& line) {
  return environment.find("\n" + line + "\n") != std::string::npos;
}

bool names(const std::string& environment, const std::string& name) {
  return environment.find("\n" + name + "=") != std::string::npos;
}

class PageEngine : public testing::Test {
 protected:
  // choose() runs once per process, as in the program, with one setting the user gave first.
  static void SetUpTestSuite() {
    for (const char* name : {"JSC_useFTLJIT", "JSC_thresholdForOptimizeAfterWarmUp", "JSC_useGenerationalGC", "JSC_largeHeapSize"}) g_unsetenv(name);
    g_setenv("JSC_largeHeapSize", "33554432", TRUE);
    page_engine::choose();
  }
};

TEST_F(PageEngine, ThePageProcessStartsWithTheChosenSettings) {
  const std::string environment = child_environment();
  struct Case {
    const char* line;
    const char* why;
  };
  for (const Case& each : {
           Case{"JSC_useFTLJIT=0", "the top tier's code stays out of the page"},
           Case{"JSC_thresholdForOptimizeAfterWarmUp=10000", "only hot code is optimised"},
           Case{"JSC_useGenerationalGC=0", "old objects are collected while the writer works"},
       }) {
    EXPECT_TRUE(has_line(environment, each.line)) << each.line << ": " << each.why;
  }
}

TEST_F(PageEngine, TheUsersOwnSettingIsKept) {
  const std::string environment = child_environment();
  EXPECT_TRUE(has_line(environment, "JSC_largeHeapSize=33554432"));
  EXPECT_FALSE(has_line(environment, "JSC_largeHeapSize=8388608"));
}

TEST_F(PageEngine, AProgramOpenedForTheWriterIsSparedTheChosenOnes) {
  glib::ObjectPtr<GAppLaunchContext> launch(g_app_launch_context_new());
  page_engine::leave_out(launch.get());
  glib::GPtr<gchar*, g_strfreev> envp(g_app_launch_context_get_environment(launch.get()));
  const std::string environment = child_environment(envp.get());
  EXPECT_FALSE(names(environment, "JSC_useFTLJIT"));
  EXPECT_FALSE(names(environment, "JSC_useGenerationalGC"));
  // The user's own setting goes on to what they open, as it would without this program.
  EXPECT_TRUE(has_line(environment, "JSC_largeHeapSize=33554432"));
  EXPECT_TRUE(names(environment, "PATH"));
}

}  // namespace
}  // namespace qw::shell
