#pragma once

#include "foundation/core/DateTime.h"
#include "services/vcard/VCardEmbeddedObject.h"
#include "services/vcard/VCardField.h"
#include "services/vcard/VCardItems.h"

#include <QString>
#include <map>
#include <memory>
#include <vector>

class TCDContact;
class TDavWorker;

// What a contact needs of the address book that holds it: the address book's URL (to name a
// new resource), the download of an embedded object given by URI, and the requests that store
// and delete the contact on the server.
class ICDContactOwner
{
public:
  virtual ~ICDContactOwner() = default;
  virtual QString ContactBaseURL() const = 0;
  // The bytes at url and their content type; raises on failure.
  virtual QByteArray DownloadObject(const QString& url, QString& contentType) = 0;
  virtual void StoreContact(TCDContact& contact) = 0;
  // Deletes the resource and then removes and frees the contact.
  virtual void DeleteContact(TCDContact& contact) = 0;
};

// One contact of an address book as vCard 3.0: typed fields that the program reads and
// writes, and every line the model does not map, kept and written back unchanged. SetvCard
// reads a text into the model; GetvCard writes the model back, changing only the properties
// the model owns and keeping the order and parameters of the rest. A contact has no lock:
// the address book lets one thread at a time work on it.
class TCDContact
{
public:
  // A new contact: a fresh UID and an href under the owner's URL, not yet stored.
  explicit TCDContact(ICDContactOwner* addressbook);
  virtual ~TCDContact();
  TCDContact(const TCDContact&) = delete;
  TCDContact& operator=(const TCDContact&) = delete;

  void SetvCard(const QString& value);
  QString GetvCard();

  void SetHRef(const QString& value);
  QString GetID() const;
  TDateTime GetLastModified() const;
  TDateTime GetLastModifiedLocal() const;

  // The first recognised field of that name; a missing one is made and inserted before the
  // last field (END).
  TVCardField* FieldWithName(const QString& fieldName);
  TVCardField* FieldWithPrefix(const QString& prefix) const;
  // "item1", "item2", …: the first group no field uses.
  QString NewFieldPrefix() const;
  void DeleteFieldsWithName(const QString& fieldName);
  // A blank value deletes the fields; otherwise the value is split at ";" (delimited) or into
  // lines.
  void SetSimpleFieldValue(const QString& fieldName, const QString& value, bool delimited);
  // A text property (FN, NOTE, TITLE …): one component with its ";" escaped; blank deletes it.
  void SetTextFieldValue(const QString& fieldName, const QString& value);
  void SetEmbeddedObjectField(const QString& fieldName, const TVCardEmbeddedObject* object);

  // Unmapped fields by name (case ignored, prefixes not compared; fields without a value,
  // which are not written, are passed over).
  virtual TVCardField* GetOtherFieldByName(const QString& name) const;
  QString GetOtherValue(const QString& name) const;
  void SetOtherValue(const QString& name, const QString& value);
  TVCardField* NewOtherField(const QString& vText);
  // Removes the unmapped fields with exactly this prefix and name; nothing for an empty prefix.
  void DeleteOtherFields(const QString& prefix, const QString& name);

  void SetPhoto(std::unique_ptr<TVCardEmbeddedObject> object) { FPhoto = std::move(object); }
  void SetLogo(std::unique_ptr<TVCardEmbeddedObject> object) { FLogo = std::move(object); }
  void SetSound(std::unique_ptr<TVCardEmbeddedObject> object) { FSound = std::move(object); }
  void SetKey(std::unique_ptr<TVCardEmbeddedObject> object) { FKey = std::move(object); }
  TVCardEmbeddedObject* Photo() const { return FPhoto.get(); }
  TVCardEmbeddedObject* Logo() const { return FLogo.get(); }
  TVCardEmbeddedObject* Sound() const { return FSound.get(); }
  TVCardEmbeddedObject* Key() const { return FKey.get(); }
  ICDContactOwner* Addressbook() const { return FAddressbook; }

  void ResetBatchStoring()
  {
    FToDelete = false;
    FToStore = false;
  }
  // With batch only flags the contact for the next batch store (an earlier batch's error
  // goes); otherwise stores it now (nothing for a contact without formatted name). A store
  // refused now leaves it flagged with the error, its changes kept (DavStoreNow).
  void Store(bool batch);
  // With batch only flags it (an earlier batch's error goes); otherwise deletes the resource
  // and then frees this contact.
  void Delete(bool batch);

