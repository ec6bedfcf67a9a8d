/*
 * Moves an item's values between the packed records of its row, the parallel lists of plain and
 * formatted text held by position, and callers that know a field by its id. ReadPackedValues
 * splits the records into positions in use and the bytes kept in FHiddenFields, and PackedFields
 * joins both again when BindCommonParams fills a store. Setting by id first asks PositionForSet
 * for a position, which may put a field in use, and then calls the kind's own setter. Links in the
 * formatted values are turned into URLs once after each read. NamePastedCopies works on whole
 * lists and gives pasted duplicates distinct names.
 */
#include "model/types/FieldValuesItem.h"

#include <QSet>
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
#include "model/items/ZELKItemList.h"
#include "model/types/BaseFieldList.h"

namespace
{
constexpr int CopyText = /*lang*/ 114;
// The byte size of the Subject column.
constexpr qsizetype SubjectBytes = 200;
}

QString PlainOfStoredHTML(const QString& HTML)
{
  // An "&" alone is reason enough to convert, since a text without tags can still hold entities.
  if (!HTML.contains(u'<') && !HTML.contains(u'&'))
    return HTML;
  return TagTextToText(HTML);
}

TBaseField* TFieldValuesItem::FieldDef(int Index) const
{
  const TBaseFieldList& Fields = BaseFields();
  return Index >= 0 && Index < Fields.Count() ? Fields.Items(Index) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Values by id

QString TFieldValuesItem::GetFieldByID(int32_t idField)
{
  // The difference is the offset from the kind's first pseudo id, so base + 3 reads the creation
  // time. An id that matches no case, including one below the base, is looked up as a real
  // definition.
  switch (idField - PseudoFieldBase())
  {
  case PseudoFieldOffset::GroupNames: return GetGroupNames();
  case PseudoFieldOffset::AttachmentNames: return GetAttachmentNames();
  case PseudoFieldOffset::Created: return DateTimeText(FCreated);
  case PseudoFieldOffset::LastChanged: return DateTimeText(FLastChanged);
  case PseudoFieldOffset::Tags: return GetTags();
  default: return GetField(BaseFields().IndexOfField(idField));
  }
}

QString TFieldValuesItem::GetFieldByIDHTML(int32_t idField)
{
  const int32_t Pseudo = idField - PseudoFieldBase();
  if (Pseudo == PseudoFieldOffset::Tags)
    return GetTagsHTML();
  // Offsets 0 to 4 have no formatted form of their own, so the caller gets their plain text.
  if (Pseudo >= PseudoFieldOffset::GroupNames && Pseudo < PseudoFieldOffset::Tags)
    return GetFieldByID(idField);
  return GetFieldHTML(BaseFields().IndexOfField(idField));
}

// Index must already exist in both lists, because at() does not grow them. DoBeforeChange runs
// while the old value is still in place, and not at all when nothing changes.
bool TFieldValuesItem::PutValue(int Index, const QString& Value)
{
  if (FFields.at(Index) == Value)
    return false;
  DoBeforeChange();
  FFields[Index] = Value;
  FFieldsHTML[Index] = TextToHTML(Value);
  return true;
}

bool TFieldValuesItem::PutValueHTML(int Index, const QString& Value)
{
  // The stored form is compared once links are URLs again, as the caller's value holds them.
  if (GetFieldHTML(Index) == Value)
    return false;
  DoBeforeChange();
  FFieldsHTML[Index] = Value;
  FFields[Index] = TagTextToText(Value);
  return true;
}

void TFieldValuesItem::LoadValueLinks(bool AnchoredOnly)
{
  // Converting is done once per read of the row; ReadPackedValues clears the flag again. Values
  // set later already hold URLs and need no second pass.
  if (FFieldsHTMLLinksLoaded)
    return;
  FFieldsHTMLLinksLoaded = true;
  for (QString& Value : FFieldsHTML)
    if (!AnchoredOnly || ContainsASCIIWord(Value, QLatin1StringView("<a href=")))
      Value = LoadLinksToURL(Value);
}

int TFieldValuesItem::PositionForSet(int32_t idField, bool EmptyValue)
{
  TBaseFieldList& Fields = BaseFields();
  const int Index = Fields.IndexOfField(idField);
  if (Index < 0)
    return -1;
  // With 4 fields in use, positions 0 to 3 are returned as they are, while a definition found at 6
  // is out of use and goes on to the steps below.
  if (Index < Fields.EnabledCount())
    return Index;
  // Clearing a field that is out of use must not bring it into use, and its kept record stays as
  // it was.
  if (EmptyValue)
    return -1;
  // Put in use at the end of those in use: the positions of the other values stay.
  return Fields.AddField(QString(), idField);
}

void TFieldValuesItem::SetFieldByID(int32_t idField, const QString& Value)
{
  // This comes before PositionForSet because that call can change the list's field definitions,
  // which a read-only item must not cause.
  if (GetNetworkReadOnly())
    return;
  const int Index = PositionForSet(idField, Value.isEmpty());
  if (Index >= 0)
    SetField(Index, Value);
}

void TFieldValuesItem::SetFieldByIDHTML(int32_t idField, const QString& Value)
{
  if (GetNetworkReadOnly())
    return;
  const int Index = PositionForSet(idField, Value.isEmpty());
  if (Index >= 0)
    SetFieldHTML(Index, Value);
}

// The other item is asked by field id, since its list may order the definitions differently. The
// comparison runs one way: a value Item holds in a field not in use here does not make them
// unequal.
bool TFieldValuesItem::IsEqual(TFieldValuesItem& Item)
{
  const TBaseFieldList& Fields = BaseFields();
  for (int I = 0; I < Fields.EnabledCount(); ++I)
    if (GetField(I).trimmed() != Item.GetFieldByID(Fields.Items(I)->GetidField()).trimmed())
      return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Positions and kept records

void TFieldValuesItem::Reach(int Index)
{
  // With 4 fields in use, an Index of 9 pads the lists to 4 entries, not 10. Lists that are
  // already longer are left alone.
  const int Last = std::min(Index, BaseFields().EnabledCount() - 1);
  while (FFields.size() <= Last)
    FFields << QString();
  while (FFieldsHTML.size() <= Last)
    FFieldsHTML << QString();
}

// Without this, clearing a field that came back into use would not last: PackedFields skips the
// empty value, finds the id not written and stores the old kept record again.
void TFieldValuesItem::DropHidden(int Index)
{
  if (FHiddenFields.isEmpty() || !FieldDef(Index))
    return;
  const int32_t idField = FieldDef(Index)->GetidField();
  std::vector<TPackedField> Kept = UnpackFields(FHiddenFields);
  std::erase_if(Kept, [idField](const TPackedField& Record) { return Record.idField == idField; });
  FHiddenFields = PackFields(Kept);
}

bool TFieldValuesItem::ValuesEmpty() const
{
  // Values kept in FHiddenFields do not count here.
  for (int I = 0; I < BaseFields().EnabledCount(); ++I)
    if (!GetField(I).isEmpty())
      return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Rows

void TFieldValuesItem::ReadPackedValues(const QByteArray& Packed)
{
  const TBaseFieldList& Fields = BaseFields();
  FFields.clear();
  FFieldsHTML.clear();
  FFields.reserve(Fields.EnabledCount());
  FFieldsHTML.reserve(Fields.EnabledCount());
  FHiddenFields.clear();
  std::vector<TPackedField> Hidden;
  for (const TPackedFieldView& Record : UnpackFieldViews(Packed))
  {
    const int Index = Fields.IndexOfField(Record.idField, true);
    if (Index < 0)
    {
      // The bytes are copied because the record only views Packed, while the list of hidden
      // records is packed after the loop.
      Hidden.push_back({Record.idField, Record.Value.toByteArray()});
      continue;
    }
    Reach(Index);
    // fromRawData makes no copy, so ReadValue sees bytes that belong to Packed and must not hold
    // on to them.
    ReadValue(Index, QByteArray::fromRawData(Record.Value.data(), Record.Value.size()));
  }
  if (!Hidden.empty())
    FHiddenFields = PackFields(Hidden);
  // The values just read carry links in their stored form, so the next read of a formatted value
  // has to convert them.
  FFieldsHTMLLinksLoaded = false;
}

void TFieldValuesItem::ReadCommonColumns(TFbSQL& Row)
{
  SetidItem(Row.Fields(0).AsInt64());
  FCreated = AsDateTime(Row.Fields(1));
  FSubject = Row.Fields(3).AsUTF8String();
  QByteArray Packed = Row.Fields(4).AsBytes();
  // Both columns are joined before unpacking because the store splits by byte count, which can cut
  // a record in two.
  if (const QByteArray More = Row.Fields(8).AsBytes(); !More.isEmpty())
    Packed += More;
  ReadPackedValues(Packed);
  FLastChanged = AsDateTime(Row.Fields(2));
  FidEditor = Row.Fields(5).AsInteger();
  FReadAccess = Row.Fields(6).AsInt64();
  FWriteAccess = Row.Fields(7).AsInt64();
  FTags = Row.Fields(9).AsUTF8String();
}

QByteArray TFieldValuesItem::PackedFields()
{
  // The records of the fields in use, then those kept from fields not in use (unless a field
  // came back into use and holds its own value now).
  const TBaseFieldList& Fields = BaseFields();
  std::vector<TPackedField> Records;
  std::set<int32_t> Written;
  // FFieldsHTML may be shorter than the number of fields in use, as it is padded only up to the
  // positions reached; the missing ones count as empty.
  for (int I = 0; I < Fields.EnabledCount() && I < FFieldsHTML.size(); ++I)
  {
    QByteArray Value = StoredValue(I);
    if (Value.isEmpty())
      continue;
    const int32_t idField = Fields.Items(I)->GetidField();
    Records.push_back({idField, std::move(Value)});
    Written.insert(idField);
  }
  for (TPackedField& Record : UnpackFields(FHiddenFields))
    if (!Written.contains(Record.idField))
      Records.push_back(std::move(Record));
  return PackFields(Records);
}

void TFieldValuesItem::BindCommonParams(TFbSQL& Statement, qsizetype FieldsDataBytes)
{
  // The text links are made again from the values, once their link ids are URLs again. A
  // list that held links stamps the item as it empties.
  GetFieldHTML(0);
  if (HasLinks())
    GetLinks().Clear();
  const QByteArray Packed = PackedFields();
  SetAsDateTime(Statement.Params(0), FCreated);
  SetAsDateTime(Statement.Params(1), FLastChanged);
  // The limit counts bytes, not characters: 150 letters of two bytes each take 300 and are
  // shortened to fit 200.
  Statement.Params(2).SetAsBytes(LeftUTF8(FSubject.toUtf8(), SubjectBytes));
  // With a split at 100, 250 packed bytes become 100 here and 150 in the next parameter; 80 bytes
  // fit here whole and leave the next one empty.
  Statement.Params(3).SetAsBytes(Packed.left(FieldsDataBytes));
  Statement.Params(4).SetAsBytes(Packed.mid(FieldsDataBytes));
  Statement.Params(5).SetAsInt64(FReadAccess);
  Statement.Params(6).SetAsInt64(FWriteAccess);
  Statement.Params(7).SetAsUTF8String(FTags);
}

void TFieldValuesItem::ReadGroupNames(const QString& SQLText)
{
  TSQL& SQL = GetDB().PrepareReadSQL(SQLText);
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(FidItem);
  SQL.ExecQuery();
  QStringList Names;
  for (; !SQL.Eof(); SQL.Next())
    Names << SQL.Fields(0).AsUTF8String();
  FGroupNames = Names.join(QLatin1String(", "));
}

void NamePastedCopies(TZELKItemList& Pasted, TZELKItemList& Existing, int32_t idName)
{
  const auto Item = [](TZELKItemList& List, int Index) { return static_cast<TFieldValuesItem*>(List.Get(Index)); };
  // IsEqual as one lookup: an item's trimmed values of the fields Existing uses, in its order.
  QList<int32_t> FieldIDs;
  // With Existing empty there are no fields to compare, but then Stored stays empty too and no
  // item is renamed.
  if (Existing.Count() > 0)
  {
    const TBaseFieldList& Fields = Item(Existing, 0)->BaseFields();
    for (int I = 0; I < Fields.EnabledCount(); ++I)
      FieldIDs << Fields.Items(I)->GetidField();
  }
  const auto Values = [&FieldIDs](TFieldValuesItem& Of) {
    QStringList Texts;
    Texts.reserve(FieldIDs.size());
    for (const int32_t ID : FieldIDs)
      Texts << Of.GetFieldByID(ID).trimmed();
    return Texts;
  };
  // Existing may already contain the pasted items. They are recognised by pointer and left out of
  // Stored, since each would otherwise match itself and be renamed.
  QSet<const TZELKItem*> PastedItems;
  for (int I = 0; I < Pasted.Count(); ++I)
    PastedItems.insert(Pasted.Get(I));
  QSet<QString> Names;
  QSet<QStringList> Stored;
  for (int I = 0; I < Existing.Count(); ++I)
  {
    // Names takes in pasted items as well, so a copy's new name cannot clash with one of them.
    Names.insert(Item(Existing, I)->GetFieldByID(idName));
    if (!PastedItems.contains(Existing.Get(I)))
      Stored.insert(Values(*Item(Existing, I)));
  }
  const QString Copy = GetLangStr(CopyText).remove(u'&');
  for (int I = 0; I < Pasted.Count(); ++I)
  {
    TFieldValuesItem* Copied = Item(Pasted, I);
    const QString Name = Copied->GetFieldByID(idName);
    // Stored does not grow in this loop, so two equal pasted items with no match among the others
    // both keep their names. If "Bank" has a match and "Bank (copy 1)" is taken, with "copy" as
    // the word, the item becomes "Bank (copy 2)".
    if (Stored.contains(Values(*Copied)))
    {
      QString CopyName;
      for (int Number = 1;; ++Number)
        if (CopyName = QStringLiteral("%1 (%2 %3)").arg(Name, Copy).arg(Number); !Names.contains(CopyName))
          break;
      Copied->SetFieldByID(idName, CopyName);
    }
    // The name is read back instead of taking CopyName, because the item may not have been
    // renamed, or may be read-only and have ignored the change.
    Names.insert(Copied->GetFieldByID(idName));
  }
}
