/*
 * Keeps the values of a password entry in two parallel lists, plain texts and formatted texts, and
 * moves them between database rows, the stream form and other entries. Values read from a row may
 * have only their formatted text at first; the readers here make the plain text when it is asked
 * for, or take it from the list's workers. The setters make all waiting plain texts before they
 * change a value. Field positions come from the list's definitions, so an entry depends on its
 * list for names, masks and group texts.
 */
#include "model/types/PassEntry.h"

#include <QIODevice>
#include <algorithm>
#include <set>

#include "foundation/db/BulkWrite.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/HTMLText.h"
#include "foundation/text/StringUtils.h"
#include "foundation/text/URLScan.h"
#include "foundation/text/TagText.h"
#include "model/items/PackedFields.h"
#include "model/items/StreamString.h"
#include "model/items/StreamValue.h"
#include "model/types/PassEntryList.h"

namespace
{
// "The field %s holds more than 65,535 bytes …"
constexpr int FieldTooLongText = /*lang*/ 3450;
// Counted in UTF-8 bytes: a stored value of 65,535 bytes passes, one of 65,536 is refused.
constexpr qsizetype MaxFieldBytes = 0xFFFF;
// FieldsData holds the first bytes of the packed values, FieldsData2 the rest.
constexpr qsizetype FieldsDataBytes = 2000;
// The formatted form of a masked value.
QString HTMLOfMasked(const QString& Plain)
{
  return TextToHTML(Plain);
}
}

// The base part is constructed first, so FCreated already has its value when FLastUsed copies it.
TPassEntry::TPassEntry(TPassEntryList* List) : TTypedFieldValuesItem(List, itPassEntry), FLastUsed(FCreated) {}

TPassEntry::TPassEntry(TPassEntryList* List, TFromRow Row) : TTypedFieldValuesItem(List, Row) {}

TPassEntryList* TPassEntry::GetPassList() const
{
  // Both constructors take a TPassEntryList, so the cast holds wherever FList is set.
  return static_cast<TPassEntryList*>(FList);
}

TBaseFieldList& TPassEntry::BaseFields() const
{
  return GetPassList()->GetFields();
}

// ---------------------------------------------------------------------------------------------
// Values

void TPassEntry::MakePlainTexts() const
{
  // A cache of the stored values: the entry is the same entry with it made or not.
  for (int I = 0; I < FFields.size(); ++I)
    MakePlainText(I);
  // Cleared only after the loop: PlainTextWaits tests this flag, so clearing it earlier would turn
  // each MakePlainText into a no-op and leave the plain texts empty.
  FPlainPending = false;
}

// There is no flag per value: waiting is inferred from an empty plain text beside a formatted one.
// A formatted value whose plain text comes out empty therefore counts as waiting until
// FPlainPending is cleared, and is simply made again. Indexes out of range, -1 included, give
// false.
bool TPassEntry::PlainTextWaits(int Index) const
{
  return FPlainPending && Index >= 0 && Index < FFields.size() && Index < FFieldsHTML.size() &&
         FFields.at(Index).isEmpty() && !FFieldsHTML.at(Index).isEmpty();
}

const QString* TPassEntry::PlainTextMadeAhead(int Index) const
{
  // Index must be within FFieldsHTML, which callers ensure by asking PlainTextWaits first. Without
  // a job number, a list or a set of jobs the answer is null.
  const TPlainTextsAhead* Ahead = FPlainJob >= 0 && FList ? GetPassList()->PlainTextsAhead() : nullptr;
  return Ahead ? Ahead->Made(Ahead->JobOf(FPlainJob, this, Index, FFieldsHTML.at(Index))) : nullptr;
}

void TPassEntry::MakePlainText(int Index) const
{
  if (!PlainTextWaits(Index))
    return;
  // A text the workers have not delivered is made here on the spot.
  const QString* Made = PlainTextMadeAhead(Index);
  const_cast<QStringList&>(FFields)[Index] = Made ? *Made : PlainOfStoredHTML(FFieldsHTML.at(Index));
}

QString TPassEntry::FieldTextOrFormatted(int32_t idField, bool& Formatted)
{
  // Pseudo-fields get position -1, which never waits, so they go straight to GetFieldByID.
  const int Index = IsPassPseudoField(idField) ? -1 : BaseFields().IndexOfField(idField);
  Formatted = PlainTextWaits(Index) && !PlainTextMadeAhead(Index);
  return Formatted ? FFieldsHTML.at(Index) : GetFieldByID(idField);
}

