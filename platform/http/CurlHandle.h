#pragma once

#include <curl/curl.h>

#include <memory>

// A libcurl easy handle that frees itself. Only this folder's clients use it: curl's headers are
// on no other library's path.
struct TCurlCleanup
{
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using TCurlHandle = std::unique_ptr<CURL, TCurlCleanup>;

// A new easy handle, null when curl cannot make one; curl's global set-up runs once, before the
// program's first handle.
TCurlHandle NewCurlHandle();

// Why a request failed when NewCurlHandle gave no handle.
inline constexpr const char* CurlStartError = "The HTTP client could not be started.";
