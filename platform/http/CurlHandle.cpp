/*
 * Makes curl handles that follow the program's host routes, and adds extra certificate authorities
 * to those curl already uses.
 */
#include "platform/http/CurlHandle.h"

#include "platform/http/HostRoutes.h"

#include <QFile>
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
  // curl does not copy the list, so it goes to the handle's deleter, which frees it after the
  // handle.
  if (routes)
    curl_easy_setopt(handle, CURLOPT_CONNECT_TO, routes);
  return TCurlHandle(handle, TCurlCleanup{routes});
}

void TrustExtraAuthorities(CURL* handle)
{
  // Beside the system's bundle, which curl would read otherwise.
  const QByteArray extra = ExtraHttpAuthorities();
  if (extra.isEmpty())
    return;
  QByteArray authorities;
  const char* bundle = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_CAINFO, &bundle) == CURLE_OK && bundle)
  {
    QFile file(QString::fromLocal8Bit(bundle));
    // The added line end keeps a bundle without one from running into the first extra certificate.
    if (file.open(QIODevice::ReadOnly))
      authorities = file.readAll() + '\n';
  }
  authorities += extra;
  // curl keeps its own copy, as authorities ends with this function.
  curl_blob blob{authorities.data(), static_cast<size_t>(authorities.size()), CURL_BLOB_COPY};
  curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
}