bool TPassEntry::PlainTextsWaiting() const
{
  const TPlainTextsAhead* Ahead = FPlainPending && FPlainJob >= 0 && FList ? GetPassList()->PlainTextsAhead() : nullptr;
  if (!Ahead)
    return false;
  // The test for a waiting value is written out here so that asking makes no plain text. A value
  // without a job of its own (JobOf below 0) does not count, as no worker will deliver it.
  for (int Index = 0; Index < FFields.size() && Index < FFieldsHTML.size(); ++Index)
    if (FFields.at(Index).isEmpty() && !FFieldsHTML.at(Index).isEmpty())
      if (const int Job = Ahead->JobOf(FPlainJob, this, Index, FFieldsHTML.at(Index)); Job >= 0 && !Ahead->Made(Job))
        return true;
  return false;
}

QString TPassEntry::GetField(int Index) const
{
  // Must come before the read: FFields may still be empty at this position although the entry has
  // a value.
  MakePlainText(Index);
  return Index >= 0 && Index < FFields.size() ? FFields[Index] : QString();
}

// The entry reads its pseudo-fields by their offsets from the first (TFieldValuesItem).
static_assert(PassPseudoField::AttachmentNames - PassPseudoField::GroupNames == PseudoFieldOffset::AttachmentNames);
static_assert(PassPseudoField::Created - PassPseudoField::GroupNames == PseudoFieldOffset::Created);
static_assert(PassPseudoField::LastChanged - PassPseudoField::GroupNames == PseudoFieldOffset::LastChanged);
static_assert(PassPseudoField::Tags - PassPseudoField::GroupNames == PseudoFieldOffset::Tags);

const QString* TPassEntry::HeldFieldText(int32_t idField) const
{
  if (IsPassPseudoField(idField))
    return nullptr;
  const int Index = BaseFields().IndexOfField(idField);
  MakePlainText(Index);
  // The pointer leads into FFields, so it holds only until the values are next changed or loaded.
  return Index >= 0 && Index < FFields.size() ? &FFields[Index] : nullptr;
}

const QString* TPassEntry::HeldSourceText(int32_t idField) const
{
  // The offset is the id less 890: tags are 895 - 890 = 5, while the title gives 801 - 890 = -89
  // and falls to the default. The other pseudo-fields land there too and get null from
  // HeldFieldText.
  switch (idField - PseudoFieldBase())
  {
  case PseudoFieldOffset::GroupNames: return FList && GetPassList()->GroupNamesLoaded() ? &FGroupNames : nullptr;
  case PseudoFieldOffset::Tags: return &FTags;
  default: return HeldFieldText(idField);
  }
}

QString TPassEntry::GetFieldHTML(int Index)
{
  if (Index < 0 || Index >= FFieldsHTML.size())
    return QString();
  // The plain texts are those of the values as stored, before their links become URLs.
  MakePlainTexts();
  // Resolves the links of all values at once, which StoreToStream relies on when it asks for
  // position 0 alone.
  LoadValueLinks(false);
  return FFieldsHTML[Index];
}

void TPassEntry::SetField(int Index, const QString& Value)
{
  if (GetNetworkReadOnly() || Index < 0)
    return;
  // Since waiting is inferred from an empty plain text, none may be left waiting when a value
  // changes; otherwise a text set later could be confused with one not made yet.
  MakePlainTexts();
  Reach(Index);
  if (Index >= FFields.size())
    throw Exception(QStringLiteral("Field position %1 is not in use.").arg(Index));
  // Each UTF-16 unit takes at least one UTF-8 byte: a value of more units than the record
  // holds bytes is refused before its formatted form is made, which for megabytes takes
  // minutes and gigabytes.
  if (Value.size() > MaxFieldBytes)
    throw EFieldTooLong(
      FormatText(GetLangStr(FieldTooLongText), {FieldAt(Index) ? FieldAt(Index)->GetName() : QString()}));
  // When PutValue reports no change, the entry is not stamped and the subject stays as it is.
  if (!PutValue(Index, Value))
    return;
  Changed();
  DropHidden(Index);
  if (FieldAt(Index) && FieldAt(Index)->GetidField() == PassField::Title)
    FSubject = Value;
}

