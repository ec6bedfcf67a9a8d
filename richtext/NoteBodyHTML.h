#pragma once

#include <QByteArray>
#include <QString>

// A note tab's body as the cloud folder keeps it, for other programs to read: a UTF-8 HTML page
// with its formats as inline CSS and its pictures inside it as "data:image/<ext>;base64," URIs
// (CR LF after every 76 characters); older copies left RTF or a plain text. Built on the
// document model and its RTF codec, without widgets, so the sync workers convert.

// What a body gives a tab: its formatted text (RTF) and its plain text.
struct TNoteBody
{
  QByteArray RTF;
  QString Text;
};

// The tab's formatted text (RTF) as the page; a JPEG picture keeps its bytes.
QByteArray NoteRTFToHTML(const QByteArray& RTF);
// A plain text as the page (a tab without formatted text whose text is not pure ASCII).
QByteArray NoteTextToHTML(const QString& Text);
// The page into a tab. Pictures come only from data URIs; the page makes nothing read a file
// or the network, and nothing of a script or a style sheet is kept.
TNoteBody NoteHTMLToBody(const QByteArray& HTML);
// RTF a body file of an older version holds: kept as it is, its plain text read from it.
// False for bytes that are no RTF.
bool NoteRTFToBody(const QByteArray& RTF, TNoteBody& Body);
// A plain-text body file: UTF-8 when it is valid UTF-8 (a byte-order mark dropped), else
// windows-1252, the code page older copies wrote.
QString NoteTextFromFile(const QByteArray& Bytes);
// The text is pure ASCII: a plain-text file holds it the same in every code page.
bool IsPlainASCII(const QString& Text);
