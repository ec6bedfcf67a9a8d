#include "foundation/net/FavIcon.h"

#include <QStringList>

namespace
{
const QString IconRelations[] = {QStringLiteral("rel=\"icon\""), QStringLiteral("rel=\"shortcut icon\""),
                                 QStringLiteral("rel=icon")};

bool Has(const QString& Text, QLatin1String Part)
{
  return Text.contains(Part, Qt::CaseInsensitive);
}

bool IsIconLink(const QString& Piece)
{
  if (!Has(Piece, QLatin1String("<link")) || !Has(Piece, QLatin1String("href=")))
    return false;
  for (const QString& Relation : IconRelations)
    if (Piece.contains(Relation, Qt::CaseInsensitive))
      return true;
  return false;
}

QString CleanLink(QString Link)
{
  if (Link.startsWith('"'))
    Link.remove(0, 1);
  const int Space = Link.indexOf(' ');
  if (Space >= 0)
    Link.truncate(Space);
  if (Link.endsWith('>'))
    Link.chop(1);
  if (Link.endsWith('"'))
    Link.chop(1);
  if (Link.endsWith(QLatin1String("\"/")))
    Link.chop(2);
  if (Link.startsWith(QLatin1String("//")))
    Link.prepend(QLatin1String("http:"));
  if (!Link.startsWith(QLatin1String("http"), Qt::CaseInsensitive) && !Link.startsWith('/'))
    Link.prepend('/');
  return Link;
}

THttpLimits Limits(int64_t MaxBytes)
{
  THttpLimits Result;
  Result.ConnectTimeoutMs = FavIconTimeoutMs;
  Result.ReadTimeoutMs = FavIconTimeoutMs;
  Result.TotalTimeoutMs = FavIconTotalTimeoutMs;
  Result.MaxBytes = MaxBytes;
  Result.FollowRedirects = true;
  return Result;
}
}

QString FindFavIconLink(const QString& Page)
{
  QStringList Pieces;
  for (const QString& Piece : Page.split('>'))
  {
    Pieces.append(Piece);
    if (Has(Piece, QLatin1String("</head")))
      break;
  }
  const std::function<bool(const QString&)> Passes[] = {
    [](const QString& P) { return Has(P, QLatin1String(".png")) || Has(P, QLatin1String("/png")); },
    [](const QString& P) { return Has(P, QLatin1String(".ico")); },
    [](const QString&) { return true; },
  };
  for (const auto& Pass : Passes)
    for (const QString& Piece : Pieces)
      if (IsIconLink(Piece) && Pass(Piece))
        return CleanLink(Piece.mid(Piece.indexOf(QLatin1String("href="), 0, Qt::CaseInsensitive) + 5));
  return QString();
}

QByteArray FetchFavIcon(const QString& PageURL, const TFavIconGet& Get)
{
  try
  {
    QString URL = PageURL;
    if (!URL.toLower().startsWith(QLatin1String("http")))
      URL.prepend(QLatin1String("http://"));
    const THttpResult Page = Get(URL, Limits(MaxFavIconPageBytes));
    if (!Page.Ok)
      return {};
    QString Link = FindFavIconLink(QString::fromUtf8(Page.Body));

    if (!Link.isEmpty() && !Link.startsWith('/'))
    {
      const THttpResult Icon = Get(Link, Limits(MaxFavIconBytes));
      if (Icon.Ok)
        return Icon.Body;
      Link.clear();
    }

    const int HostStart = URL.indexOf(QLatin1String("://")) + 3;
    const int HostEnd = URL.indexOf('/', HostStart);
    const QString Site = QLatin1String("http://") + URL.mid(HostStart, HostEnd < 0 ? -1 : HostEnd - HostStart);
    const QString FavIconURL = Site + QLatin1String("/favicon.ico");
    const QString First = Link.isEmpty() ? FavIconURL : Site + Link;
    THttpResult Icon = Get(First, Limits(MaxFavIconBytes));
    if (!Icon.Ok)
      return {};
    // A page in place of the icon (a soft "not found") sends us to the usual place once.
    if (!Icon.ContentType.toLower().startsWith("image") && First != FavIconURL)
    {
      Icon = Get(FavIconURL, Limits(MaxFavIconBytes));
      if (!Icon.Ok)
        return {};
    }
    return Icon.Body;
  }
  catch (...)
  {
    // Fetching an icon is a nicety; nothing about it may reach the caller as an error.
    return {};
  }
}

QByteArray FetchFavIcon(const QString& PageURL)
{
  return FetchFavIcon(PageURL, [](const QString& URL, const THttpLimits& Limits) { return HttpGet(URL, Limits); });
}
