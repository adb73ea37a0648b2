/*
 * Opens libcurl at run time with dlopen, looks up by name every function the table needs, and runs
 * the library's global set-up once all of them are found. load_library does this for any file
 * name. library() calls it once with the fixed ABI name and keeps the result in a function-local
 * static, so every caller gets the same table or the same error. After a successful load, the
 * handle and the table are never released.
 */
#include "curl_library/curl_library.h"

#include <dlfcn.h>

namespace qw::curl {
namespace {

// The library's ABI name, stable across its releases.
constexpr const char* kLibraryFile = "libcurl.so.4";

// Looks up one symbol into a typed function pointer. Only the first name not found is kept in
// `missing`, so the error names the earliest absent function.
template <class F>
bool resolve(void* handle, const char* name, F*& into, std::string& missing) {
  into = reinterpret_cast<F*>(::dlsym(handle, name));
  if (into == nullptr && missing.empty()) missing = name;
  return into != nullptr;
}

}  // namespace

qw::Expected<const Library*, std::string> load_library(const char* file) {
  // RTLD_NOW binds all of the library's own symbols now, so an unresolvable dependency fails here
  // instead of at a later call.
  void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return qw::unexpected("could not load the network library: " + std::string(why ? why : file));
  }
  auto loaded = std::make_unique<Library>();
  // Needed only once, below, so it is kept apart from the table.
  CURLcode (*global_init)(long) = nullptr;
  std::string missing;
  resolve(handle, "curl_global_init", global_init, missing);
  resolve(handle, "curl_easy_init", loaded->easy_init, missing);
  resolve(handle, "curl_easy_setopt", loaded->easy_setopt, missing);
  resolve(handle, "curl_easy_perform", loaded->easy_perform, missing);
  resolve(handle, "curl_easy_getinfo", loaded->easy_getinfo, missing);
  resolve(handle, "curl_easy_reset", loaded->easy_reset, missing);
  resolve(handle, "curl_easy_cleanup", loaded->easy_cleanup, missing);
  resolve(handle, "curl_easy_strerror", loaded->easy_strerror, missing);
  resolve(handle, "curl_share_init", loaded->share_init, missing);
  resolve(handle, "curl_share_setopt", loaded->share_setopt, missing);
  resolve(handle, "curl_share_cleanup", loaded->share_cleanup, missing);
  resolve(handle, "curl_share_strerror", loaded->share_strerror, missing);
  resolve(handle, "curl_slist_append", loaded->slist_append, missing);
  resolve(handle, "curl_slist_free_all", loaded->slist_free_all, missing);
  // Every lookup runs even after a miss. Nothing from the library has been called yet, so closing
  // it here is harmless.
  if (!missing.empty()) {
    ::dlclose(handle);
    return qw::unexpected("the network library " + std::string(file) + " has no " + missing);
  }
  if (const CURLcode code = global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    // Set up half-way, it cannot be unloaded safely: it stays, unused.
    return qw::unexpected("could not set up the network library: " + std::string(loaded->easy_strerror(code)));
  }
  // Never unloaded: the functions are used until the process ends.
  return loaded.release();
}

qw::Expected<const Library*, std::string> library() {
  // A function-local static is initialised exactly once even with concurrent first callers, and a
  // failure is kept too, so it is never retried.
  static const qw::Expected<const Library*, std::string> loaded = load_library(kLibraryFile);
  return loaded;
}

}  // namespace qw::curl
