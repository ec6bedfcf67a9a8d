#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "model/items/ZELKItem.h"

class TBaseField;
class TBaseFieldList;
class TFbSQL;
class TZELKItemList;

// The ids after an item kind's first pseudo id (its group names): they are no definitions but
// read other parts of the item.
namespace PseudoFieldOffset
{
constexpr int32_t GroupNames = 0;
constexpr int32_t AttachmentNames = 2;
constexpr int32_t Created = 3;
constexpr int32_t LastChanged = 4;
constexpr int32_t Tags = 5;
}

// An item whose values are kept by the position of their definition in its list's field
// definitions (password entries, contacts): only the positions in use count, and the stored
// values of fields out of use (or unknown) when the item was read are kept and written back
// with it, so taking a field out of use hides its values without losing them. The row keeps
// the values packed (FieldsData, then FieldsData2 for the rest).
//
// A value's formatted text (tag text) and plain text are both held; which one is the master
// copy, and how a value is shown, read and stored, is the kind's own.
class TFieldValuesItem : public TZELKItem
{
public:
  // A new item: the values it is given hold addresses, never the vault's link ids, so it has no
  // links to look up until it is filled from a row (ReadPackedValues).
  TFieldValuesItem(TZELKItemList* List, TItemType ItemType) : TZELKItem(List, ItemType)
  {
    FFieldsHTMLLinksLoaded = true;
  }
  TFieldValuesItem(TZELKItemList* List, TFromRow Row) : TZELKItem(List, Row) {}

  // Values by position.
  virtual QString GetField(int Index) const = 0;
  virtual QString GetFieldHTML(int Index) = 0;
  virtual void SetField(int Index, const QString& Value) = 0;
  virtual void SetFieldHTML(int Index, const QString& Value) = 0;
  int FieldCount() const { return static_cast<int>(FFields.size()); }

  // By field id; the pseudo ids read the group names, attachment names, creation and change
  // times and tags. '' for an id without definition.
  QString GetFieldByID(int32_t idField);
  QString GetFieldByIDHTML(int32_t idField);
  // By id, a field not in use is put in use for a non-empty value (refused without the right
  // to edit field definitions); an empty value leaves it as it is. Nothing while the item is
  // read-only for this user.
  void SetFieldByID(int32_t idField, const QString& Value);
  void SetFieldByIDHTML(int32_t idField, const QString& Value);

  // The names of the groups holding the item, ", " between them (the list fills them for all
  // its items at once).
  virtual QString GetGroupNames() = 0;
  // Every field in use of this item holds the same text in Item, blanks around ignored.
  bool IsEqual(TFieldValuesItem& Item);

  // The packed values as the row stores them (FieldsData followed by FieldsData2).
  QByteArray PackedFields();

  QStringList FFields;
  QStringList FFieldsHTML;
  bool FFieldsHTMLLinksLoaded = false;
  QString FGroupNames;
  // Packed records of the fields not in use or unknown when the item was read, kept for the
  // next store.
  QByteArray FHiddenFields;

protected:
  friend void NamePastedCopies(TZELKItemList& Pasted, TZELKItemList& Existing, int32_t idName);
  virtual TBaseFieldList& BaseFields() const = 0;
  // The kind's first pseudo id.
  virtual int32_t PseudoFieldBase() const = 0;
  // The value at Index as its packed record keeps it; an empty one is not written.
  virtual QByteArray StoredValue(int Index) = 0;
  // Puts a packed record's value at Index (a position in use, reached already). Stored may
  // view the row's bytes: it lasts only for the call.
  virtual void ReadValue(int Index, const QByteArray& Stored) = 0;

  // The definition at Index, or null.
  TBaseField* FieldDef(int Index) const;
  // Pads the value lists so that Index is a position in them (up to the last in use).
  void Reach(int Index);
  // Forgets the kept record of the field at Index: the value set now is the field's value.
  void DropHidden(int Index);
  // For the kinds' setters at a position reached: stores the plain value with its formatted form
  // (PutValue) or the formatted value with its plain text (PutValueHTML), after DoBeforeChange;
  // false, and nothing done, when the position holds that value already.
  bool PutValue(int Index, const QString& Value);
  bool PutValueHTML(int Index, const QString& Value);
  // The formatted values keep their links as the vault stores them; the first read of one turns
  // them back into URLs in every value, or (AnchoredOnly) in those that hold a link.
  void LoadValueLinks(bool AnchoredOnly);
  // No field in use has a value.
  bool ValuesEmpty() const;

  // Fills the values from the packed bytes of a row, keeping the records of fields not in use.
  void ReadPackedValues(const QByteArray& Packed);
  // The columns every such row starts with: id, created, last changed, subject, FieldsData,
  // editor, read and write access, FieldsData2, tags. The values are read.
  void ReadCommonColumns(TFbSQL& Row);
  // Binds the parameters every such store starts with: created, last changed, subject,
  // FieldsData, FieldsData2, read and write access, tags; FieldsDataBytes is where the packed
  // values are split.
  void BindCommonParams(TFbSQL& Statement, qsizetype FieldsDataBytes);
  // Reads the group names of this item alone with SQL (the item's id as parameter 0).
  void ReadGroupNames(const QString& SQL);
  // The position of a field id for setting a value; -1 when nothing is to be set.
  int PositionForSet(int32_t idField, bool EmptyValue);
};

// The plain text of a stored formatted value; texts without markup are their own plain text.
QString PlainOfStoredHTML(const QString& HTML);

// Pasted copies' names: a pasted item equal to an item of Existing (TFieldValuesItem::IsEqual)
// gets as its field idName "<name> (<copy> <n>)" with the first n from 1 that gives a name
// neither Existing nor an earlier pasted item has. Both lists hold field-value items.
void NamePastedCopies(TZELKItemList& Pasted, TZELKItemList& Existing, int32_t idName);

// A field-value item of one kind, whose list defines its fields as a TFieldList of TField: the
// typed accessors each kind would otherwise repeat. The kind gives BaseFields.
template <class TFieldList, class TField>
class TTypedFieldValuesItem : public TFieldValuesItem
{
public:
  using TFieldValuesItem::TFieldValuesItem;
  // The field definitions of the item's list.
  TFieldList& GetFieldDefs() const { return static_cast<TFieldList&>(BaseFields()); }

protected:
  // The definition at Index, or null.
  TField* FieldAt(int Index) const { return static_cast<TField*>(FieldDef(Index)); }
};