void TPassEntry::SetFieldHTML(int Index, const QString& Value)
{
  if (GetNetworkReadOnly() || Index < 0)
    return;
  MakePlainTexts();
  Reach(Index);
  if (Index >= FFieldsHTML.size())
    throw Exception(QStringLiteral("Field position %1 is not in use.").arg(Index));
  if (!PutValueHTML(Index, Value))
    return;
  Changed();
  DropHidden(Index);
  // The subject is plain text, so it takes the derived value and not the formatted one passed in.
  if (FieldAt(Index) && FieldAt(Index)->GetidField() == PassField::Title)
    FSubject = FFields[Index];
  FFieldsHTMLLinksLoaded = true;
}

void TPassEntry::SetIconIndex(int32_t Value)
{
  if (Value == FIconIndex)
    return;
  // Raised before the assignment, so that whoever handles it still sees the old icon.
  DoBeforeChange();
  FIconIndex = Value;
  Changed();
}

void TPassEntry::SetLastUsed(TDateTime Value)
{
  if (Value == FLastUsed)
    return;
  FLastUsed = Value;
  // Set directly instead of through Changed, so the row counts as modified while its change date
  // stays.
  FModified = true;
}

// ---------------------------------------------------------------------------------------------
// Groups and texts

QString TPassEntry::GetGroupNames()
{
  // The first entry asked makes the list read the names of all its entries; the others then find
  // theirs ready.
  if (!GetPassList()->GroupNamesLoaded())
    GetPassList()->LoadGroupNames();
  return FGroupNames;
}

QString TPassEntry::GetGroupPaths()
{
  if (!GetPassList()->GroupNamesLoaded())
    GetPassList()->LoadGroupNames();
  return FGroupPaths;
}

void TPassEntry::UpdateGroupNames()
{
  // The condition on G.Status also drops rows for which the left join found no group, so a
  // membership in a group the view does not show adds no name.
  ReadGroupNames(
    QStringLiteral("select Subject from Assignees A left join PassGroupEditView G on idTask=G.idPassGroup "
                   "where A.idContact=:P0 and G.Status=0 and idTask in(select idPassGroup from PassGroupEditView)"));
}

QString TPassEntry::GetFullText()
{
  const TPassEntryFieldList& Fields = GetFieldDefs();
  QString Text;
  for (int I = 0; I < Fields.EnabledCount(); ++I)
  {
    const QString Value = GetField(I);
    if (!Value.isEmpty())
      Text += Fields.Items(I)->GetName() + QLatin1String(": ") + Value + QLatin1String("\r\n");
  }
  // Trimming removes the separating empty line when there are no tags: a field User with the value
  // ann and no tags gives just "User: ann".
  return (Text + QLatin1String("\r\n") + GetTags()).trimmed();
}

void TPassEntry::BlankSecrets()
{
  const TPassEntryFieldList& Fields = GetFieldDefs();
  // The password stays a secret also where the user has unmasked its field.
  for (int I = 0; I < Fields.EnabledCount(); ++I)
    if ((Fields.Items(I)->GetMasked() || Fields.Items(I)->GetidField() == PassField::Password) && I < FFields.size())
    {
      // Both forms must go. With the formatted text left in place, PlainTextWaits could take the
      // emptied plain text for one not made yet, and the next read would bring the secret back.
      FFields[I].clear();
      if (I < FFieldsHTML.size())
        FFieldsHTML[I].clear();
    }
}

bool TPassEntry::IsEmpty()
{
  // Attachment names are asked for only when no field has a value.
  return ValuesEmpty() && GetAttachmentNames().isEmpty();
}

