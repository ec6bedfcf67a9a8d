/*
 * Turns the target of an RTF hyperlink field back into a plain URL, decoding blanks first, then
 * Unicode escapes, then doubled backslashes.
 */
#include "model/types/RTFLinkFields.h"

namespace
{
bool IsDigit(QChar C)
{
  return C >= u'0' && C <= u'9';
}
}

QString DecodeRTFUnicode(QString Text)
{
  for (qsizetype P = Text.indexOf(QLatin1String("\\u")); P >= 0; P = Text.indexOf(QLatin1String("\\u"), P))
  {
    if (P + 3 < Text.size() && Text[P + 2] == u'c' && IsDigit(Text[P + 3]))
    {
      Text.remove(P, 4);
      continue;
    }
    qsizetype Digits = 3;
    if (P + 5 < Text.size() && IsDigit(Text[P + 5]))
    {
      Digits = 4;
      if (P + 6 < Text.size() && IsDigit(Text[P + 6]))
        Digits = 5;
    }
    bool Ok = false;
    const int Value = Text.mid(P + 2, Digits).toInt(&Ok);
    if (!Ok || Value < 1)
    {
      // Steps past the backslash, or the search would find the same text again without end.
      ++P;
      continue;
    }
    Text.replace(P, 2 + Digits, QChar(static_cast<char16_t>(Value)));
    const qsizetype After = P + 1;
    if (Text.mid(After, 3) == QLatin1String(" \\'"))
      Text.remove(After, 5);
    else if (After < Text.size() && Text[After] == u' ')
      Text.remove(After, 2);
    // Resumes behind the decoded character, so a backslash that came out of an escape does not
    // start another one.
    P = After;
  }
  return Text;
}

QString DecodeFieldTarget(const QByteArray& Target)
{
  QString URL = QString::fromLatin1(Target);
  URL.replace(QLatin1String("%20"), QLatin1String(" "));
  URL = DecodeRTFUnicode(URL);
  // A field instruction doubles a backslash, and writers that escape the instruction again
  // double it twice.
  if (URL.contains(QLatin1String("\\\\\\\\")))
    URL.replace(QLatin1String("\\\\\\\\"), QLatin1String("\\"));
  else
    URL.replace(QLatin1String("\\\\"), QLatin1String("\\"));
  return URL;
}
