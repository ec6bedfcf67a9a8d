/*
 * Picks the detected languages to offer and the text to send for detection. OfferedLanguages
 * filters against the never list it is passed and the current language list. DetectionText uses
 * its arguments alone.
 */
#include "mail/translate/TranslateOffer.h"

#include "foundation/text/HTMLText.h"
#include "mail/translate/TranslateLanguages.h"
#include "mail/translate/TranslateTokens.h"

namespace
{
constexpr qsizetype DetectTextLength = 10000;
}

QString& TranslateNeverList()
{
  static QString List;
  return List;
}

void AddNeverLanguage(const QString& Code)
{
  QString& List = TranslateNeverList();
  if (!List.isEmpty())
    List += u',';
  List += Code;
}

QStringList OfferedLanguages(const QString& Detected, const QString& Target, const QString& NeverList)
{
  QStringList Offered;
  // "de,en,de" with target "en" gives "de" once, if that language is known.
  for (const QString& Code : Detected.split(u',', Qt::SkipEmptyParts))
    if (Code.compare(Target, Qt::CaseInsensitive) != 0 && !NeverList.contains(Code) && LangByID(Code) &&
        !Offered.contains(Code))
      Offered << Code;
  return Offered;
}

QString DetectionText(const QString& BodyText, const QString& BodyHTML)
{
  if (BodyHTML.isEmpty())
    return BodyText.size() > MaxDetectBodyLength ? QString() : BodyText.left(DetectTextLength);
  // Measured by the runs worth translating, so markup does not count.
  if (HTMLTextsCount(BodyHTML) > MaxDetectBodyLength)
    return {};
  return HTMLToText(BodyHTML, false).left(DetectTextLength);
}
