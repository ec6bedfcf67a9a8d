/*
 * Builds the title and text of an item made from a message, taking the HTML body first and the
 * plain text body only where the HTML one is empty.
 */
#include "mail/MessageConvert.h"

#include "foundation/text/HTMLText.h"
#include "model/items/ItemURL.h"
#include "model/mail/Message.h"

QString ConvertTitle(TMessage& Message)
{
  const QString Link = GetItemLink(Message.GetDB(), itMessage, Message.GetidItem(), 0);
  return QStringLiteral("<a href=\"") + Link.toHtmlEscaped() + QStringLiteral("\">") +
         Message.GetSubject().toHtmlEscaped() + QStringLiteral("</a>");
}

QString ConvertText(TMessage& Message)
{
  const QString HTML = Message.GetBodyHTML();
  return HTML.isEmpty() ? Message.GetBodyText() : HTMLToText(HTML, false);
}

QString ConvertNoteBody(TMessage& Message, bool& PlainText)
{
  QString HTML = Message.GetBodyHTML();
  PlainText = HTML.isEmpty();
  if (PlainText)
    return Message.GetBodyText();
  const qsizetype Body = HTML.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
  // At 0 there is nothing to cut off, and -1 means no "<body" at all; both leave the HTML whole.
  if (Body > 0)
    HTML.remove(0, Body);
  return HTML.remove(QLatin1String("\r\n"));
}
