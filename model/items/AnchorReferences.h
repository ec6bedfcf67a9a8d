#pragma once

#include <QList>
#include <QString>
#include <cstdint>

#include "foundation/core/ItemType.h"

class TDB;

// What links to an anchor of a note tab, for the list the page shows at the anchor's marker.

// The value the links table keeps for a link to the anchor: "/notes/<note>/<tab>/<anchor>".
QString AnchorLinkKey(int64_t idNote, int64_t idTab, int32_t idAnchor);

struct TAnchorReference
{
  int64_t idItem = 0;
  TItemType ItemType = itNote;
  QString Subject;
  // For a note linking through its tabs: the first of those tabs in the note's tab order.
  int64_t idTab = 0;
};

// The live items whose links name the key, each once, sorted by subject without regard to
// case. A tab's link counts for its note, and only while the tab is live; a note linked from
// several of its tabs is listed once, at the first of them. Items the edition does not offer
// are left out.
QList<TAnchorReference> AnchorReferences(TDB& DB, const QString& Key);
