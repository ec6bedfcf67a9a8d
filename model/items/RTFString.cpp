#include "model/items/RTFString.h"

QByteArray RTFString(const QString& Text)
{
  QByteArray RTF;
  RTF.reserve(Text.size());
  for (const QChar C : Text)
  {
    const char16_t Code = C.unicode();
    if (Code == u'\\' || Code == u'{' || Code == u'}')
      RTF += '\\' + QByteArray(1, static_cast<char>(Code));
    else if (Code == u'\t')
      RTF += "\\tab ";
    else if (Code < 128)
      RTF += static_cast<char>(Code);
    else
      RTF += "\\u" + QByteArray::number(static_cast<int16_t>(Code)) + '?';
  }
  return RTF;
}
