#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "model/exchange/ContactDuplicates.h"

class TCSVTable;
class TContactList;
class TDB;

// What contact imports share, whatever file they read: where the new contacts go, the question
// about people the vault holds already, and the store of everything in one write transaction.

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
  int Stored = 0;  // new contacts and merged ones
  int Broken = 0;  // records that did not read, left out
  int Left = 0;    // duplicates left out by the choice
  // The contacts whose picture was left out, too large or unreadable, by name.
  QStringList DroppedPictures;
  // The captions whose values were left out: no field of that name was in use, and the user
  // may not add one.
  QStringList DroppedFields;
  // Cancelled at the duplicates' question or in the progress window: nothing was stored.
  bool Cancelled = false;
};

// How the store of an import reports where it is and hears Cancel when it runs on a worker,
// whose thread has no status window of its own (TContactImportWorker).
class IImportProgress
{
public:
  virtual ~IImportProgress() = default;
  // Done of Total contacts are stored (Total 0: the contacts are still being read).
  virtual void Stored(int Done, int Total) = 0;
  // Whether the user pressed Cancel.
  virtual bool Cancelled() = 0;
  // The last moment Cancel can undo the store, every contact written: true when the user
  // cancelled. From here on the bar stays full and Cancel changes nothing.
  virtual bool LastChance(int Total) = 0;
  // One step of the store's end after its commit (an index built, the file made durable).
  virtual void AfterCommit() = 0;
};

// Stores the imported contacts (new ones of Imported, not yet stored): the duplicate check
// against every stored contact with the question, then in one write transaction the contacts,
// the filled stored ones, the target group's new members and the groups GroupsOf names (by an
// imported contact's id: the names of the groups it joins, made by this import), with progress
// and Cancel in the status window, or through Progress when given. Result gets the counts.
void StoreContactImport(TDB& DB, TContactList& Imported, const QHash<int64_t, QStringList>& GroupsOf,
                        const TContactImportOptions& Options, TContactImportResult& Result,
                        IImportProgress* Progress = nullptr);

// Turns the captions of other programs' contact exports (an address book's, a web mail's) into
// the names of the vault's contact fields (FieldName gives the name of a field by id; an empty
// name leaves the caption as it is); columns those programs keep for themselves get no caption.
void MatchContactCaptions(TCSVTable& Table, const std::function<QString(int32_t)>& FieldName);

// One new contact per record of the mapped table: a column captioned with language text 226
// fills the notes, 225 the tags, 220 the groups (names separated by commas, made by the import),
// any other the field shown under exactly that caption, added when there is none; then
// StoreContactImport.
TContactImportResult ImportContactsCSV(TDB& DB, const TCSVTable& Table, const TContactImportOptions& Options);
