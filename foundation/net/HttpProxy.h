#pragma once

// Kept apart from ProxySettings.h, which the settings header includes: this one needs the HTTP
// layer's request, and most of the program has no business including that.

struct THttpRequest;
struct TProxySettings;

// Prepares a request to go through the proxy of the settings, or directly when they name no
// usable proxy (whatever proxy the request held before is then cleared).
void ApplyProxyTo(THttpRequest& Request, const TProxySettings& Settings);
