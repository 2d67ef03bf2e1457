#pragma once
// libcurl is loaded when the first transfer starts, not linked: it brings
// some twenty libraries of its own (TLS, Kerberos, LDAP, SSH), which every
// start of the program would otherwise pay before its window, for a news
// check and downloads that come later if at all.
#include <curl/curl.h>

#include <string>

namespace imaging {

// The libcurl functions HttpGet calls. (Not named after them: some of
// curl.h's names are also macros.)
struct CurlApi {
  decltype(&::curl_global_init) globalInit = nullptr;
  decltype(&::curl_easy_init) easyInit = nullptr;
  decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&::curl_easy_setopt) easySetopt = nullptr;
  decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
  decltype(&::curl_multi_init) multiInit = nullptr;
  decltype(&::curl_multi_cleanup) multiCleanup = nullptr;
  decltype(&::curl_multi_add_handle) multiAddHandle = nullptr;
  decltype(&::curl_multi_remove_handle) multiRemoveHandle = nullptr;
  decltype(&::curl_multi_perform) multiPerform = nullptr;
  decltype(&::curl_multi_poll) multiPoll = nullptr;
  decltype(&::curl_multi_info_read) multiInfoRead = nullptr;
};

// A loaded libcurl, initialised (curl_global_init); `handle` is nullptr,
// with the reason in `error`, when it could not be opened or lacks one of
// the functions.
struct CurlLibrary {
  void* handle = nullptr;
  CurlApi api;
  std::string error;
};

// Opens the library at `path`, or by its usual names when `path` is nullptr.
CurlLibrary OpenCurlLibrary(const char* path);

// The process's libcurl, loaded on the first call (from any thread); nullptr
// when it cannot be loaded.
const CurlApi* Curl();

}  // namespace imaging
