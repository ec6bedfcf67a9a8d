#pragma once

#include <QString>
#include <functional>

class QIODevice;
class TBaseTask;
class TDB;

// Taking an iCalendar file that came as a mail attachment (an invitation, a saved event) into
// the vault: one event or to-do opens in its editor, more are imported after a question. A
// second import of the same object updates the item of the first, found by its sync record
// (stImpiCal, device 1).

// Opens the editor on the imported item (Invitation: the file invited EMail); true when the
// user kept it. The calendar and to-do windows install it; without one the item is kept.
using TImportEditor = std::function<bool(TBaseTask& Item, bool Invitation)>;
void SetImportEditor(TImportEditor Editor);

// Deletes the import records (stImpiCal, device 1) whose event or to-do is gone.
void DeleteStaleImportRecords(TDB& DB);

// Nonzero when something was imported and kept. Accepted: the invitee's answer (accepted, else
// tentative) when EMail is given. An error while the item is copied undoes the whole copy and
// goes on to the caller.
int ImportiCal(TDB& DB, QIODevice& Stream, bool Accepted, const QString& EMail, const QString& Name);