void TPassEntry::Assign(const TZELKItem& Item, bool FullCopy)
{
  const auto* Source = dynamic_cast<const TPassEntry*>(&Item);
  // Assigning an entry to itself must leave here, because the code below empties this entry's
  // values before it reads the source's.
  if (!Source || Source == this || (GetNetworkReadOnly() && !FullCopy))
  {
    TZELKItem::Assign(Item, FullCopy);
    return;
  }
  // The source's getters are not const: they fill in its plain texts and resolve its links, which
  // leaves its values the same.
  TPassEntry& From = const_cast<TPassEntry&>(*Source);
  FFields.clear();
  FPlainPending = false;
  // The job number belongs to the values just dropped and must not be used for the new ones.
  FPlainJob = -1;
  FFieldsHTML.clear();
  TPassEntryFieldList& Mine = GetFieldDefs();
  const TPassEntryFieldList& Theirs = From.GetFieldDefs();
  for (int I = 0; I < Theirs.EnabledCount(); ++I)
  {
    const TPassEntryField* Field = Theirs.Items(I);
    // Taken with URLs in place of link ids, the form SetFieldByIDHTML is given below.
    const QString Value = From.GetFieldHTML(I);
    int32_t idField = Field->GetidField();
    if (!Mine.FindField(idField))
    {
      // A field without a value is not worth a new definition in this list.
      if (Value.isEmpty())
        continue;
      const int Position = Mine.AddField(*Field);
      if (Position < 0)
        continue;
      // The id is read back from the added definition instead of being assumed equal to the
      // source's.
      idField = Mine.Items(Position)->GetidField();
    }
    SetFieldByIDHTML(idField, Value);
  }
  FGroupNames = From.FGroupNames;
  FGroupPaths = From.FGroupPaths;
  SetIconIndex(From.FIconIndex);
  TZELKItem::Assign(Item, FullCopy);
  // The same entry (undo, a full copy) keeps the stored values of the fields not in use.
  if (FullCopy)
    FHiddenFields = From.FHiddenFields;
}

// ---------------------------------------------------------------------------------------------
// Rows

void TPassEntry::ReadValue(int Index, const QByteArray& Stored)
{
  const QString Value = QString::fromUtf8(Stored);
  // The mask decides which form was stored; the other is derived. A masked "<b>" is kept as these
  // three characters and only its formatted form is converted.
  if (FieldAt(Index)->GetMasked())
  {
    FFields[Index] = Value;
    FFieldsHTML[Index] = HTMLOfMasked(Value);
  }
  else
  {
    FFieldsHTML[Index] = Value;
    // Text without "<" or "&" reads the same in both forms, so "Tom" is complete at once, while "A
    // &amp; B" has to wait for its plain text.
    if (Value.contains(u'<') || Value.contains(u'&'))
      FPlainPending = true;
    else
      FFields[Index] = Value;
  }
}

void TPassEntry::LoadFromSQL(TFbSQL& Row)
{
  // Reset before the columns are read: ReadValue sets the flag again for values that wait, and
  // clearing it afterwards would lose them.
  FPlainPending = false;
  FPlainJob = -1;
  ReadCommonColumns(Row);
  FIconIndex = Row.Fields(10).AsInteger();
  FLastUsed = AsDateTime(Row.Fields(11));
  FModified = false;
  FUserDataModified = false;
  FAttNamesLoaded = false;
  FIsStored = true;
  FSubjectOrig = FSubject;
}

QByteArray TPassEntry::StoredValue(int Index)
{
  if (GetFieldHTML(Index).isEmpty())
    return {};
  const TPassEntryField* Field = FieldAt(Index);
  // The size is checked on the bytes that are really stored, after URLs became link ids. A masked
  // value of 40,000 "é" passes SetField with 40,000 units but takes 80,000 bytes, and is refused
  // here.
  const QByteArray Value = (Field->GetMasked() ? GetField(Index) : StoreURLToLinks(GetFieldHTML(Index))).toUtf8();
  if (Value.size() > MaxFieldBytes)
    throw EFieldTooLong(FormatText(GetLangStr(FieldTooLongText), {Field->GetName()}));
  return Value;
}

void TPassEntry::StoreToSQL(TFbSQL& Statement)
{
  // Fills P0 to P7; the three parameters below follow in the order both of the list's statements
  // share, so one method serves insert and update. With 5,000 packed bytes, 2,000 go to FieldsData
  // and 3,000 to FieldsData2.
  BindCommonParams(Statement, FieldsDataBytes);
  Statement.Params(8).SetAsInteger(FIconIndex);
  SetAsDateTime(Statement.Params(9), FLastUsed);
  Statement.Params(10).SetAsInt64(FidItem);
  Statement.ExecQuery();
  // Reached only when the statement succeeded; after an exception the entry still counts as
  // modified.
  FModified = false;
}

void TPassEntry::Store(bool InTransaction)
{
  StoreItem(InTransaction, [this](bool New) {
    TZELKItemList* List = GetList();
    if (!New)
    {
      StoreToSQL(GetDB().PrepareWriteSQL(1, List->FStoreUpdSQL));
      return;
    }
    // A large import may have set the insert trigger aside: the row names its creator itself.
    const TBulkWrite* Bulk = GetDB().BulkWrite();
    StoreToSQL(GetDB().PrepareWriteSQL(
      1, Bulk ? Bulk->InsertNamingCreator(QStringLiteral("PASSENTRIES"), List->FStoreNewSQL) : List->FStoreNewSQL));
  });
}

