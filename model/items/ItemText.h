#pragma once

#include <QString>
#include <cstdint>

class TDB;

// The plain text of the item a URL names, for pop-up previews and for pasting an item as text.
// Empty for a private item while its module hides private items, and for an item that is not
// found. Masked values (passwords, PINs, answers) are never part of it.

// ItemType -1: the type held in the id. Deleted: look among the items in the trash instead of
// the live ones. idTab: for a note, the tab whose text is wanted (the note's own when it has no
// such tab).
QString GetItemText(TDB& DB, int ItemType, bool Deleted, int64_t idItem, int64_t idTab);
// The live item of an item URL; empty, without reading the vault, for a URL without an id.
QString GetItemText(TDB& DB, const QString& URL);
