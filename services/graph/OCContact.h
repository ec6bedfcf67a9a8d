#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TOutlookCom;
class TPicture;

// A contact folder of the signed-in user.
class TOCContactFolder
{
public:
  explicit TOCContactFolder(TOutlookCom& client) : FOutlookCom(&client) {}
  TOutlookCom& OutlookCom() const { return *FOutlookCom; }
  QString ID() const { return FID; }
  QString DisplayName() const { return FDisplayName; }
  QString ParentFolderID() const { return FParentFolderID; }
  // Resets the folder and reads a folder object.
  void ParseJSON(const QByteArray& text);

private:
  TOutlookCom* FOutlookCom;
  QString FDisplayName;
  QString FID;
  QString FParentFolderID;
};

struct TOCEMailAddress
{
  QString Name;
  QString Address;
};

// A contact's postal address (a mailbox is TOCAddress).
struct TOCPostalAddress
{
  QString CountryOrRegion;
  QString Street;
  QString PostalCode;
  QString State;
  QString City;
};

// A personal contact of the signed-in user, which the client's contact list owns. Its photo
// (JPEG or PNG) is loaded and stored apart from its fields.
class TOCContact
{
public:
  explicit TOCContact(TOutlookCom& client);
  ~TOCContact();

  TOutlookCom& OutlookCom() const { return *FOutlookCom; }
  const QString& ID() const { return FID; }
  const QString& ChangeKey() const { return FChangeKey; }
  const QDateTime& CreatedDateTime() const { return FCreatedDateTime; }
  const QDateTime& LastModifiedDateTime() const { return FLastModifiedDateTime; }
  bool IsDeleted() const { return FIsDeleted; }

  QString ParentFolderID;  // empty: the default folder
  QString DisplayName, FileAs, GivenName, Initials, MiddleName, NickName, Surname, Title, YomiGivenName, YomiSurname,
    YomiCompanyName, Generation, JobTitle, CompanyName, Department, OfficeLocation, Profession, BusinessHomePage,
    AssistantName, Manager, SpouseName, MobilePhone;
  QString PersonalNotes;  // line breaks as CR LF
  QDateTime Birthday;     // invalid: none
  QStringList IMAddresses, HomePhones, BusinessPhones, Children, Categories;
  // Absent addresses are not sent.
  std::unique_ptr<TOCPostalAddress> HomeAddress, BusinessAddress, OtherAddress;

  static constexpr int MaxEMailAddresses = 3;
  int EMailAddressesCount() const { return int(FEMailAddresses.size()); }
  TOCEMailAddress& GetEMailAddress(int Index) { return FEMailAddresses[size_t(Index)]; }
  // Raises "Service does not allow more than 3 email addresses" at the fourth.
  TOCEMailAddress& NewEmailAddress();
  void DeleteEMailAddress(int Index);
  void ClearEMailAddresses() { FEMailAddresses.clear(); }

  const TPicture* Photo() const { return FPhoto.get(); }
  // A PNG photo is kept as PNG, any other picture becomes JPEG; null removes the photo. Either
  // way the photo goes with the next store.
  void SetPhoto(const TPicture* Value);
  bool PhotoChanged() const { return FPhotoChanged; }

  // Reads a contact object (also a delta entry: "@removed" marks it deleted with the bare id).
  void ParseJSON(const QByteArray& Text);
  QByteArray GetJSON() const;
  // Creates or updates the contact, reads the reply back, then stores a changed photo.
  void Store();
  // Reads the photo; a 404 leaves photo and flag as they were, a reply that is neither JPEG nor
  // PNG leaves the contact without one.
  void LoadPhoto();
  void StorePhoto();

private:
  void Reset();

  TOutlookCom* FOutlookCom;
  QString FID;
  QString FChangeKey;
  QDateTime FCreatedDateTime;
  QDateTime FLastModifiedDateTime;
  std::vector<TOCEMailAddress> FEMailAddresses;
  bool FIsDeleted = false;
  std::unique_ptr<TPicture> FPhoto;
  bool FPhotoChanged = false;
};
