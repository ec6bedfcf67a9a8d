#pragma once

#include "foundation/net/DavConnection.h"
#include "services/dav/DavWorker.h"
#include "services/vcard/CDContact.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TCDAddressbook;

using TCardDAVStoreProgressEvent =
    std::function<void(TCDAddressbook* sender, uint32_t current, uint32_t total, bool& cancel)>;
using TCardDAVStoreErrorEvent = std::function<void(TCDContact* sender, const QString& errorMessage)>;
using TCardDAVLogEvent = std::function<void(TCDAddressbook* sender, const QString& text)>;

// The client of one CardDAV address book: finds the user's address books (principal, home set,
// the well-known address), makes and deletes them, lists the contacts with their entity tags,
// downloads them in multiget batches on worker threads, and stores or deletes them one by one
// or in a batch on worker threads. Every call runs on its caller's thread and returns only
// after the workers it started have ended; StopAllThreads may be called from another thread.
class TCDAddressbook : public ICDContactOwner
{
public:
  TCDAddressbook();
  ~TCDAddressbook() override;
  TCDAddressbook(const TCDAddressbook&) = delete;
  TCDAddressbook& operator=(const TCDAddressbook&) = delete;

  QString GetBaseURL() const { return FBaseURL; }
  void SetBaseURL(const QString& value);
  QString GetUserName() const { return FSettings.UserName; }
  void SetUserName(const QString& value);
  QString GetPassword() const { return FSettings.Password; }
  void SetPassword(const QString& value);
  void SetProxy(const TProxySettings& proxy);
  // The account's trusted self-signed certificate (see TDavSettings).
  void SetTrustedPublicKey(const QByteArray& key);
  void SetOnCertificateTrusted(std::function<void(const QByteArray&)> handler);
  bool IsiCloud() const;

  // Discovery.
  QString GetUserPrincipal();
  QString GetAddressbookHomeSet();
  // Display name "=" URL of each address book, with FCTags parallel to it.
  const QStringList& GetAddressbooks();
  const QStringList& Addressbooks() const { return FAddressbooks; }
  const QStringList& CTags() const { return FCTags; }
  // The user's address book on iCloud: its home set found from the contacts service's root
  // (RootURL; iCloud's own when empty), with Basic credentials sent with the first request, and
  // the home set's "card/" book made the base URL. Raises "Credentials not set" without a user
  // name or password; a failed lookup raises and leaves the base URL as it was.
  void GetiCloudAddressbookURL(const QString& rootURL = QString());
  bool BaseURLIsAddressbook();
  QString GetAddressbookCTag();
  QString GetAddressbookDisplayName();

  void CreateAddressbook(const QString& newAddressbookName);
  void RenameAddressbook(const QString& newAddressbookName);
  void ChangeDisplayName(const QString& url, const QString& value);
  void DeleteAddressbook();

  // Contacts.
  void LoadContactsETags();
  // The book's sync token (RFC 6578), read before a listing so that the changes the listing may
  // miss are reported by the next LoadChanges; empty when the server keeps none.
  QString GetSyncToken();
  // The changes since Token by a sync-collection report of level 1: the changed cards with their
  // ETags, as LoadContactsETags lists them, into a fresh list; Removed gets the hrefs the server
  // names as gone and NewToken the token of this state. False, with the list empty, when the
  // server does not answer with one (a token it no longer knows, the report not supported, an
  // answer that cannot be read): the caller lists the whole book instead. An empty Token asks for
  // every card (see DavLoadChanges).
  bool LoadChanges(const QString& Token, QString& NewToken, QStringList& Removed);
  void LoadAllContacts();
  void MultiGet();
  void MultiGet(uint16_t maxThreads, uint16_t itemsInThread);
  void BatchStore(uint16_t maxThreads);
  void ResetBatchStoring();
  TCDContact* NewContact();
  TCDContact* GetContact(int index) const { return FContacts.at(index).get(); }
  int ContactCount() const { return static_cast<int>(FContacts.size()); }
  TCDContact* ContactWithHRef(const QString& href) const;
  int IndexOfContact(const QString& id) const;

  // Cancels what runs: the client's request, every worker's, the multiget and the batch store.
  void StopAllThreads();

  // Reads a multiget (or listing) answer into the contacts; with collect, the hrefs of
  // responses without address data are appended to hrefs as request lines.
  void ParseMultigetResponse(bool collect, const QString& response, QString& hrefs, TDateTime earliest);

  QString UsedMIMEType() const;
  QString LoadError() const;

  // ICDContactOwner
  QString ContactBaseURL() const override { return FBaseURL; }
  QByteArray DownloadObject(const QString& url, QString& contentType) override;
  void StoreContact(TCDContact& contact) override;
  void DeleteContact(TCDContact& contact) override;

  TCardDAVStoreProgressEvent FOnBatchStoreProgress;
  TCardDAVStoreErrorEvent FOnStoreError;
  TCardDAVLogEvent FOnLog;

  // The largest embedded object (photo, logo, sound, key) a URI may give.
  static constexpr int64_t MaxObjectBytes = 10 * 1024 * 1024;

private:
  void CheckBaseURL();
  // A Depth 1 listing (ETags only, or with the vCards) into a fresh contact list.
  void LoadListing(const QByteArray& method, const QByteArray& body, bool withData);
  TDavResponse Request(const QByteArray& method, const QString& url, const QList<QByteArray>& headers,
                       const QByteArray& body, int maxRedirects = 10);
  // The resource URL a contact is stored at, and the PUT of it over connection.
  QString ResourceURL(const TCDContact& contact) const;
  void PutContact(TDavConnection& connection, TCDContact& contact);
  void DeleteResource(TDavConnection& connection, const TCDContact& contact);
  bool Accepted(const QString& href, const QString& contentType);
  void RemoveContact(const TCDContact* contact);
  TDavWorker* StartWorker(std::function<void(TDavWorker&)> work);

  TDavSettings FSettings;
  std::unique_ptr<TDavConnection> FHTTP;
  QString FBaseURL;
  std::vector<std::unique_ptr<TCDContact>> FContacts;
  QString FUsedMIMEType = QStringLiteral("text/x-vcard");
  QStringList FAddressbooks;
  QStringList FCTags;
  std::atomic<bool> FCancelMultiget{false};
  std::atomic<bool> FCancelStore{false};
  QString FLoadError;
  // The workers; its lock guards the contact list while they run, the contacts' FStoreThread,
  // FLoadError and FUsedMIMEType. Last, so that it ends (its workers joined) first.
  mutable TDavWorkerPool FWorkers;
};
