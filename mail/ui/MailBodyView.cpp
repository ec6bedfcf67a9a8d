/*
 * Passes http, https and mailto links to the desktop, and creates body views through a function of
 * the web module.
 */
#include "mail/ui/MailBodyView.h"

#include "foundation/core/Shell.h"
#include "mail/ui/MailBodyHost.h"

void OpenMailLink(const QUrl& Url)
{
  const QString Scheme = Url.scheme().toLower();
  if (Scheme == QLatin1String("http") || Scheme == QLatin1String("https") || Scheme == QLatin1String("mailto"))
    ShellOpen(Url.toString(QUrl::FullyEncoded));
}

TMailBodyView* NewMailBodyView(QWidget* Parent)
{
  using TNew = TMailBodyView* (*)(QWidget*);
  // The cast must match the function's real signature, which the compiler cannot check.
  return reinterpret_cast<TNew>(MailWebFunction("ZelkNewMailBodyView"))(Parent);
}
