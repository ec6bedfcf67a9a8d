#pragma once

#include <QByteArray>
#include <QString>
#include <QSet>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "foundation/core/DateTime.h"
#include "platform/core/Exception.h"

class TDB;

// A file read again while it is stored that no longer gives what its first reading gave (more
// entries, other groups): it changed in between, and nothing was stored.
ZELK_DECLARE_EXCEPTION(EImportChanged, Exception)

// The message of EImportChanged.
QString ImportChangedMessage();

// Password entries and groups read from another program's file, before anything reaches the
// vault: the readers fill it without a connection (so they run headless and under the fuzzer),
// Store then writes it in one transaction.
class TPassImport
{
public:
  struct TGroup
  {
    QString Name;
    int Parent = -1;  // index of the enclosing group, -1 at the top
  };
  struct TAttachment
  {
    QString FileName;
    QByteArray Data;
  };
  struct TEntry
  {
    int Group = -1;  // index of its group, -1 for none
    std::vector<int> OtherGroups;  // the indexes of further groups it belongs to
    // Values of the stock fields by id (801 title … 899 notes) and of other fields by name, in
    // file order.
    std::vector<std::pair<int32_t, QString>> Values;
    std::vector<std::pair<QString, QString>> NamedValues;
    // The names among NamedValues whose values the file keeps secret: a field this import adds
    // for one of them is masked.
    QStringList MaskedNames;
    QString Tags;
    // When the other program made it; none: the import's time.
    TDateTime Created;
    std::vector<TAttachment> Attachments;
  };
  // What Store did.
  struct TResult
  {
    int Entries = 0;
    // The names of fields whose values were dropped because no definition of that name was in
    // use and the user may not add or enable one, each once, in first-seen order.
    QStringList DroppedFields;
    // The user declined the many new fields the file would add, or cancelled the store in its
    // progress window: nothing was written.
    bool Cancelled = false;
  };

  // Takes the entries of a stream one by one, in order.
  using TEntrySink = std::function<void(TEntry&&)>;
  // Hands every entry of a stream to the sink it is given.
  using TEntryStream = std::function<void(const TEntrySink&)>;

  // The group named Name under Parent: the last one of that name there, else a new one.
  int AddGroup(const QString& Name, int Parent);
  TEntry& AddEntry(int Group = -1);
  // An entry that a stream gives Store later instead of one held here (SetEntryStream): it is
  // counted and the names of its fields are noted, so that the question before the store can
  // be asked before any entry is read a second time.
  void OutlineEntry(const TEntry& Entry);
  // Store takes its entries from Stream, which must give those outlined, in the same order: a
  // large file's entries are then never in memory all at once.
  void SetEntryStream(TEntryStream Stream) { FStream = std::move(Stream); }

  const std::vector<TGroup>& Groups() const { return FGroups; }
  const std::vector<TEntry>& Entries() const { return FEntries; }

  // Writes the entries, their attachments and the groups. A group is the last vault group of
  // its name under the same parent (its parent resolved first), else a new one; so a second
  // import of the same file adds entries but no groups. A named field goes to the definition
  // shown under exactly that name, else to a new one; when that definition is not in use and
  // the user lacks the right to edit definitions, its values are dropped and its name
  // reported. A definition added (or put in use) for a name some entry keeps secret is masked;
  // one already in use keeps its kind. New definitions follow those in use. With idTargetGroup (not 0) every new entry also joins that group, when it
  // exists. All in one write transaction. Before a file adds more than a few new fields the
  // user is asked; declining writes nothing. The store shows its progress with a Cancel
  // (IStatusDisplay), which writes nothing too.
  TResult Store(TDB& DB, int64_t idTargetGroup = 0) const;

private:
  std::vector<TGroup> FGroups;
  std::vector<TEntry> FEntries;
  TEntryStream FStream;
  size_t FOutlined = 0;
  // The outlined entries' field names in first-seen order, and those some entry keeps secret.
  QStringList FOutlinedNames;
  QSet<QString> FOutlinedSeen;
  QSet<QString> FOutlinedSecret;
};
