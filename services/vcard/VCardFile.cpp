/*
 * Cuts the text of a .vcf file into cards in one pass over its lines, looking at nothing but the
 * BEGIN and END lines. SplitVCardFile decodes the bytes and gathers what ForEachVCard passes to
 * its callback. Whatever cannot be handed out as a card is counted instead.
 */
#include "services/vcard/VCardFile.h"

#include "model/exchange/ImportFile.h"

TVCardFileCards SplitVCardFile(const QByteArray& Data)
{
  TVCardFileCards Result;
  Result.Broken = ForEachVCard(DecodeImportText(Data, TNoMarkEncoding::Utf8ThenAnsi), [&Result](const QString& Card) { Result.Cards << Card; });
  return Result;
}

int ForEachVCard(const QString& Text, const std::function<void(const QString&)>& Card)
{
  int Broken = 0;
  const auto Is = [](QStringView Line, QLatin1StringView Word) {
    return Line.trimmed().compare(Word, Qt::CaseInsensitive) == 0;
  };
  qsizetype CardStart = -1;  // the open card's first character, -1 outside a card
  bool Junk = false;         // text outside the cards since the last one
  qsizetype Pos = 0;
  while (Pos < Text.size())
  {
    qsizetype End = Text.indexOf(u'\n', Pos);
    End = End < 0 ? Text.size() : End + 1;
    const QStringView Line = QStringView(Text).mid(Pos, End - Pos);
    if (Is(Line, QLatin1StringView("BEGIN:VCARD")))
    {
      // A card still open here has no END:VCARD and is dropped; the new one starts at this line.
      // Junk adds one, however many lines it spans.
      if (CardStart >= 0 || Junk)
        ++Broken;
      CardStart = Pos;
      Junk = false;
    }
    else if (CardStart >= 0 && Is(Line, QLatin1StringView("END:VCARD")))
    {
      if (End - CardStart > MaxVCardChars)
        ++Broken;
      else
        Card(Text.mid(CardStart, End - CardStart));
      CardStart = -1;
    }
    else if (CardStart < 0 && !Line.trimmed().isEmpty())
      Junk = true;
    Pos = End;
  }
  if (CardStart >= 0 || Junk)
    ++Broken;
  return Broken;
}
