#pragma once

#include <curl/curl.h>

#include <memory>

// A libcurl easy handle that frees itself, with the lists of options it was given. Only this
// folder's clients use it: curl's headers are on no other library's path.
struct TCurlCleanup
{
  // The host routes the handle connects by (HostRoutes.h); curl reads them while it works.
  curl_slist* Routes = nullptr;
  void operator()(CURL* handle) const
  {
    curl_easy_cleanup(handle);
    curl_slist_free_all(Routes);
  }
};
using TCurlHandle = std::unique_ptr<CURL, TCurlCleanup>;

// A new easy handle that follows the host routes, null when curl cannot make one; curl's global
// set-up runs once, before the program's first handle.
TCurlHandle NewCurlHandle();

// Trusts the extra certificate authorities (HostRoutes.h) beside the system's, when any are set.
void TrustExtraAuthorities(CURL* handle);

// Why a request failed when NewCurlHandle gave no handle.
inline constexpr const char* CurlStartError = "The HTTP client could not be started.";
