#include "foundation/net/HttpProxy.h"

#include "foundation/net/ProxySettings.h"
#include "platform/http/HttpRequest.h"

void ApplyProxyTo(THttpRequest& Request, const TProxySettings& Settings)
{
  const THttpClientSetup Setup = ApplyProxySettings(Settings);
  Request.ProxyUrl = Setup.ProxyUrl;
  Request.ProxyUser = Setup.ProxyUser;
  Request.ProxyPassword = Setup.ProxyPassword;
  Request.ProxyBasicAuth = Setup.ProxyBasicAuth;
}
