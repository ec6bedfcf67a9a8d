#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/core/DateTime.h"

class TAndroidServerExt;
class TXMLNode;

// One item of the Android phone's extended protocol while the engine merges it: its id (shared
// by phone and desktop; a new item draws a random one), the flags that tell the server what to
// send, whether the phone has it (FStored) and the error of its last status.
class TAnSZELKBaseItem
{
public:
  explicit TAnSZELKBaseItem(TAndroidServerExt& Server);
  virtual ~TAnSZELKBaseItem() = default;
  TAnSZELKBaseItem(const TAnSZELKBaseItem&) = delete;
  TAnSZELKBaseItem& operator=(const TAnSZELKBaseItem&) = delete;

  int64_t ID() const { return FID; }
  // A new id: the server's lookups by id learn of it.
  void SetID(int64_t Value);
  QString Title() const { return FTitle; }
  void SetTitle(const QString& Value) { FTitle = Value; }
  TDateTime UpdatedTime() const { return FUpdatedTime; }
  void SetUpdatedTime(TDateTime Value) { FUpdatedTime = Value; }
  bool Updated() const { return FUpdated; }
  void SetUpdated(bool Value) { FUpdated = Value; }
  bool Deleted() const { return FDeleted; }
  void SetDeleted(bool Value) { FDeleted = Value; }
  int32_t Error() const { return FError; }
  void SetError(int32_t Value) { FError = Value; }
  bool Stored() const { return FStored; }
  void SetStored(bool Value) { FStored = Value; }
  bool InfoOnly() const { return FInfoOnly; }
  void SetInfoOnly(bool Value) { FInfoOnly = Value; }
  int32_t Index() const { return FIndex; }
  virtual void SetIndex(int32_t Value) { FIndex = Value; }

  // Appends the item's element to a list: "opNum" and "operation" first when given (not -1),
  // then "id" and the kind's elements.
  virtual TXMLNode& GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const = 0;
  // Resets the item and fills it from the element the phone sent.
  virtual void FromXML(TXMLNode& Element) = 0;
  virtual void Delete(bool Batch) = 0;
  virtual void Store(bool Batch) = 0;
  // The element without operation, as text with LF line breaks.
  QString GetXML() const;

protected:
  // The element with "opNum", "operation" (when given) and "id".
  TXMLNode& BeginElement(TXMLNode& List, const QString& Name, int Operation, int64_t OpNum) const;
  // Sets the flags of Store: false when the item is deleted and nothing may happen.
  bool FlagStored();
  void FlagDeleted();
  // Store and Delete of a kind: the flags, and without Batch the kind's batch store at once.
  using TBatchStore = void (TAndroidServerExt::*)(bool ClearErrors);
  void StoreVia(bool Batch, TBatchStore Send);
  void DeleteVia(bool Batch, TBatchStore Send);
  // The change time of a phone element in desktop time: with FromUTC the text is UTC.
  TDateTime PhoneTime(const QString& Text, bool FromUTC) const;
  // The id as the phone wrote it, while the item is read: the server indexes the item once read.
  void ReadID(int64_t Value) { FID = Value; }

  TAndroidServerExt& FAnServer;

private:
  int64_t FID;
  TDateTime FUpdatedTime;
  QString FTitle;
  bool FUpdated = false;
  bool FDeleted = false;
  int32_t FError = 0;
  bool FStored = false;
  bool FInfoOnly = false;
  int32_t FIndex = 0;
};

// An item that may have attachments and tags: to-dos, password entries, notes, events, contacts.
class TAnSZELKItem : public TAnSZELKBaseItem
{
public:
  explicit TAnSZELKItem(TAndroidServerExt& Server);

  QStringList AttachmentIDs() const { return FAttachmentIDs; }
  void SetAttachmentIDs(const QStringList& Value) { FAttachmentIDs = Value; }
  QString Tags() const { return FTags; }
  void SetTags(const QString& Value) { FTags = Value; }

protected:
  QStringList FAttachmentIDs;
  QString FTags;
};

// A custom field value: the id of its field type and the text.
struct TAnSZELKField
{
  QString Value;
  int64_t FieldType = 0;
};

// An item with custom field values ("additionalFields"): to-dos and password entries.
class TAnSZELKFieldsItem : public TAnSZELKItem
{
public:
  using TAnSZELKItem::TAnSZELKItem;

  int AdditionalFieldsCount() const { return static_cast<int>(FAdditionalFields.size()); }
  TAnSZELKField& GetAdditionalField(int Index) const { return *FAdditionalFields.at(Index); }
  TAnSZELKField& NewAdditionalField();
  void DeleteAdditionalField(int Index);
  void ClearAdditionalFields() { FAdditionalFields.clear(); }

protected:
  // Appends "additionalFields" when there are fields.
  void WriteAdditionalFields(TXMLNode& Element) const;
  // Appends the fields of an "additionalFields" element.
  void ReadAdditionalFields(TXMLNode& Fields);

  std::vector<std::unique_ptr<TAnSZELKField>> FAdditionalFields;
};
