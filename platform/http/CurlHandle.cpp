#include "platform/http/CurlHandle.h"

#include "platform/http/HostRoutes.h"

#include <mutex>

TCurlHandle NewCurlHandle()
{
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* handle = curl_easy_init();
  if (!handle)
    return TCurlHandle();
  curl_slist* routes = nullptr;
  for (const QString& entry : HostRoutesForCurl())
    routes = curl_slist_append(routes, entry.toUtf8().constData());
  if (routes)
    curl_easy_setopt(handle, CURLOPT_CONNECT_TO, routes);
  return TCurlHandle(handle, TCurlCleanup{routes});
}
