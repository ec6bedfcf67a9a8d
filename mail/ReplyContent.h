#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "model/mail/mime/MailAddress.h"

// What a reply or a forward takes from its source message before the compose window shows it:
// the editing mode, the threading headers, the quoted text with its header lines and the
// recipients. Nothing here touches a window, so every rule is read from its inputs alone.

// Whether a reply opens in plain text. An encrypted source always does: its clear text must not
// go back as HTML the editor would normalise and the sender never wrote.
bool ReplyInPlainText(bool ReplyInOriginalFormat, bool ComposeInPlainText, bool SourceHasHTML, bool SourceEncrypted);

// In-Reply-To and References of a reply to a message, from its Message-ID and References
// headers; both empty when it has no Message-ID. An identifier without its angle brackets gets
// them, as these headers need them.
struct TReplyThreading
{
  QString InReplyTo;
  QString References;
};
TReplyThreading ReplyThreading(const QString& MessageID, const QString& References);

// Every line of Text as ">" followed directly by the line, an empty line as a lone ">", each
// ending in CR LF. A line break at the very end starts no further line.
QString QuoteLines(const QString& Text);

// The line above a quote (text 6212 with the date, the time and the sender), as plain text and
// as HTML. In HTML every part is escaped: a sender named "<img src=…>" stays text.
QString QuoteHeaderText(const QString& Date, const QString& Time, const QString& Sender);
QString QuoteHeaderHTML(const QString& Date, const QString& Time, const QList<TMailAddress>& Sender);
// The start of that line, up to where the sender stands: how the window finds the quote again.
QString QuoteBegin(const QString& Date, const QString& Time);

// The header block of a forwarded message (title, sender, recipients, copies, date, subject).
struct TForwardHeader
{
  QList<TMailAddress> From;
  QList<TMailAddress> To;
  QList<TMailAddress> Cc;
  QString Date;
  QString Subject;
};
QString ForwardHeaderText(const TForwardHeader& Header);
QString ForwardHeaderHTML(const TForwardHeader& Header);
// "----- Forwarded message -----": how the window finds the forwarded part again.
QString ForwardBegin();

// The address lists of a source message a reply is made from.
struct TReplySource
{
  QList<TMailAddress> From;
  QList<TMailAddress> ReplyTo;
  QList<TMailAddress> To;
  QList<TMailAddress> Cc;
  QList<TMailAddress> Bcc;
};

// The recipients of a reply. Identity is the index in Identities of the sending identity to
// switch to (the source was sent by the user), or -1 to keep the selected one.
struct TReplyRecipients
{
  QList<TMailAddress> To;
  QList<TMailAddress> Cc;
  QList<TMailAddress> Bcc;
  int Identity = -1;
};

// A reply goes to the Reply-To list unless it is only the sender's bare address or holds an
// invalid address; otherwise to the sender in full. Replying to all also copies the source's
// other recipients: never one of the user's own addresses nor the new To, each address once. When the
// source came from one of the user's identities (Identities, in the From list's order; Selected
// is the one shown), the reply goes out from that identity to the first other To recipient.
TReplyRecipients ReplyRecipients(const TReplySource& Source, bool ToAll, const QList<TMailAddress>& Identities,
                                 int Selected);
