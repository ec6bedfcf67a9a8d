/*
 * Turns a captioned CSV table into new contacts and stores the contacts of an import together with
 * their groups. MatchContactCaptions may first rename the columns, ImportContactsCSV then fills
 * one new contact per record, and StoreContactImport settles duplicates and writes. Contacts and
 * groups are tied together by the id a contact has before it is stored. Everything is prepared in
 * memory first, and the writes then happen inside Store on the imported list, whose two callbacks
 * report progress, add the dependent writes and abandon the store on Cancel.
 */
#include "model/exchange/ContactImport.h"

#include <algorithm>

#include "foundation/core/StatusDisplay.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "model/exchange/CSVTable.h"
#include "model/types/Contact.h"
#include "model/types/ContactField.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactList.h"

namespace
{
// These are ids of language texts, not the texts. Three of them are also compared with the table's
// captions after GetLangStr, so a column counts as notes, tags or groups only under exactly that
// text.
constexpr int ImportingText = /*lang*/ 1714;
constexpr int GroupsText = /*lang*/ 220;
constexpr int TagsText = /*lang*/ 225;
constexpr int NotesText = /*lang*/ 226;
// Contacts stored between two looks at the progress window's Cancel.
constexpr int ProgressShare = 100;

// Thrown out of the store's callbacks to abandon the write, and caught in StoreContactImport,
// where it becomes Result.Cancelled. A type of its own keeps a Cancel apart from real failures,
// which are passed on.
struct TImportCancelled
{
};

// A caption of another program's contact export, lower case without blanks, "_" or "-", and the
// field it names; 0: a column that program keeps for itself; NotesColumn: the notes.
constexpr int32_t NotesColumn = -1;
struct TContactCaption
{
  // Has to be written in the form CaptionKey produces, otherwise the entry can never match.
  const char* Caption;
  int32_t idField;
};
// Thunderbird's address book export, Google Contacts' (the current and the older captions) and
// the usual English names.
constexpr TContactCaption ContactCaptions[] = {
  {"firstname", 1}, {"givenname", 1}, {"lastname", 2}, {"familyname", 2}, {"surname", 2},
  {"middlename", 16}, {"additionalname", 16}, {"nickname", 19}, {"birthday", 15},
  {"primaryemail", 5}, {"secondaryemail", 25}, {"email", 5}, {"emailaddress", 5},
  {"email1value", 5}, {"email2value", 25}, {"email3value", 49},
  {"mobilenumber", 3}, {"mobilephone", 3}, {"homephone", 4}, {"workphone", 24}, {"businessphone", 24},
  {"faxnumber", 23}, {"pagernumber", 42}, {"phone", 4},
  {"phone1value", 3}, {"phone2value", 4}, {"phone3value", 24},
  {"homeaddress", 6}, {"homestreet", 6}, {"homecity", 7}, {"homestate", 8}, {"homezipcode", 9},
  {"homepostalcode", 9}, {"homecountry", 10},
  {"workaddress", 27}, {"businessstreet", 27}, {"workcity", 28}, {"workstate", 29}, {"workzipcode", 30},
  {"workpostalcode", 30}, {"workcountry", 31},
  {"address1street", 6}, {"address1city", 7}, {"address1region", 8}, {"address1postalcode", 9},
  {"address1country", 10},
  {"organization", 21}, {"organizationname", 21}, {"organization1name", 21}, {"company", 21},
  {"jobtitle", 22}, {"organizationtitle", 22}, {"organization1title", 22},
  {"department", 37}, {"organizationdepartment", 37}, {"organization1department", 37},
  {"webpage1", 26}, {"webpage2", 51}, {"website1value", 51},
  {"notes", NotesColumn}, {"note", NotesColumn},
  {"displayname", 0}, {"name", 0}, {"screenname", 0}, {"homeaddress2", 0}, {"workaddress2", 0},
  {"birthyear", 0}, {"birthmonth", 0}, {"birthday1", 0}, {"email1type", 0}, {"email1label", 0},
  {"email2type", 0}, {"email2label", 0}, {"email3type", 0}, {"email3label", 0}, {"phone1type", 0},
  {"phone1label", 0}, {"phone2type", 0}, {"phone2label", 0}, {"phone3type", 0}, {"phone3label", 0},
  {"address1type", 0}, {"address1label", 0}, {"address1formatted", 0}, {"website1type", 0},
  {"website1label", 0}, {"photo", 0}, {"groupmembership", 0}, {"labels", 0},
};

// Reduces a caption to the form the table is written in: "E-mail 1 - Value" becomes "email1value"
// and is found there as field 5. Other punctuation stays, so a caption holding it matches only an
// entry that holds it too.
QString CaptionKey(const QString& Caption)
{
  QString Key;
  for (QChar C : Caption.trimmed().toLower())
    if (!C.isSpace() && C != u'_' && C != u'-')
      Key += C;
  return Key;
}

// The definitions in use by their shown name, each name's first, and the ones the import adds.
class TContactFieldsByName
{
public:
  explicit TContactFieldsByName(TContactFieldList& Fields) : FFields(Fields)
  {
    // Runs backwards because insert replaces an earlier entry. If definitions 2 and 7 show the
    // same name, 7 goes in first and 2 then overwrites it, so the first one wins.
    for (int I = Fields.Count() - 1; I >= 0; --I)
      if (Fields.Items(I)->GetEnabled())
        FKnown.insert(Fields.Items(I)->GetName(), Fields.Items(I)->GetidField());
  }
  // The id of the field shown under exactly Name, added when there is none; 0 when that needs
  // the right to edit definitions and the user lacks it.
  int32_t FieldNamed(const QString& Name)
  {
    if (const auto Known = FKnown.constFind(Name); Known != FKnown.constEnd())
      return *Known;
    const int Position = FFields.AddField(Name, ftText);
    const int32_t ID = Position < 0 ? 0 : FFields.Items(Position)->GetidField();
    // A refusal is remembered as 0 as well, so a second column with the same caption doesn't try
    // to add the field again.
    FKnown.insert(Name, ID);
    return ID;
  }

private:
  // Held by reference, so the list of definitions must outlive this object.
  TContactFieldList& FFields;
  QHash<QString, int32_t> FKnown;
};
}

