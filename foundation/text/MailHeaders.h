#pragma once

#include <QByteArray>
#include <QList>

// Reading the header block of a stored mail message: 8-bit lines, unfolded values, Message-IDs
// and address lists.
namespace MailHeaders
{
// The header text split into lines at CR, LF or CR LF.
QList<QByteArray> SplitHeaderLines(const QByteArray& Headers);
// The value of the first header Name (compared without regard to case) from line StartIndex on:
// the rest of the line after the colon, trimmed, with each following line that begins with a
// blank or a TAB appended after one blank. Empty when no line before the first empty one has it.
QByteArray GetHeaderValue(const QByteArray& Name, const QList<QByteArray>& Lines, int StartIndex = 0);
// Text without one leading "<" and one trailing ">".
QByteArray RemoveBrackets(const QByteArray& Text);
// The addresses of an address-list header ("Ann <ann@x.org>, bob@y.org (Bob), team: c@z.org;"),
// each as written between its angle brackets, or bare when it has none; display names,
// comments and group names are left out.
QList<QByteArray> ParseAddressList(const QByteArray& Value);
}
