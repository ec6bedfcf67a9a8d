#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "model/items/ZELKItem.h"
#include "platform/core/Exception.h"

// A field value too long to be stored.
ZELK_DECLARE_EXCEPTION(EFieldTooLong, Exception)

class TPassEntryList;
class TPassEntryField;
class TPassEntryFieldList;

// The field ids that are no definitions but read other parts of an entry.
namespace PassPseudoField
{
constexpr int32_t GroupNames = 890;
constexpr int32_t AttachmentNames = 892;
constexpr int32_t Created = 893;
constexpr int32_t LastChanged = 894;
constexpr int32_t Tags = 895;
}

// A password entry: the values of its fields (title, user name, password, URL, notes and the
// user's own fields, each plain or masked), an icon, the time of its last use, tags, links,
// attachments and access masks. Values are kept by the position of their definition in the
// list's field definitions; only the positions in use count.
//
// A plain field's formatted text (tag text) is its master copy, what is stored; its plain text
// is derived. A masked field is the reverse: its plain text is stored, so a password holding
// "<b>" stays exactly that.
//
// Stored values of fields that are not in use when the entry is read are kept as they were and
// written back with the entry, so taking a field out of use hides its values without losing
// them.
class TPassEntry : public TZELKItem
{
public:
  // A new entry: no icon (-1), last used now.
  explicit TPassEntry(TPassEntryList* List);
  // To be filled from a row.
  TPassEntry(TPassEntryList* List, TFromRow);

  TPassEntryList* GetPassList() const;
  TPassEntryFieldList& GetFieldDefs() const;

  // Values by position ('' outside the values held).
  QString GetField(int Index) const;
  // The formatted value; the first call after loading turns link ids back into URLs.
  QString GetFieldHTML(int Index);
  // By field id; the pseudo ids read the group names, attachment names, creation and change
  // times and tags. '' for an id without definition.
  QString GetFieldByID(int32_t idField);
  QString GetFieldByIDHTML(int32_t idField);
  QString GetNotesHTML() { return GetFieldByIDHTML(899); }
  void SetNotesHTML(const QString& Value) { SetFieldByIDHTML(899, Value); }
  int FieldCount() const { return static_cast<int>(FFields.size()); }

  // Setting a value raises the before-change event and stamps the entry; the title (801) is
  // also the subject. A position at or after the number in use is a caller error. By id, a
  // field not in use is put in use for a non-empty value (refused without the right to edit
  // field definitions); an empty value leaves it as it is.
  void SetField(int Index, const QString& Value);
  void SetFieldHTML(int Index, const QString& Value);
  void SetFieldByID(int32_t idField, const QString& Value);
  void SetFieldByIDHTML(int32_t idField, const QString& Value);

  int32_t GetIconIndex() const { return FIconIndex; }
  void SetIconIndex(int32_t Value);
  TDateTime GetLastUsed() const { return FLastUsed; }
  // No event and no change stamp: using an entry is no change of it.
  void SetLastUsed(TDateTime Value);

  // The names of the groups holding the entry, ", " between them (the list fills them for all
  // its entries at once).
  QString GetGroupNames();
  QString GetPath() override { return GetGroupNames(); }
  // Reads this entry's group names alone.
  void UpdateGroupNames();

  // "name: value" per field in use with a value, then the tags.
  QString GetFullText() override;
  // Empties the masked values and the password in memory.
  void BlankSecrets() override;
  // No field in use has a value and there are no attachments.
  bool IsEmpty();
  // Every field in use of this entry holds the same text in Entry, blanks around ignored.
  bool IsEqual(TPassEntry& Entry);
  // The values by field id (a field unknown here is added to this list's definitions when the
  // source has a value for it), group names, icon, then what all items share.
  void Assign(const TZELKItem& Item, bool FullCopy) override;

  void LoadFromSQL(TFbSQL& Row) override;
  // Binds and runs the list's insert or update statement. A field value over 65535 UTF-8
  // bytes is refused with EFieldTooLong before anything is written; a subject longer than its
  // column is cut to whole characters that fit (the full title stays in field 801).
  void StoreToSQL(TFbSQL& Statement);
  void Store(bool InTransaction) override;
  // After the rows of every item: the plain values (each followed by CR LF), the formatted
  // values in delimited form, the icon.
  void LoadFromStream(QIODevice& Stream) override;
  void StoreToStream(QIODevice& Stream) override;

  // The packed values as the row stores them (FieldsData followed by FieldsData2).
  QByteArray PackedFields();

  QStringList FFields;
  QStringList FFieldsHTML;
  bool FFieldsHTMLLinksLoaded = false;
  QString FGroupNames;
  int32_t FIconIndex = -1;
  TDateTime FLastUsed;
  // Packed records of the fields not in use when the entry was read, kept for the next store.
  QByteArray FHiddenFields;

private:
  // The definition at Index, or null.
  TPassEntryField* FieldAt(int Index) const;
  // Pads the value lists so that Index is a position in them.
  void Reach(int Index);
  // Forgets the kept record of the field at Index.
  void DropHidden(int Index);
  // The position of a field id for setting a value; -1 when nothing is to be set.
  int PositionForSet(int32_t idField, bool EmptyValue);
};

// Writes the formatted values of an entry's stream form: joined by "|", a value holding "|"
// or a double quote in double quotes with its quotes doubled, one empty value as "".
QString PassFieldsToDelimitedText(const QStringList& Values);
QStringList DelimitedTextToPassFields(const QString& Text);
