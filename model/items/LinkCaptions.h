#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "foundation/core/ItemType.h"

class TDB;

// The visible texts (captions) of hyperlinks, kept in step when the target they name gets a
// new name. A caption the user edited into something else than the old name stays as it is.
//
// A hyperlink names the target when its URL is the target's URL; a URL that continues with "/"
// names a part of the target (a note's tab, a tab's anchor). Any other continuation ("…/12" and
// "…/123") is another target.
struct TLinkCaptionRename
{
  enum TMode
  {
    // Only links to the target itself; their caption is the old name (line breaks ignored).
    Exact,
    // An item: links to the item itself as above; links to a part of it whose caption begins
    // with the old name and " (" keep the rest ("Bank (Login)" → "Savings (Login)").
    Item,
    // A note tab, shown as its note's subject and the tab name in brackets: the caption
    // NoteSubject + " (" + old + ")" of a link to the tab or a part of it gets the new tab name.
    NoteTab,
  };

  TLinkCaptionRename() = default;
  TLinkCaptionRename(QString URL, QString OldName, QString NewName, TMode Mode = Exact, QString NoteSubject = {})
    : URL(std::move(URL)), OldName(std::move(OldName)), NewName(std::move(NewName)), Mode(Mode),
      NoteSubject(std::move(NoteSubject))
  {
  }

  QString URL;
  QString OldName;
  QString NewName;
  TMode Mode = Exact;
  QString NoteSubject;  // NoteTab only

  // A formatted text (tag text or HTML). True when anything changed.
  bool RewriteHTML(QString& Text) const;
  // RTF (single-byte text): HYPERLINK fields, the names compared in their RTF form.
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
