#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "foundation/core/ItemType.h"

class TDB;

// The visible texts (captions) of hyperlinks, kept in step when the target they name gets a
// new name. A caption the user edited into something else than the old name stays as it is.

// In a formatted text: for every hyperlink that begins with Search ("<a href=" + a quote + the
// target's URL), the caption between the quote and ">" after it and the next "</a>" becomes
// NewName when it equals OldName with its CR LF pairs left out. True when anything changed.
bool RewriteHTMLLinkCaptions(QString& Text, const QString& Search, const QString& OldName, const QString& NewName);

// In RTF (single-byte text): every HYPERLINK field whose target contains URL gets the caption
// NewName where its caption is OldName. All three are given in their RTF form (RTFString).
// True when anything changed.
bool RewriteRTFLinkCaptions(QByteArray& RTF, const QByteArray& URL, const QByteArray& OldName,
                            const QByteArray& NewName);

// One target's rename, for both kinds of text.
struct TLinkCaptionRename
{
  QString URL;
  QString OldName;
  QString NewName;
  bool RewriteHTML(QString& Text) const;
  bool RewriteRTF(QByteArray& RTF) const;
};

// What rewrites the captions in the stored items of one type that link to a renamed target:
// loads the items of IDs, passes each formatted text through the rename (a note tab's rich
// text through RewriteRTF), sets the changed texts back and stores each item in a transaction
// of its own. Each item class that keeps formatted texts installs one for its type.
using TLinkCaptionRewriter =
  std::function<void(TDB& DB, const QStringList& IDs, const TLinkCaptionRename& Rename)>;
void SetLinkCaptionRewriter(TItemType ItemType, TLinkCaptionRewriter Rewriter);
// Empty when the type has none.
const TLinkCaptionRewriter& GetLinkCaptionRewriter(TItemType ItemType);
