#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <set>

#include "foundation/core/Picture.h"
#include "foundation/core/Rect.h"
#include "model/types/FieldValuesItem.h"

class TContactList;
class TContactField;
class TContactFieldList;

// The field ids that are no definitions but read other parts of a contact.
namespace ContactPseudoField
{
constexpr int32_t GroupNames = 90;
constexpr int32_t AttachmentNames = GroupNames + PseudoFieldOffset::AttachmentNames;
constexpr int32_t Created = GroupNames + PseudoFieldOffset::Created;
constexpr int32_t LastChanged = GroupNames + PseudoFieldOffset::LastChanged;
constexpr int32_t Tags = GroupNames + PseudoFieldOffset::Tags;
}

// A contact: the values of the contact fields (names, phones, addresses, dates, choices,
// notes), a picture with the part of it shown as avatar, an avatar colour, its account and the
// names of the groups holding it. Values are kept by the position of their definition in the
// list's field definitions (TFieldValuesItem). A value's formatted text (tag text) is its master
// copy; its plain text is derived. A date field stores its day number and shows the short date
// format.
//
// A contact group is a contact too (TContactGroup): its subject is field 80 and it has no
// picture.
class TContact : public TTypedFieldValuesItem<TContactFieldList, TContactField>
{
public:
  // A new contact of the list's default account with a colour of its own.
  explicit TContact(TContactList* List);
  // To be filled from a row.
  TContact(TContactList* List, TFromRow);
  ~TContact() override;

  TContactList* GetContactList() const;
  bool IsGroup() const;

  // The display text at a position: a yes/no field shows the texts of its value list, a check
  // box the "yes" text, a choice outside its value list nothing, a check list its known pieces.
  QString GetField(int Index) const override;
  // The formatted value of a text field (link ids turned into URLs on first use); others as
  // GetField.
  QString GetFieldHTML(int Index) override;
  QString GetNotesHTML() { return GetFieldByIDHTML(99); }

  // Setting a value normalises it by the field's kind (a date that does not read as one becomes
  // empty, a yes/no value "1" or "0", a check list its known pieces), replaces control
  // characters by blanks (but in the notes), raises the before-change event and stamps the
  // contact; the names make the subject. Nothing while the contact is read-only for this user.
  void SetField(int Index, const QString& Value) override;
  void SetFieldHTML(int Index, const QString& Value) override;
  void SetNotesHTML(const QString& Value) { SetFieldByIDHTML(99, Value); }
  // "first second last" puts "first second" in field 1 and "last" in field 2; one word goes to
  // field 1 alone.
  void SetFullName(const QString& Value);
  int32_t GetidAccount() const { return FidAccount; }
  void SetidAccount(int32_t Value);

  // Initials: the first letters of the first and the last name (LastNameFirst: the other way),
  // of two words of a name, or of the company, the subject or the full text.
  QString GetInitials(bool LastNameFirst);
  QString GetShortText() const override;
  QString GetPath() override { return GetGroupNames(); }
  QString GetGroupNames() override;
  void UpdateGroupNames();
  QString GetFirstAddress();
  QString GetFirstEMail();
  QString GetFirstPhone();
  QString GetForNoteText();
  QString GetFullText() override;
  bool IsEmpty();

  // The picture, read on first use (none for a group).
  TPicture& GetPicture();
  bool HasPicture() const { return FHasPicture; }
  // A copy of the picture; an empty one clears the contact's. Nothing for a group.
  void SetPicture(const TPicture* Picture);
  TRect GetImageCropRect() const { return FImageCropRect; }
  void SetImageCropRect(const TRect& Rect);
  // The picture column's bytes: "CROP" and the rectangle when one is set, then the picture.
  QByteArray PictureBytes();
  void StorePicture(bool InTransaction);

  // The values by field id (fields unknown here are added to this list's definitions when the
  // source has a value), group names, picture and colour, then what all items share.
  void Assign(const TZELKItem& Item, bool FullCopy) override;

  void LoadFromSQL(TFbSQL& Row) override;
  void StoreToSQL(TFbSQL& Statement);
  // The row when modified (and the yearly events of changed date fields), the per-user row of
  // a group, the picture when changed, attachments, and a group's members.
  void Store(bool InTransaction) override;
  // The per-user manual order under a group (0: the whole list).
  void StoreIndex(int64_t idParent);
  // Keeps the yearly event of the date field at that position in step with its value.
  void StoreDateField(int Index);
  // After the rows of every item: plain values, formatted values, colour, picture (contacts).
  void LoadFromStream(QIODevice& Stream) override;
  void StoreToStream(QIODevice& Stream) override;

  int32_t FidAccount = 1;
  bool FHasPicture = false;
  std::unique_ptr<TPicture> FPicture;
  bool FSubjectChanged = false;
  std::set<int32_t> FDateFieldChanged;
  bool FPictureChanged = false;
  uint32_t FAvaColor = 0;
  TRect FImageCropRect;

protected:
  TBaseFieldList& BaseFields() const override;
  int32_t PseudoFieldBase() const override { return ContactPseudoField::GroupNames; }
  // A date as its day number, any other value formatted with its links as link ids.
  QByteArray StoredValue(int Index) override;
  void ReadValue(int Index, const QByteArray& Stored) override;
  // The colour the id makes: a contact stored without one gets the same colour on every load.
  static uint32_t AvatarColourOf(uint32_t Seed);
  // The stream form up to the picture (a group's whole contact part).
  void StoreValuesToStream(QIODevice& Stream);

private:
  // Puts the address block of another list's part in use here; the part's position, -1.
  static int AddBlockOf(TContactFieldList& Mine, const TContactField& Part);
  // The value normalised by the field's kind; false when it is no change.
  bool Normalise(int Index, QString& Value, bool HTML) const;
  void AfterValueChange(int Index);
  void PictureChange();
  void WirePicture();
};

// The colour of a new contact: three draws of 0..199 plus 25, as $BBGGRR-free 0xRRGGBB.
uint32_t NewAvatarColour();
