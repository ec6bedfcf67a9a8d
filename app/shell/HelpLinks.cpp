/*
 * Builds the link texts from the product data in Params.
 */
#include "app/shell/HelpLinks.h"

#include "foundation/settings/Params.h"

namespace HelpLinks
{
QString SiteURL(const QString& path)
{
  // Paths start without a slash, so one is ensured here.
  QString site = Params::ProductInfo[Params::piWebAddress];
  if (!site.endsWith(u'/'))
    site += u'/';
  return site + path;
}

QString SupportMailURL(const QString& version, const QString& build)
{
  const QString subject = Params::ProductInfo[Params::piProductName] + "  " + version + " (Build " + build + ")";
  return "mailto:" + SupportAddress + "?subject=" + subject + "&body=Dear Support,%0A%0AProblem description:%0A%0A";
}

QString BuildNumber()
{
  // Zero padding keeps builds eight digits long, so they sort by date.
  return Params::ProgramFileDate.isValid() ? Params::ProgramFileDate.toString("yyyyMMdd") : QStringLiteral("0");
}
}