void MatchContactCaptions(TCSVTable& Table, const std::function<QString(int32_t)>& FieldName)
{
  for (int Column = 0; Column < Table.ColumnCount(); ++Column)
  {
    const QString Key = CaptionKey(Table.Caption(Column));
    if (Key.isEmpty())
      continue;
    // The first matching entry decides. "Given Name" becomes "givenname" and so the name of field
    // 1, "Display Name" maps to 0 and loses its caption, and a caption found nowhere in the table
    // stays as it was.
    for (const TContactCaption& Known : ContactCaptions)
      if (Key == QLatin1String(Known.Caption))
      {
        const QString Name = Known.idField == NotesColumn ? GetLangStr(NotesText)
                             : Known.idField        ? FieldName(Known.idField)
                                                    : QString();
        // For a real field an empty name means there is nothing to rename to, and the caption is
        // kept. For an id of 0 the empty name is the wanted result, because an empty caption makes
        // the import skip the column.
        if (Known.idField <= 0 || !Name.isEmpty())
          Table.SetCaption(Column, Name);
        break;
      }
  }
}

TContactImportResult ImportContactsCSV(TDB& DB, const TCSVTable& Table, const TContactImportOptions& Options)
{
  TContactImportResult Result;
  TContactList Imported(DB);
  // Set before the first AddNew, since it is the list's default for contacts made later.
  if (Options.idAccount > 0)
    Imported.FDefaultidAccount = Options.idAccount;
  TContactFieldsByName ByName(Imported.GetFields());
  const QString Notes = GetLangStr(NotesText), Tags = GetLangStr(TagsText), Groups = GetLangStr(GroupsText);
  // One field id per column, found once before the records are read. It stays 0 for columns
  // without a caption, for notes, tags and groups, and for fields that could not be added.
  std::vector<int32_t> ColumnField(Table.ColumnCount(), 0);
  for (int Column = 0; Column < Table.ColumnCount(); ++Column)
  {
    const QString Caption = Table.Caption(Column);
    // The special captions are sorted out before FieldNamed, which would otherwise add an ordinary
    // field under their names.
    if (Caption.isEmpty() || Caption == Notes || Caption == Tags || Caption == Groups)
      continue;
    ColumnField[Column] = ByName.FieldNamed(Caption);
    if (ColumnField[Column] == 0 && !Result.DroppedFields.contains(Caption))
      Result.DroppedFields << Caption;
  }
  QHash<int64_t, QStringList> GroupsOf;
  for (int Record = 0; Record < Table.RecordCount(); ++Record)
  {
    // Made before any value is looked at, so a record with only empty values still gives a
    // contact.
    TContact* Contact = Imported.AddNew();
    for (int Column = 0; Column < Table.ColumnCount(); ++Column)
    {
      const QString Caption = Table.Caption(Column);
      const QString Value = Table.Value(Record, Column);
      if (Caption.isEmpty() || Value.isEmpty())
        continue;
      if (Caption == Notes)
        Contact->SetFieldByID(ContactField::Notes, QString(Value).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
      else if (Caption == Tags)
        Contact->SetTags(Value);
      else if (Caption == Groups)
      {
        // Names are trimmed and kept once per contact: "Friends, Work,,Friends" gives Friends and
        // Work. A second groups column adds to the same list.
        QStringList& Names = GroupsOf[Contact->GetidItem()];
        for (const QString& Name : Value.split(u','))
          if (!Name.trimmed().isEmpty() && !Names.contains(Name.trimmed()))
            Names << Name.trimmed();
      }
      else if (ColumnField[Column] != 0)
        Contact->SetFieldByID(ColumnField[Column], Value);
    }
  }
  StoreContactImport(DB, Imported, GroupsOf, Options, Result);
  return Result;
}

void StoreContactImport(TDB& DB, TContactList& Imported, const QHash<int64_t, QStringList>& GroupsOf,
                        const TContactImportOptions& Options, TContactImportResult& Result,
                        IImportProgress* Progress)
{
  // The people the vault holds already.
  TContactList Stored(DB);
  std::vector<int> Drop;                   // imported contacts left out
  std::vector<int> Merged;                 // stored contacts that took values
  QHash<int64_t, int64_t> MemberOf;        // an imported contact's id: the id its groups take
  // At first each imported contact takes its own groups. The duplicate choice below removes
  // entries or points them at a stored contact.
  for (int I = 0; I < Imported.Count(); ++I)
    MemberOf.insert(Imported.Items(I)->GetidItem(), Imported.Items(I)->GetidItem());
  if (Imported.Count() > 0)
  {
    Stored.LoadAll();
    const TContactPairs Pairs = FindContactDuplicates(Imported, Stored);
    // Stays All when there are no pairs or no question to ask, so nothing is dropped then.
    TDuplicateChoice Choice = TDuplicateChoice::All;
    if (Pairs.Count() > 0 && Options.AskDuplicates && !Options.AskDuplicates(Pairs.Count(), Choice))
    {
      Result = TContactImportResult();
      Result.Cancelled = true;
      return;
    }
    if (Choice != TDuplicateChoice::All)
    {
      // An equal contact is left out under both Skip and Merge, and with its entry in MemberOf
      // gone its group names are ignored.
      for (const auto& [I, S] : Pairs.Equal)
      {
        Drop.push_back(I);
        MemberOf.remove(Imported.Items(I)->GetidItem());
      }
      for (const auto& [I, S] : Pairs.Similar)
      {
        Drop.push_back(I);
        MemberOf.remove(Imported.Items(I)->GetidItem());
        // A similar contact counts as merged only if a value was really copied. Its groups then go
        // to the stored contact; otherwise it is just left out.
        if (Choice == TDuplicateChoice::Merge && MergeContacts(*Imported.Items(I), *Stored.Items(S)))
        {
          Merged.push_back(S);
          MemberOf.insert(Imported.Items(I)->GetidItem(), Stored.Items(S)->GetidItem());
        }
      }
    }
  }
  // Drop holds the equal ones first and then the similar ones, so it must be sorted before
  // removing from the back. With 1 and 4 to drop, removing 1 first would move 4 to position 3.
  std::sort(Drop.begin(), Drop.end());
  for (auto It = Drop.rbegin(); It != Drop.rend(); ++It)
    Imported.DropFromList(*It);
  // Merged contacts are in Drop too but are not lost: 5 dropped with 2 merged leaves 3.
  Result.Left = static_cast<int>(Drop.size() - Merged.size());

  QStringList IDs;
  for (int I = 0; I < Imported.Count(); ++I)
    IDs << QString::number(Imported.Items(I)->GetidItem());
  for (const int S : Merged)
    IDs << QString::number(Stored.Items(S)->GetidItem());
  const int Total = static_cast<int>(IDs.size());
  // The groups this import makes, each name once, with the members that are kept.
  TContactList NewGroups(DB, 0, false, true);
  if (Options.idAccount > 0)
    NewGroups.FDefaultidAccount = Options.idAccount;
  QHash<QString, TContactGroup*> GroupNamed;
  for (auto It = GroupsOf.constBegin(); It != GroupsOf.constEnd(); ++It)
  {
    // Gives 0 for a contact whose entry was removed. A group is therefore made only when at least
    // one member is kept.
    const int64_t Member = MemberOf.value(It.key());
    if (Member == 0)
      continue;
    for (const QString& Name : It.value())
    {
      // A reference into the hash: a name seen for the first time yields null, and the assignment
      // below stores the new group for the contacts that follow.
      TContactGroup*& Group = GroupNamed[Name];
      if (!Group)
      {
        Group = static_cast<TContactGroup*>(NewGroups.AddNew());
        Group->SetFieldByID(ContactField::GroupName, Name);
      }
      Group->AddContact(QString::number(Member));
    }
  }

  if (!Progress)
  {
    ShowStatus(QString(), 1, true);
    StatusText(GetLangStr(ImportingText));
  }
  const auto EndStatus = [Progress] {
    if (!Progress)
      HideStatus();
  };
  try
  {
    Imported.Store(
      false,
      [&](int Index) {
        // After the commit: the bar stays full while the store ends.
        if (Index < 0)
        {
          if (Progress)
            Progress->AfterCommit();
          else
            StatusProgress(Total, Total);
          return;
        }
        if (Progress)
          Progress->Stored(Index + 1, Total);
        // Cancel is looked at after contacts 100, 200 and so on. A smaller import hears it only at
        // the last chance, after the dependent writes.
        if ((Index + 1) % ProgressShare != 0)
          return;
        if (!Progress)
          StatusProgress(Index + 1, Total);
        if (Progress ? Progress->Cancelled() : StatusCancelled())
          throw TImportCancelled();
      },
      [&] {
        // Written in this callback and not after Store, so that a Cancel or a failure undoes these
        // changes along with the new contacts.
        for (const int S : Merged)
          Stored.Items(S)->Store(true);
        for (int G = 0; G < NewGroups.Count(); ++G)
          NewGroups.Items(G)->Store(true);
        if (Options.idGroup > 0 && Total > 0)
        {
          TContactList Target(DB, 0, false, true);
          Target.Load(QString::number(Options.idGroup));
          if (Target.Count() > 0)
          {
            auto* Group = static_cast<TContactGroup*>(Target.Items(0));
            // IDs also holds the merged stored contacts, so they join the target group like the
            // new ones.
            Group->AddContacts(IDs.join(u','));
            Group->StoreContacts(true);
          }
        }
        // The last moment Cancel can undo the store.
        if (Progress)
        {
          if (Progress->LastChance(Total))
            throw TImportCancelled();
          return;
        }
        StatusProgress(Total, Total);
        if (StatusCancelled())
          throw TImportCancelled();
      });
  }
  catch (const TImportCancelled&)
  {
    EndStatus();
    // Clears what was counted so far, such as Left and DroppedFields, because nothing was stored.
    Result = TContactImportResult();
    Result.Cancelled = true;
    return;
  }
  catch (...)
  {
    EndStatus();
    throw;
  }
  EndStatus();
  // Set only once the store has ended without an exception.
  Result.Stored = Total;
}
