#include "model/types/PassEntry.h"

#include <QIODevice>
#include <algorithm>
#include <set>

#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/HTMLText.h"
#include "foundation/text/StringUtils.h"
#include "foundation/text/TagText.h"
#include "model/items/PackedFields.h"
#include "model/items/StreamString.h"
#include "model/items/StreamValue.h"
#include "model/types/PassEntryList.h"

namespace
{
// "The field %s holds more than 65,535 bytes …"
constexpr int FieldTooLongText = /*lang*/ 3450;
constexpr qsizetype MaxFieldBytes = 0xFFFF;
// FieldsData holds the first bytes of the packed values, FieldsData2 the rest.
constexpr qsizetype FieldsDataBytes = 2000;
// The byte size of the Subject column.
constexpr qsizetype SubjectBytes = 200;

// The plain text of a stored formatted value; texts without markup are their own plain text.
QString PlainOf(const QString& HTML)
{
  if (!HTML.contains(u'<') && !HTML.contains(u'&'))
    return HTML;
  return TagTextToText(HTML);
}

// The formatted form of a masked value.
QString HTMLOfMasked(const QString& Plain)
{
  return TextToHTML(Plain);
}
}

TPassEntry::TPassEntry(TPassEntryList* List) : TZELKItem(List, itPassEntry), FLastUsed(FCreated) {}

TPassEntry::TPassEntry(TPassEntryList* List, TFromRow Row) : TZELKItem(List, Row) {}

TPassEntryList* TPassEntry::GetPassList() const
{
  return static_cast<TPassEntryList*>(FList);
}

TPassEntryFieldList& TPassEntry::GetFieldDefs() const
{
  return GetPassList()->GetFields();
}

