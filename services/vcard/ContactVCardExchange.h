#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "model/exchange/ContactDuplicates.h"

class TDB;
class TContactList;

// Contacts moved between address books as ".vcf" files: an import of every card of a file into
// the vault, and an export of chosen contacts into one file.

struct TContactImportOptions
{
  // The group the new contacts join (0: none) and the account they belong to (0: the list's).
  int64_t idGroup = 0;
  int32_t idAccount = 0;
  // Asked when imported contacts name people the vault holds already (Pairs of them): the
  // choice, or false to cancel the import. Without it every contact is imported.
  std::function<bool(int Pairs, TDuplicateChoice& Choice)> AskDuplicates;
};

struct TContactImportResult
{
  int Stored = 0;      // new contacts and merged ones
  int Broken = 0;      // cards that did not read, left out
  int Left = 0;        // duplicates left out by the choice
  // The contacts whose picture was left out, too large or unreadable, by name.
  QStringList DroppedPictures;
  // Cancelled at the duplicates' question or in the progress window: nothing was stored.
  bool Cancelled = false;
};

// Reads the file (a larger one than the import files' cap is refused before it is read) and
// stores its contacts in one write transaction, with progress and Cancel in the status window.
TContactImportResult ImportContactsVCard(TDB& DB, const QString& FileName, const TContactImportOptions& Options);

// The contacts as one UTF-8 file of vCard 3.0 cards with CR LF line ends, written whole or not at
// all; the number of contacts, or -1 when the user cancelled in the progress window (the file is
// then left as it was). Raises when the file cannot be written.
int ExportContactsVCard(TContactList& Contacts, const QString& FileName);
// The text such a file holds.
QString ContactsAsVCards(TContactList& Contacts, bool& Cancelled);