  // Item lists. Deleting an address, phone number or URL also deletes the X-ABLABEL of its
  // group; the other kinds leave their group's labels.
  int AddressesCount() const { return static_cast<int>(FAddresses.size()); }
  int AddressLabelsCount() const { return static_cast<int>(FAddressLabels.size()); }
  int PhoneNumbersCount() const { return static_cast<int>(FPhoneNumbers.size()); }
  int EMailAddressesCount() const { return static_cast<int>(FEMailAddresses.size()); }
  int URLsCount() const { return static_cast<int>(FURLs.size()); }
  int IMsCount() const { return static_cast<int>(FIMs.size()); }
  int OtherFieldsCount() const { return static_cast<int>(FOtherFields.size()); }
  TVCardAddress* GetAddress(int index) const { return FAddresses.at(index).get(); }
  TVCardAddressLabel* GetAddressLabel(int index) const { return FAddressLabels.at(index).get(); }
  TVCardPhoneNumber* GetPhoneNumber(int index) const { return FPhoneNumbers.at(index).get(); }
  TVCardEMailAddress* GetEMailAddress(int index) const { return FEMailAddresses.at(index).get(); }
  TVCardURL* GetURL(int index) const { return FURLs.at(index).get(); }
  TVCardIM* GetIM(int index) const { return FIMs.at(index).get(); }
  TVCardField* GetOtherField(int index) const { return FOtherFields.at(index).get(); }
  TVCardAddress* NewAddress();
  TVCardAddressLabel* NewAddressLabel();
  TVCardPhoneNumber* NewPhoneNumber();
  TVCardEMailAddress* NewEmailAddress();
  TVCardURL* NewURL();
  TVCardIM* NewIM();
  void DeleteAddress(int index);
  void DeleteAddressLabel(int index);
  void DeletePhoneNumber(int index);
  void DeleteEMailAddress(int index);
  void DeleteURL(int index);
  void DeleteIM(int index);
  void DeleteOtherField(int index);
  void ClearAddresses() { FAddresses.clear(); }
  void ClearAddressLabels() { FAddressLabels.clear(); }
  void ClearPhoneNumbers() { FPhoneNumbers.clear(); }
  void ClearEMailAddresses() { FEMailAddresses.clear(); }
  void ClearURLs() { FURLs.clear(); }
  void ClearIMs() { FIMs.clear(); }
  void ClearOtherFields() { FOtherFields.clear(); }

  QString FUID;
  QString FHRef;
  TDateTime FLastModified;  // UTC, from the server
  QString FETag;
  bool FGetOnNextMultiget = false;
  bool FETagOnly = false;
  bool FToDelete = false;
  bool FToStore = false;
  bool FLoaded = false;
  bool FStored = false;
  TDavWorker* FStoreThread = nullptr;  // the worker storing it; guarded by the book
  QString FStoreError;
  // The server refused the last store because it holds a newer version: the contact keeps its
  // changes, and the server's version must be read and merged before it is stored again.
  bool FStale = false;
  // The text SetvCard read was one whole card: BEGIN:VCARD first, END:VCARD last and none
  // between. A card cut or damaged on the way is not, and its values are not to be trusted.
  bool FWhole = false;

  QString FFirstName, FLastName, FOtherNames, FPrefix, FSuffix, FFormattedName, FSortString, FNickNames, FNotes,
      FCategories, FEMailProgram, FClassification, FProductID, FVCardVersion, FDivisions, FRole, FTitle,
      FOrganization, FTimeZoneStr, FLatitude, FLongitude;
  TDateTime FLastRevised, FBirthDay, FAnniversary;

private:
  void Clear();
  void ReadField(std::unique_ptr<TVCardField> field);
  // The structured fields ReadField hands on, each with its joined value.
  void ReadAddress(const TVCardField& f, const QString& joined);
  void ReadPhone(const TVCardField& f, const QString& joined);
  void ReadEMail(const TVCardField& f, const QString& joined);
  void ReadURL(const TVCardField& f, const QString& joined);
  void ReadIM(const TVCardField& f, const QString& joined);
  std::unique_ptr<TVCardEmbeddedObject> ParseEmbeddedObject(const TVCardField& field);
  void WriteItems();

  ICDContactOwner* FAddressbook;
  // The texts of the dates read without a year, by property name, to be written back as they
  // came while the date stays.
  std::map<QString, QString> FYearlessTexts;
  std::vector<std::unique_ptr<TVCardField>> FVCardFields;
  std::vector<std::unique_ptr<TVCardField>> FOtherFields;
  std::unique_ptr<TVCardEmbeddedObject> FPhoto, FKey, FSound, FLogo;
  std::vector<std::unique_ptr<TVCardAddress>> FAddresses;
  std::vector<std::unique_ptr<TVCardAddressLabel>> FAddressLabels;
  std::vector<std::unique_ptr<TVCardPhoneNumber>> FPhoneNumbers;
  std::vector<std::unique_ptr<TVCardEMailAddress>> FEMailAddresses;
  std::vector<std::unique_ptr<TVCardURL>> FURLs;
  std::vector<std::unique_ptr<TVCardIM>> FIMs;
};
