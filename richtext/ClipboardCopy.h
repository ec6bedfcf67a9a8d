#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class QMimeData;
class QTextCursor;

// What a formatted-text editor puts on the clipboard for its selection: plain text, an HTML
// page and RTF, all three made from one copy of the selection from which every anchor was
// taken (an anchor's id means something only in its own note tab). Pictures travel inside the
// formats: as "data:" addresses in the HTML and as picture data in the RTF, so no picture is
// ever written to a file for the clipboard. The HTML is the page alone, which word processors
// and browsers read; the pasting side still accepts a page with the Windows header
// (CleanClipboardHTML).

// The clipboard's data for the cursor's selection; null without a selection.
std::unique_ptr<QMimeData> SelectionMimeData(const QTextCursor& cursor);

// Puts the selection of a plain formatted-text editor (the tag-text field) on the clipboard,
// replacing what it held. False without a selection or clipboard.
bool RVCopyToClipboard(const QTextCursor& cursor);
// The same for the note editor's page, the copy Copy and Cut make there.
bool SRVCopyToClipboard(const QTextCursor& cursor);

// An item-link record (CF_ITEMLINK) of (target, caption) pairs.
QByteArray ItemLinkRecord(const std::vector<std::pair<QString, QString>>& links);
// Puts one link on the clipboard: its record, emptying the clipboard first, and the target
// alone as the text beside it.
bool CopyLinkToClipboard(const QString& target, const QString& caption);
