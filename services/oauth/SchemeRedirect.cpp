/*
 * Hands a redirect address to the one sign-in waiting for its URL scheme, matching the scheme and
 * handler that Expect stored and Stop clears.
 */
#include "services/oauth/SchemeRedirect.h"

#include <QUrl>

namespace
{
QString GScheme;
SchemeRedirect::THandler GHandler;
}  // namespace

namespace SchemeRedirect
{
void Expect(const QString& Scheme, THandler Handler)
{
  GScheme = Scheme.toLower();
  GHandler = std::move(Handler);
}

void Stop(const QString& Scheme)
{
  // A later Expect for another scheme has taken over, and its wait must survive.
  if (GScheme != Scheme.toLower())
    return;
  GScheme.clear();
  GHandler = nullptr;
}

bool Deliver(const QString& Text)
{
  const QUrl Url(Text.trimmed(), QUrl::StrictMode);
  if (GScheme.isEmpty() || !GHandler || !Url.isValid() || Url.scheme().toLower() != GScheme)
    return false;
  // The handler may end the wait, which drops the stored one.
  const THandler Handler = GHandler;
  return Handler(Url.toString(QUrl::FullyEncoded));
}
}  // namespace SchemeRedirect
