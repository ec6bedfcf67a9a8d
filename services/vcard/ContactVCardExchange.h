#pragma once

#include <QString>
#include <QStringList>

#include "model/exchange/ContactImport.h"

class TDB;
class TContactList;

// Contacts moved between address books as ".vcf" files: an import of every card of a file into
// the vault, and an export of chosen contacts into one file.

// Reads the file (a larger one than the import files' cap is refused before it is read) and
// stores its contacts in one write transaction, with progress and Cancel in the status window.
TContactImportResult ImportContactsVCard(TDB& DB, const QString& FileName, const TContactImportOptions& Options);

// The contacts as one UTF-8 file of vCard 3.0 cards with CR LF line ends, written whole or not at
// all; the number of contacts, or -1 when the user cancelled in the progress window (the file is
// then left as it was). Raises when the file cannot be written.
int ExportContactsVCard(TContactList& Contacts, const QString& FileName);
// The text such a file holds.
QString ContactsAsVCards(TContactList& Contacts, bool& Cancelled);