TPassEntryField* TPassEntry::FieldAt(int Index) const
{
  const TPassEntryFieldList& Fields = GetFieldDefs();
  return Index >= 0 && Index < Fields.Count() ? Fields.Items(Index) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Values

QString TPassEntry::GetField(int Index) const
{
  return Index >= 0 && Index < FFields.size() ? FFields[Index] : QString();
}

QString TPassEntry::GetFieldHTML(int Index)
{
  if (Index < 0 || Index >= FFieldsHTML.size())
    return QString();
  if (!FFieldsHTMLLinksLoaded)
  {
    FFieldsHTMLLinksLoaded = true;
    for (QString& Value : FFieldsHTML)
      Value = LoadLinksToURL(Value);
  }
  return FFieldsHTML[Index];
}

QString TPassEntry::GetFieldByID(int32_t idField)
{
  switch (idField)
  {
  case PassPseudoField::GroupNames: return GetGroupNames();
  case PassPseudoField::AttachmentNames: return GetAttachmentNames();
  case PassPseudoField::Created: return DateTimeText(FCreated);
  case PassPseudoField::LastChanged: return DateTimeText(FLastChanged);
  case PassPseudoField::Tags: return GetTags();
  default: return GetField(GetFieldDefs().IndexOfField(idField));
  }
}

QString TPassEntry::GetFieldByIDHTML(int32_t idField)
{
  if (idField == PassPseudoField::Tags)
    return GetTagsHTML();
  if (idField < PassPseudoField::GroupNames || idField > PassPseudoField::Tags)
    return GetFieldHTML(GetFieldDefs().IndexOfField(idField));
  return GetFieldByID(idField);
}

void TPassEntry::Reach(int Index)
{
  const int Last = std::min(Index, GetFieldDefs().EnabledCount() - 1);
  while (FFields.size() <= Last)
    FFields << QString();
  while (FFieldsHTML.size() <= Last)
    FFieldsHTML << QString();
}

void TPassEntry::SetField(int Index, const QString& Value)
{
  if (GetNetworkReadOnly() || Index < 0)
    return;
  Reach(Index);
  if (Index >= FFields.size())
    throw Exception(QStringLiteral("Field position %1 is not in use.").arg(Index));
  if (FFields.at(Index) == Value)
    return;
  DoBeforeChange();
  FFields[Index] = Value;
  FFieldsHTML[Index] = TextToHTML(Value);
  Changed();
  DropHidden(Index);
  if (FieldAt(Index) && FieldAt(Index)->GetidField() == PassField::Title)
    FSubject = Value;
}

void TPassEntry::SetFieldHTML(int Index, const QString& Value)
{
  if (GetNetworkReadOnly() || Index < 0)
    return;
  Reach(Index);
  if (Index >= FFieldsHTML.size())
    throw Exception(QStringLiteral("Field position %1 is not in use.").arg(Index));
  // The stored form is compared once links are URLs again, as the caller's value holds them.
  if (GetFieldHTML(Index) == Value)
    return;
  DoBeforeChange();
  FFieldsHTML[Index] = Value;
  FFields[Index] = TagTextToText(Value);
  Changed();
  DropHidden(Index);
  if (FieldAt(Index) && FieldAt(Index)->GetidField() == PassField::Title)
    FSubject = FFields[Index];
  FFieldsHTMLLinksLoaded = true;
}

void TPassEntry::DropHidden(int Index)
{
  if (FHiddenFields.isEmpty() || !FieldAt(Index))
    return;
  // The value set now is the field's value: one it had while out of use is not written back.
  const int32_t idField = FieldAt(Index)->GetidField();
  std::vector<TPackedField> Kept = UnpackFields(FHiddenFields);
  std::erase_if(Kept, [idField](const TPackedField& Record) { return Record.idField == idField; });
  FHiddenFields = PackFields(Kept);
}

int TPassEntry::PositionForSet(int32_t idField, bool EmptyValue)
{
  TPassEntryFieldList& Fields = GetFieldDefs();
  const int Index = Fields.IndexOfField(idField);
  if (Index < 0)
    return -1;
  if (Index < Fields.EnabledCount())
    return Index;
  if (EmptyValue)
    return -1;
  // Put in use at the end of those in use: the positions of the other values stay.
  return Fields.AddField(QString(), idField);
}

void TPassEntry::SetFieldByID(int32_t idField, const QString& Value)
{
  if (GetNetworkReadOnly())
    return;
  const int Index = PositionForSet(idField, Value.isEmpty());
  if (Index >= 0)
    SetField(Index, Value);
}

void TPassEntry::SetFieldByIDHTML(int32_t idField, const QString& Value)
{
  if (GetNetworkReadOnly())
    return;
  const int Index = PositionForSet(idField, Value.isEmpty());
  if (Index >= 0)
    SetFieldHTML(Index, Value);
}

void TPassEntry::SetIconIndex(int32_t Value)
{
  if (Value == FIconIndex)
    return;
  DoBeforeChange();
  FIconIndex = Value;
  Changed();
}

void TPassEntry::SetLastUsed(TDateTime Value)
{
  if (Value == FLastUsed)
    return;
  FLastUsed = Value;
  FModified = true;
}

// ---------------------------------------------------------------------------------------------
// Groups and texts

QString TPassEntry::GetGroupNames()
{
  if (!GetPassList()->GroupNamesLoaded())
    GetPassList()->LoadGroupNames();
  return FGroupNames;
}

void TPassEntry::UpdateGroupNames()
{
  TSQL& SQL = GetDB().PrepareReadSQL(
    QStringLiteral("select Subject from Assignees A left join PassGroupEditView G on idTask=G.idPassGroup "
                   "where A.idContact=:P0 and G.Status=0 and idTask in(select idPassGroup from PassGroupEditView)"));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(FidItem);
  SQL.ExecQuery();
  QStringList Names;
  for (; !SQL.Eof(); SQL.Next())
    Names << SQL.Fields(0).AsUTF8String();
  FGroupNames = Names.join(QLatin1String(", "));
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
  return (Text + QLatin1String("\r\n") + GetTags()).trimmed();
}

void TPassEntry::BlankSecrets()
{
  const TPassEntryFieldList& Fields = GetFieldDefs();
  // The password stays a secret also where the user has unmasked its field.
  for (int I = 0; I < Fields.EnabledCount(); ++I)
    if ((Fields.Items(I)->GetMasked() || Fields.Items(I)->GetidField() == PassField::Password) && I < FFields.size())
    {
      FFields[I].clear();
      if (I < FFieldsHTML.size())
        FFieldsHTML[I].clear();
    }
}

bool TPassEntry::IsEmpty()
{
  for (int I = 0; I < GetFieldDefs().EnabledCount(); ++I)
    if (!GetField(I).isEmpty())
      return false;
  return GetAttachmentNames().isEmpty();
}

bool TPassEntry::IsEqual(TPassEntry& Entry)
{
  const TPassEntryFieldList& Fields = GetFieldDefs();
  for (int I = 0; I < Fields.EnabledCount(); ++I)
    if (GetField(I).trimmed() != Entry.GetFieldByID(Fields.Items(I)->GetidField()).trimmed())
      return false;
  return true;
}

void TPassEntry::Assign(const TZELKItem& Item, bool FullCopy)
{
  const auto* Source = dynamic_cast<const TPassEntry*>(&Item);
  if (!Source || Source == this || (GetNetworkReadOnly() && !FullCopy))
  {
    TZELKItem::Assign(Item, FullCopy);
    return;
  }
  TPassEntry& From = const_cast<TPassEntry&>(*Source);
  FFields.clear();
  FFieldsHTML.clear();
  TPassEntryFieldList& Mine = GetFieldDefs();
  const TPassEntryFieldList& Theirs = From.GetFieldDefs();
  for (int I = 0; I < Theirs.EnabledCount(); ++I)
  {
    const TPassEntryField* Field = Theirs.Items(I);
    const QString Value = From.GetFieldHTML(I);
    int32_t idField = Field->GetidField();
    if (!Mine.FindField(idField))
    {
      if (Value.isEmpty())
        continue;
      const int Position = Mine.AddField(*Field);
      if (Position < 0)
        continue;
      idField = Mine.Items(Position)->GetidField();
    }
    SetFieldByIDHTML(idField, Value);
  }
  FGroupNames = From.FGroupNames;
  SetIconIndex(From.FIconIndex);
  TZELKItem::Assign(Item, FullCopy);
  // The same entry (undo, a full copy) keeps the stored values of the fields not in use.
  if (FullCopy)
    FHiddenFields = From.FHiddenFields;
}

// ---------------------------------------------------------------------------------------------
// Rows

void TPassEntry::LoadFromSQL(TFbSQL& Row)
{
  SetidItem(Row.Fields(0).AsInt64());
  FCreated = AsDateTime(Row.Fields(1));
  FSubject = Row.Fields(3).AsUTF8String();
  const QByteArray Packed = Row.Fields(4).AsBytes() + Row.Fields(8).AsBytes();
  const TPassEntryFieldList& Fields = GetFieldDefs();
  FFields.clear();
  FFieldsHTML.clear();
  FHiddenFields.clear();
  std::vector<TPackedField> Hidden;
  for (TPackedField& Record : UnpackFields(Packed))
  {
    const int Index = Fields.IndexOfField(Record.idField, true);
    if (Index < 0)
    {
      Hidden.push_back(std::move(Record));
      continue;
    }
    Reach(Index);
    const QString Value = QString::fromUtf8(Record.Value);
    if (Fields.Items(Index)->GetMasked())
    {
      FFields[Index] = Value;
      FFieldsHTML[Index] = HTMLOfMasked(Value);
    }
    else
    {
      FFieldsHTML[Index] = Value;
      FFields[Index] = PlainOf(Value);
    }
  }
  if (!Hidden.empty())
    FHiddenFields = PackFields(Hidden);
  FLastChanged = AsDateTime(Row.Fields(2));
  FidEditor = Row.Fields(5).AsInteger();
  FReadAccess = Row.Fields(6).AsInt64();
  FWriteAccess = Row.Fields(7).AsInt64();
  FTags = Row.Fields(9).AsUTF8String();
  FIconIndex = Row.Fields(10).AsInteger();
  FLastUsed = AsDateTime(Row.Fields(11));
  FModified = false;
  FUserDataModified = false;
  FAttNamesLoaded = false;
  FFieldsHTMLLinksLoaded = false;
  FIsStored = true;
  FSubjectOrig = FSubject;
}

QByteArray TPassEntry::PackedFields()
{
  // The records of the fields in use, then those kept from fields not in use (unless a field
  // came back into use and holds its own value now).
  const TPassEntryFieldList& Fields = GetFieldDefs();
  std::vector<TPackedField> Records;
  std::set<int32_t> Written;
  for (int I = 0; I < Fields.EnabledCount(); ++I)
  {
    if (GetFieldHTML(I).isEmpty())
      continue;
    const TPassEntryField* Field = Fields.Items(I);
    const QByteArray Value = (Field->GetMasked() ? GetField(I) : StoreURLToLinks(GetFieldHTML(I))).toUtf8();
    if (Value.size() > MaxFieldBytes)
      throw EFieldTooLong(FormatText(GetLangStr(FieldTooLongText), {Field->GetName()}));
    Records.push_back({Field->GetidField(), Value});
    Written.insert(Field->GetidField());
  }
  for (TPackedField& Record : UnpackFields(FHiddenFields))
    if (!Written.contains(Record.idField))
      Records.push_back(std::move(Record));
  return PackFields(Records);
}

void TPassEntry::StoreToSQL(TFbSQL& Statement)
{
  // The text links are made again from the values, once their link ids are URLs again. A
  // list that held links stamps the entry as it empties.
  GetFieldHTML(0);
  if (HasLinks())
    GetLinks().Clear();
  const QByteArray Packed = PackedFields();
  SetAsDateTime(Statement.Params(0), FCreated);
  SetAsDateTime(Statement.Params(1), FLastChanged);
  Statement.Params(2).SetAsBytes(LeftUTF8(FSubject.toUtf8(), SubjectBytes));
  Statement.Params(3).SetAsBytes(Packed.left(FieldsDataBytes));
  Statement.Params(4).SetAsBytes(Packed.mid(FieldsDataBytes));
  Statement.Params(5).SetAsInt64(FReadAccess);
  Statement.Params(6).SetAsInt64(FWriteAccess);
  Statement.Params(7).SetAsUTF8String(FTags);
  Statement.Params(8).SetAsInteger(FIconIndex);
  SetAsDateTime(Statement.Params(9), FLastUsed);
  Statement.Params(10).SetAsInt64(FidItem);
  Statement.ExecQuery();
  FModified = false;
}

void TPassEntry::Store(bool InTransaction)
{
  StoreItem(InTransaction, [this](bool New) {
    TZELKItemList* List = GetList();
    StoreToSQL(GetDB().PrepareWriteSQL(1, New ? List->FStoreNewSQL : List->FStoreUpdSQL));
  });
}

// ---------------------------------------------------------------------------------------------
// Stream form

QString PassFieldsToDelimitedText(const QStringList& Values)
{
  if (Values.size() == 1 && Values[0].isEmpty())
    return QStringLiteral("\"\"");
  QStringList Written;
  Written.reserve(Values.size());
  for (const QString& Value : Values)
  {
    if (Value.contains(u'|') || Value.contains(u'"'))
      Written << u'"' + QString(Value).replace(u'"', QLatin1String("\"\"")) + u'"';
    else
      Written << Value;
  }
  return Written.join(u'|');
}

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
  TStreamRows Rows = ReadStreamRows(Stream);
  const QString Plain = LoadStrFromStream(Stream);
  const QString HTML = LoadStrFromStream(Stream);
  const int32_t Icon = LoadValueFromStream<int32_t>(Stream);
  TakeStreamRows(Rows);
  FFieldsHTML = DelimitedTextToPassFields(HTML);
  FFields = TextToLines(Plain);
  // A value with line breaks (notes) spreads over several lines of the plain text; the plain
  // values are then made again from the formatted ones.
  if (FFields.size() != FFieldsHTML.size())
  {
    FFields.clear();
    for (const QString& Value : FFieldsHTML)
      FFields << TagTextToText(Value);
  }
  FFieldsHTMLLinksLoaded = true;
  FIconIndex = Icon;
}
