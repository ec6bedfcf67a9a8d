#include "model/items/LinkCaptions.h"

#include <array>

#include "model/items/RTFString.h"

namespace
{
const QByteArray FieldStart = QByteArrayLiteral("{\\field{\\*\\fldinst HYPERLINK \"");
const QByteArray ResultStart = QByteArrayLiteral("\"}{\\fldrslt \\plain ");

std::array<TLinkCaptionRewriter, ItemTypeCount>& Rewriters()
{
  static std::array<TLinkCaptionRewriter, ItemTypeCount> List;
  return List;
}
}

bool RewriteHTMLLinkCaptions(QString& Text, const QString& Search, const QString& OldName, const QString& NewName)
{
  bool Changed = false;
  for (qsizetype Hit = Text.indexOf(Search); Hit >= 0;)
  {
    const qsizetype Quote = Text.indexOf(QLatin1String("\">"), Hit + Search.size());
    if (Quote < 0)
      break;
    const qsizetype Start = Quote + 2;
    const qsizetype End = Text.indexOf(QLatin1String("</a>"), Start);
    if (End < 0)
      break;
    if (Text.mid(Start, End - Start).remove(QLatin1String("\r\n")) == OldName)
    {
      Text.replace(Start, End - Start, NewName);
      Changed = true;
    }
    Hit = Text.indexOf(Search, Start + 1);
  }
  return Changed;
}

bool RewriteRTFLinkCaptions(QByteArray& RTF, const QByteArray& URL, const QByteArray& OldName,
                            const QByteArray& NewName)
{
  bool Changed = false;
  for (qsizetype Field = RTF.indexOf(FieldStart); Field >= 0;)
  {
    const qsizetype TargetStart = Field + FieldStart.size();
    const qsizetype Result = RTF.indexOf(ResultStart, TargetStart);
    if (Result < 0)
      break;
    qsizetype Reached = Result;
    const QByteArray Target = RTF.mid(TargetStart, Result - TargetStart);
    if (!Target.isEmpty() && Target.contains(URL))
    {
      // The caption follows the formatting control words, which end at the next blank.
      const qsizetype Blank = RTF.indexOf(' ', Result + ResultStart.size());
      if (Blank < 0 || Blank + 1 >= RTF.size() - 1)
        break;
      const qsizetype Start = Blank + 1;
      qsizetype End = RTF.indexOf("}}", Start);
      while (End > Start && RTF[End - 1] == '\\')
        End = RTF.indexOf("}}", End + 1);
      if (End < 0)
        break;
      if (RTF.mid(Start, End - Start) == OldName)
      {
        RTF.replace(Start, End - Start, NewName);
        Changed = true;
        End = Start + NewName.size();
      }
      Reached = End;
    }
    Field = RTF.indexOf(FieldStart, Reached + 1);
  }
  return Changed;
}

bool TLinkCaptionRename::RewriteHTML(QString& Text) const
{
  return RewriteHTMLLinkCaptions(Text, QLatin1String("<a href=\"") + URL, OldName, NewName);
}

bool TLinkCaptionRename::RewriteRTF(QByteArray& RTF) const
{
  return RewriteRTFLinkCaptions(RTF, RTFString(URL), RTFString(OldName), RTFString(NewName));
}

void SetLinkCaptionRewriter(TItemType ItemType, TLinkCaptionRewriter Rewriter)
{
  Rewriters().at(ItemType) = std::move(Rewriter);
}

const TLinkCaptionRewriter& GetLinkCaptionRewriter(TItemType ItemType)
{
  return Rewriters().at(ItemType);
}
