#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class QMimeData;
class QTextCursor;

// What the formatted-text editors take from the clipboard (or a drop) besides HTML pages,
// which HTMLImport.h and PictureImport.h bring in. Every format is read within
// MaxClipboardBytes; a format that cannot be read is passed over for the next.

// Whether the data holds anything the editors paste (text, a page, RTF, item links, a picture).
bool CanPasteData(const QMimeData* source);

// The data's text; empty when it has none or it is too large.
QString MimeText(const QMimeData& source);

// A picture the data holds (its image formats, PNG first), within TRichDocument's limits;
// null when it holds none it can read.
QImage MimePicture(const QMimeData& source);

// A pasted picture as the page shows it: every pixel opaque, so that a screenshot's
// transparent parts do not take the page's colour.
QImage OpaquePicture(const QImage& picture);

// Inserts a picture at the cursor as one undo step, aligned to the baseline. encoded holds the
// bytes it came in when they are worth keeping (a JPEG), so that it is stored as itself.
void InsertPicture(QTextCursor& cursor, const QImage& picture, const QByteArray& encoded = {});

// The picture in a file's bytes (sniffed, within ReadPictureData's limits) inserted as
// InsertPicture does, a JPEG kept as itself; false when the bytes hold no picture.
bool InsertPictureData(QTextCursor& cursor, const QByteArray& bytes);

// Pastes the data's RTF, or its plain text (always with plainText or without readable RTF),
// at the cursor as one undo step: addresses become links, anchors are dropped, pictures of
// check boxes become check boxes and links to missing files show so. Plain text takes the
// caret's paragraph and text format, so that text pasted inside a link continues it. False
// when the data held nothing to paste.
bool RVPasteWithURLs(QTextCursor& cursor, const QMimeData& source, bool plainText);
