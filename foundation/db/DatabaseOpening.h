#pragma once

#include <QString>

class TDB;

// What opening, creating and restoring a vault share inside foundation/db; not for use
// elsewhere.
namespace DatabaseOpening
{
// The embedded engine checks no password; the program always sends this one.
extern const QString EmbeddedUser;
extern const QString EmbeddedPassword;
bool IsMainThread();
// Why a vault does not open, as an error message under the caption of every such message.
void ShowOpenError(const QString& Text);
// The connection table's triggers stand as the connection Script makes them (active, at
// position 0 on their events, with the script's text) and so do the table's grants: running
// the script again would change nothing, yet rewrite their definitions, tens of pages that
// each wait for the disk.
bool ConnectionTriggersInPlace(TDB& DB, const QString& Script);
}
