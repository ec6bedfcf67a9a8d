#pragma once

#include <QByteArray>
#include <QString>

// The system clipboard, on the main thread. Formats are MIME types; the program's own
// item formats are private ones ("application/x-zelk-…"). Reads are bounded: data
// larger than MaxClipboardBytes is treated as absent.

inline constexpr qsizetype MaxClipboardBytes = 64 * 1024 * 1024;
inline const QString CF_RTF = QStringLiteral("text/rtf");
inline const QString CF_HTML = QStringLiteral("text/html");
// Items copied or dragged as links (their link stream forms, one after another); the
// formatted-text editor's paste reads it too.
inline const QString CF_ITEMLINK = QStringLiteral("application/x-zelk-itemlink");

bool ClearClipboard();
// Puts data in the format on the clipboard; with emptyFirst false the formats already
// there stay beside it.
bool CopyToClipboard(const QByteArray& data, const QString& format, bool emptyFirst = true);
bool CopyToClipboard(const QString& text, bool emptyFirst = true);
// The clipboard's text; empty when there is none.
QString ClipboardAsString();
// The data of the format; false when there is none.
bool LoadFromClipboard(QByteArray& data, const QString& format);
// The HTML on the clipboard as a fragment for the editors (CleanClipboardHTML).
QString LoadHTMLFromClipboard();

// The fragment of clipboard HTML, cleaned for pasting. Data with the "StartFragment" and
// "EndFragment" header of the Windows HTML format gives the bytes between those offsets
// (rows without a table get one); other data is taken whole. Line breaks become blanks
// (or vanish in word-processor HTML), "&09;" becomes four non-breaking spaces, and runs
// of blanks shrink to one.
QString CleanClipboardHTML(const QByteArray& data);
