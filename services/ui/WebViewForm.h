#pragma once

#include "services/oauth/OAuthConnection.h"

#include <QString>

// Whether the embedded sign-in window can be used: decided once, at the first call (the program
// asks at start); without it the sign-in opens the system browser and the loopback catcher
// takes the code.
bool EmbeddedBrowserAvailable();

// The modal window of the web module in which the user signs in to a provider's authorize page
// (TWebViewForm): it closes as soon as a loopback address (or the Yahoo sign-in host) carries a
// code, or the provider reports that access was denied; it keeps no cookies or storage.

// The code the embedded window caught for the authorize address; empty when the user closed the
// window or the provider refused.
QString OC_QueryCode(const QString& URL);
// The same for a Graph client's code request: a window that ends without a code raises
// "Authorization failed". The log gets the start and the end, never the code.
QString OldQueryCode(const QString& URL, const TOAuthLog& log = {});
