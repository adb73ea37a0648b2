#pragma once
// libcurl, loaded by the first transfer rather than with the program. Linked in, it brought its
// TLS, SSH, LDAP and RTMP libraries into every session; one of them sets itself up as it loads
// and holds its memory for the program's life, while most sessions never reach the network.
// The functions are the library's own, called through this table.

#include <curl/curl.h>

#include <memory>
#include <string>

#include "common/expected.h"

namespace qw::curl {

struct Library {
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_reset)(CURL*);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  CURLSH* (*share_init)();
  CURLSHcode (*share_setopt)(CURLSH*, CURLSHoption, ...);
  CURLSHcode (*share_cleanup)(CURLSH*);
  const char* (*share_strerror)(CURLSHcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

// The system's libcurl, loaded and set up once, on first use from any thread; kept for the
// program's life. An error says why it could not be (then every later call says the same).
qw::Expected<const Library*, std::string> library();

// Loads the library of that name and sets it up; for the first use above, and for tests.
qw::Expected<const Library*, std::string> load_library(const char* file);

// Easy handles made through `library`, given back through it.
struct EasyDeleter {
  const Library* library = nullptr;
  void operator()(CURL* handle) const { library->easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

}  // namespace qw::curl
