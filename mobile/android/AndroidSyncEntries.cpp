/*
 * Supplies the merge engine with what it needs to sync password entries: how two entries compare,
 * how fields are copied each way, and how entries are found, added and trashed.
 * AutoSyncPassEntries1 loads the local entries and the stored pairs, lists both sides, has
 * MakePassMerge build the merge and runs its first phase. The callbacks work on members such as
 * FPassEntries and FAndroidServer, so these must outlive FPassMerge.
 */
#include "AndroidSync.h"

#include "model/items/SyncInfo.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryField.h"
#include "model/types/PassEntryList.h"

// The password entries of the Android engine: their copies each way and their two-phase merge.
namespace
{
// From this protocol version the notes travel as HTML.
constexpr int32_t HTMLNotesVersion = 10;

const int32_t TitleField = 801, UserNameField = 802, PasswordField = 803, URLField = 805, NotesField = 899;
}

// Title and user name must both match. The password, URL and notes are not compared, so two
// entries that differ only in these count as equal.
bool TAndroidSync::IsEqual(const TAnSPassword& Phone, TPassEntry& Entry)
{
  return Phone.Title() == Entry.GetFieldByID(TitleField) && Phone.Username() == Entry.GetFieldByID(UserNameField);
}

void TAndroidSync::CopyToLocal(const TAnSPassword& Phone, TPassEntry& Entry)
{
  Entry.SetFieldByID(TitleField, Phone.Title());
  Entry.SetFieldByID(UserNameField, Phone.Username());
  Entry.SetFieldByID(PasswordField, Phone.Password());
  Entry.SetFieldByID(URLField, Phone.URL());
  // Version 9 still fills field 899 directly, version 10 goes through SetNotesHTML. CopyToPhone
  // makes the same test, and the two must change together.
  if (FAndroidServer->SyncVersion() < HTMLNotesVersion)
    Entry.SetFieldByID(NotesField, Phone.Notes());
  else
    Entry.SetNotesHTML(Phone.Notes());
  // FFields may be null; the user's own fields are then left as they are and only the fixed ones
  // are copied.
  if (FFields)
    FieldValuesToLocal(Phone, *FFields, [&Entry](int32_t id, const QString& value) { Entry.SetFieldByID(id, value); });
  CopyAttachmentsToLocal(Phone, Entry.FidItem);
}

void TAndroidSync::CopyToPhone(TPassEntry& Entry, TAnSPassword& Phone)
{
  Phone.SetTitle(Entry.GetFieldByID(TitleField));
  Phone.SetUsername(Entry.GetFieldByID(UserNameField));
  Phone.SetPassword(Entry.GetFieldByID(PasswordField));
  Phone.SetURL(Entry.GetFieldByID(URLField));
  Phone.SetNotes(FAndroidServer->SyncVersion() < HTMLNotesVersion ? Entry.GetFieldByID(NotesField)
                                                                  : Entry.GetNotesHTML());
  if (FFields)
    FieldValuesToPhone(*FFields, FirstUserField, [&Entry](int32_t id) { return Entry.GetFieldByID(id); }, Phone);
  CopyAttachmentsToPhone(Entry.FidItem, Phone);
  // Stored last, so that the fields and attachments set above are already on the item.
  Phone.Store(true);
}

void TAndroidSync::MakePassMerge()
{
  TAndroidServerExt& server = *FAndroidServer;
  FPassMerge = std::make_unique<TPassMerge>();
  TPassMerge& merge = *FPassMerge;
  merge.Direction = FDirection;
  merge.DeleteItems = FDeleteItems;
  merge.ConflictReplace = FConflictReplace;
  merge.FindLocal = [this](int64_t id) { return static_cast<TPassEntry*>(FPassEntries->FindItem(id)); };
  merge.AddLocal = [this] { return FPassEntries->AddNew(); };
  // Counts each deletion in FEntriesDeleted, which AutoSyncPassEntries1 resets beside the count of
  // entries before the run.
  merge.DeleteLocal = [this](TPassEntry& entry) {
    ++FEntriesDeleted;
    FPassEntries->MoveToTrash(&entry, true);
  };
  merge.NewPhone = [&server] { return server.NewPassword(); };
  merge.CopyToLocal = [this](const TAnSPassword& phone, TPassEntry& entry) { CopyToLocal(phone, entry); };
  merge.CopyToPhone = [this](TPassEntry& entry, TAnSPassword& phone) { CopyToPhone(entry, phone); };
  merge.IsEqual = [this](const TAnSPassword& phone, TPassEntry& entry) { return IsEqual(phone, entry); };
  merge.DescribeConflict = [](TAnSPassword& phone, TSyncItems& conflict) {
    conflict.Title2 = phone.Title();
    conflict.Text2 =
      QStringList{phone.Title(), phone.Username(), phone.URL(), phone.Notes()}.join(QStringLiteral("\r\n"));
    // The conflict keeps a pointer, not a copy, so the phone's item must live as long as the
    // conflict does.
    conflict.Password = &phone;
  };
  merge.LogOut = [&server](const QString& line) { server.LogOut(line); };
  merge.Log = [this](const QString& line) { Log(line); };
  merge.Cancelled = [this] { return Cancelled(); };
}

// Returns the text Phase1 gives. A cancelled run returns it too, so the caller has to check
// Cancelled() itself.
QString TAndroidSync::AutoSyncPassEntries1()
{
  TAndroidServerExt& server = *FAndroidServer;
  TSyncInfoList& records = *FSyncInfo;
  Log(QStringLiteral("PassEntriesSync1"));
  FPassEntries->LoadAll();
  // Taken before the merge, which adds and deletes entries.
  FEntriesBefore = FPassEntries->Count();
  FEntriesDeleted = 0;
  records.Load(server.ClientID(), PassEntriesKind);
  Log(QStringLiteral("PassEntriesCount=%1").arg(FPassEntries->Count()));
  Log(QStringLiteral("SyncInfoCount=%1").arg(records.Count()));
  Log(QStringLiteral("PasswordsCount=%1").arg(server.PasswordsCount()));
  std::vector<TPassEntry*> locals;
  for (int i = 0; i < FPassEntries->Count(); ++i)
    locals.push_back(FPassEntries->Items(i));
  std::vector<TAnSPassword*> phones;
  for (int i = 0; i < server.PasswordsCount(); ++i)
    phones.push_back(server.GetPassword(i));
  MakePassMerge();
  const QString load = FPassMerge->Phase1(locals, phones, records);
  if (!Cancelled())
    Log(QStringLiteral("PassEntriesSync1 OK"));
  return load;
}
