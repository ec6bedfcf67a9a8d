#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "model/types/FieldValuesItem.h"
#include "model/types/PassEntryField.h"
#include "platform/core/Exception.h"

// A field value too long to be stored.
ZELK_DECLARE_EXCEPTION(EFieldTooLong, Exception)

class TPassEntryList;

// What a search of entries keeps of one entry's texts between searches, held by the entry so
// that it goes with it; only the search knows what it holds.
class TEntrySearchTexts
{
public:
  // Kind: an address of the search's own, by which it knows its kept texts without asking the
  // object's type, once per entry and keystroke.
  explicit TEntrySearchTexts(const void* Kind) : FKind(Kind) {}
  virtual ~TEntrySearchTexts() = default;
  const void* Kind() const { return FKind; }

private:
  const void* FKind;
};

// A password entry: the values of its fields (title, user name, password, URL, notes and the
// user's own fields, each plain or masked), an icon, the time of its last use, tags, links,
// attachments and access masks. Values are kept by the position of their definition in the
// list's field definitions (TFieldValuesItem).
//
// A plain field's formatted text (tag text) is its master copy, what is stored; its plain text
// is derived. A masked field is the reverse: its plain text is stored, so a password holding
// "<b>" stays exactly that.
class TPassEntry : public TTypedFieldValuesItem<TPassEntryFieldList, TPassEntryField>
{
public:
  // A new entry: no icon (-1), last used now.
  explicit TPassEntry(TPassEntryList* List);
  // To be filled from a row.
  TPassEntry(TPassEntryList* List, TFromRow);

  TPassEntryList* GetPassList() const;

  // Values by position ('' outside the values held).
  QString GetField(int Index) const override;
  // The plain text of a formatted value read from a row is made at the first look at it, not
  // while the list is read: an open parses no note that nothing reads. Readers of FFields itself
  // call MakePlainTexts first; the entry's own readers do.
  void MakePlainTexts() const;
  // Some plain text of this entry is being made by its list's workers
  // (TPassEntryList::MakePlainTextsAhead) and is not made yet.
  bool PlainTextsWaiting() const;
  // The values that are e-mail addresses, trimmed, as comma text: the related items hold the
  // mail sent from or to them.
  QString EmailValues() const;
  // The value GetFieldByID reads for a field in use, as the entry holds it (not a copy); null
  // for the pseudo fields and a field not in use.
  const QString* HeldFieldText(int32_t idField) const;
  // The text the entry holds (not a copy) that a field's value is made from alone: the value
  // itself for a field in use, the group names once the list has read them, and the tags as
  // stored (the value shows them as TagsForDisplay does); null for the dates, the attachments
  // and group names not read yet.
  const QString* HeldSourceText(int32_t idField) const;
  // GetFieldByID's text of the field, but while a value read from a row still waits for its
  // plain text, its stored formatted text instead and Formatted set: PlainOfStoredHTML makes
  // the text of it on any thread (a sort of the whole list does so on several).
  QString FieldTextOrFormatted(int32_t idField, bool& Formatted);
  // The formatted value; the first call after loading turns link ids back into URLs.
  QString GetFieldHTML(int Index) override;
  QString GetNotesHTML() { return GetFieldByIDHTML(899); }
  void SetNotesHTML(const QString& Value) { SetFieldByIDHTML(899, Value); }

  // Setting a value raises the before-change event and stamps the entry; the title (801) is
  // also the subject. A position at or after the number in use is a caller error.
  void SetField(int Index, const QString& Value) override;
  void SetFieldHTML(int Index, const QString& Value) override;

  int32_t GetIconIndex() const { return FIconIndex; }
  void SetIconIndex(int32_t Value);
  TDateTime GetLastUsed() const { return FLastUsed; }
  // No event and no change stamp: using an entry is no change of it.
  void SetLastUsed(TDateTime Value);

  QString GetGroupNames() override;
  QString GetPath() override { return GetGroupNames(); }
  // Each of its groups by its path from the top ("Internet/Mail"), ", " between them, in the
  // order of GetGroupNames; read with the list's group names.
  QString GetGroupPaths();
  QString FGroupPaths;
  // Reads this entry's group names alone.
  void UpdateGroupNames();

  // "name: value" per field in use with a value, then the tags.
  QString GetFullText() override;
  // Empties the masked values and the password in memory.
  void BlankSecrets() override;
  // No field in use has a value and there are no attachments.
  bool IsEmpty();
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

  int32_t FIconIndex = -1;
  TDateTime FLastUsed;
  // The search's kept texts of this entry (see TEntrySearchTexts).
  mutable std::unique_ptr<TEntrySearchTexts> FSearchTexts;

protected:
  TBaseFieldList& BaseFields() const override;
  int32_t PseudoFieldBase() const override { return PassPseudoField::GroupNames; }
  // A masked value is stored plain, any other formatted with its links as link ids. A value
  // over 65535 UTF-8 bytes raises EFieldTooLong.
  QByteArray StoredValue(int Index) override;
  void ReadValue(int Index, const QByteArray& Stored) override;

private:
  // Some formatted value read from a row waits for its plain text (MakePlainTexts).
  mutable bool FPlainPending = false;
  // The first of this entry's values among its list's workers' jobs, -1 for none.
  int FPlainJob = -1;
  friend class TPassEntryList;
  void MakePlainText(int Index) const;
  // The value at Index was read formatted and its plain text is not made yet.
  bool PlainTextWaits(int Index) const;
  // The plain text of the value at Index that the list's workers made, null when they did not.
  const QString* PlainTextMadeAhead(int Index) const;
  // The definition at Index, or null.
};

// Writes the formatted values of an entry's stream form: joined by "|", a value holding "|"
// or a double quote in double quotes with its quotes doubled, one empty value as "".
QString PassFieldsToDelimitedText(const QStringList& Values);
QStringList DelimitedTextToPassFields(const QString& Text);