// ---------------------------------------------------------------------------------------------
// Stream form

QString PassFieldsToDelimitedText(const QStringList& Values)
{
  // Joined plainly, one empty value would give an empty text, which reads back as no value at all.
  if (Values.size() == 1 && Values[0].isEmpty())
    return QStringLiteral("\"\"");
  QStringList Written;
  Written.reserve(Values.size());
  for (const QString& Value : Values)
  {
    // For example, a|b"c is written as "a|b""c".
    if (Value.contains(u'|') || Value.contains(u'"'))
      Written << u'"' + QString(Value).replace(u'"', QLatin1String("\"\"")) + u'"';
    else
      Written << Value;
  }
  return Written.join(u'|');
}

// The reverse of PassFieldsToDelimitedText. An empty text gives no values, and a||  gives three: a
// and two empty ones, the last from the delimiter at the end. A quoted value without a closing
// quote runs to the end of the text.
QStringList DelimitedTextToPassFields(const QString& Text)
{
  QStringList Values;
  qsizetype P = 0;
  const qsizetype End = Text.size();
  while (P < End)
  {
    QString Value;
    if (Text[P] == u'"')
    {
      // A quoted value: up to the lone closing quote, "" inside for one quote.
      ++P;
      while (P < End)
      {
        if (Text[P] == u'"')
        {
          if (P + 1 < End && Text[P + 1] == u'"')
          {
            Value += u'"';
            P += 2;
            continue;
          }
          ++P;
          break;
        }
        Value += Text[P++];
      }
    }
    else
    {
      const qsizetype Start = P;
      while (P < End && Text[P] != u'|')
        ++P;
      Value = Text.mid(Start, P - Start);
    }
    Values << Value;
    if (P < End && Text[P] == u'|')
    {
      ++P;
      // A delimiter at the very end closes one more, empty value.
      if (P == End)
        Values << QString();
    }
  }
  return Values;
}

void TPassEntry::StoreToStream(QIODevice& Stream)
{
  TZELKItem::StoreToStream(Stream);
  // The loop below reads FFields itself, where a waiting value would be written as an empty line.
  MakePlainTexts();
  QString Plain;
  for (const QString& Value : FFields)
    Plain += Value + QLatin1String("\r\n");
  StoreStrToStream(Stream, Plain);
  // Resolve link ids first: the stream carries URLs.
  GetFieldHTML(0);
  StoreStrToStream(Stream, PassFieldsToDelimitedText(FFieldsHTML));
  StoreValueToStream<int32_t>(Stream, FIconIndex);
}

void TPassEntry::LoadFromStream(QIODevice& Stream)
{
  // Everything is read before the entry takes any of it, so an exception during these reads leaves
  // its values untouched.
  TStreamRows Rows = ReadStreamRows(Stream);
  const QString Plain = LoadStrFromStream(Stream);
  const QString HTML = LoadStrFromStream(Stream);
  const int32_t Icon = LoadValueFromStream<int32_t>(Stream);
  TakeStreamRows(Rows);
  FFieldsHTML = DelimitedTextToPassFields(HTML);
  FFields = TextToLines(Plain);
  FPlainPending = false;
  FPlainJob = -1;
  // A value with line breaks (notes) spreads over several lines of the plain text; the plain
  // values are then made again from the formatted ones.
  if (FFields.size() != FFieldsHTML.size())
  {
    // For example, a title and a note of two lines make three plain lines against two formatted
    // values.
    FFields.clear();
    for (const QString& Value : FFieldsHTML)
      FFields << TagTextToText(Value);
  }
  // The stream carries URLs, so there are no link ids left to resolve.
  FFieldsHTMLLinksLoaded = true;
  FIconIndex = Icon;
}

// Works on plain texts through GetField, which makes those still waiting. Masked values are tested
// like the others.
QString TPassEntry::EmailValues() const
{
  QStringList emails;
  for (int i = 0; i < FieldCount(); ++i)
    if (const QString value = GetField(i).trimmed(); IsEmail(value))
      emails << value;
  return emails.join(u',');
}
