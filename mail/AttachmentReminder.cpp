/*
 * Reduces an outgoing message to the upper-case text its author wrote and looks for attachment
 * keywords in it. FirstAttachmentKeyword raises only the keywords, so its Text must already be in
 * upper case, as AttachmentReminderText returns it.
 */
#include "mail/AttachmentReminder.h"

#include "foundation/text/HTMLText.h"

namespace
{
// The HTML without its quote blocks; a block left open runs to the end.
QString WithoutBlockquotes(const QString& Html)
{
  // The closing bracket is left out so that tags with attributes match as well.
  static const QString Open = QStringLiteral("<BLOCKQUOTE");
  static const QString Close = QStringLiteral("</BLOCKQUOTE>");
  QString Result;
  qsizetype Pos = 0;
  while (Pos < Html.size())
  {
    const qsizetype Start = Html.indexOf(Open, Pos, Qt::CaseInsensitive);
    if (Start < 0)
    {
      Result += Html.mid(Pos);
      break;
    }
    Result += Html.mid(Pos, Start - Pos);
    // One quote nested in another takes Depth through 1, 2, 1 and 0, and copying resumes after the
    // outer end tag.
    int Depth = 1;
    qsizetype Scan = Start + Open.size();
    while (Depth > 0)
    {
      const qsizetype NextOpen = Html.indexOf(Open, Scan, Qt::CaseInsensitive);
      const qsizetype NextClose = Html.indexOf(Close, Scan, Qt::CaseInsensitive);
      if (NextClose < 0)
        return Result;
      if (NextOpen >= 0 && NextOpen < NextClose)
      {
        ++Depth;
        Scan = NextOpen + Open.size();
      }
      else
      {
        --Depth;
        Scan = NextClose + Close.size();
      }
    }
    Pos = Scan;
  }
  return Result;
}
} // namespace

QString AttachmentReminderText(const QString& Body, bool Html, const QString& Subject, const QString& ForwardMarker)
{
  QString Text;
  if (Html)
    Text = HTMLToText(WithoutBlockquotes(Body), false).toUpper();
  else
  {
    QStringList Kept;
    for (const QString& Line : Body.toUpper().split(u'\n'))
      if (!Line.trimmed().startsWith(u'>'))
        Kept << Line;
    Text = Kept.join(u'\n');
  }
  if (!ForwardMarker.isEmpty())
  {
    // The cut comes before the subject is put in front, so a marker inside the subject removes
    // nothing.
    const qsizetype Cut = Text.indexOf(ForwardMarker.toUpper());
    if (Cut >= 0)
      Text.truncate(Cut);
  }
  if (!Subject.isEmpty())
    Text = Subject.toUpper() + u' ' + Text;
  return Text;
}

QString FirstAttachmentKeyword(const QString& Text, const QStringList& Keywords)
{
  // An empty keyword is skipped because contains would find it in every text.
  for (const QString& Keyword : Keywords)
    if (!Keyword.isEmpty() && Text.contains(Keyword.toUpper()))
      return Keyword;
  return {};
}
