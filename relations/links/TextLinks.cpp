/*
 * Opens links by their scheme, asking first for those outside a short list, and handles stored
 * links to missing files separately.
 */
#include "relations/links/TextLinks.h"

#include "foundation/core/Prompt.h"
#include "foundation/core/Shell.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/TagText.h"

#include <QUrl>

namespace
{
constexpr int QuestionCaption = /*lang*/ 82;
constexpr int OpenOtherLinkText = /*lang*/ 16837;
}

bool LinkOpensAtOnce(const QString& Url)
{
  const QString Scheme = QUrl(Url.trimmed()).scheme().toLower();
  return Scheme == u"http" || Scheme == u"https" || Scheme == u"mailto" || Scheme == u"tel" || Scheme == u"zelk";
}

bool OpenTextLink(const QString& Url)
{
  if (Url.trimmed().isEmpty())
    return false;
  if (!LinkOpensAtOnce(Url) && PromptMessageBox(GetLangStr(OpenOtherLinkText).replace(QStringLiteral("%s"), Url),
                                                GetLangStr(QuestionCaption), MB_YESNO | MB_ICONWARNING) != IDYES)
    return false;
  ShellOpen(Url);
  return true;
}

void OpenStoredLink(const QString& Url, const std::function<void()>& RemoveLink)
{
  if (!TagLinkIsMissingFile(Url))
  {
    OpenTextLink(Url);
    return;
  }
  try
  {
    ShellOpen(Url, {}, true);
  }
  catch (const Exception& Answer)
  {
    // The user's answer arrives as an exception with this text; other messages leave the link in
    // place.
    if (Answer.Message() == u"remove")
      RemoveLink();
  }
}
