#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/db/DB.h"
#include "foundation/core/DateTime.h"
#include "model/items/ObjectList.h"

class QPainter;
class TMailIconList;
class TMailIconFetches;

// Pictures of mail senders: a fetched picture (the avatar service, else the icon of the
// sender's site), or while there is none a letter avatar, the initials on a coloured disc.

// Where sender pictures come from, and whether they are fetched at all. Fetching tells the
// avatar service and the sender's site that mail arrived, so it is off until the user turns it
// on; nothing is fetched while the program works offline either.
struct TMailIconSettings
{
  bool FetchEnabled = false;
  // The avatar service: "<AvatarURL>/avatar/<sha256 of the address>.png?d=404".
  QString AvatarURL = QStringLiteral("https://gravatar.com");
  // The sender's site; "%1" is the domain of the address.
  QString SiteURL = QStringLiteral("http://%1");
  // Domains of public webmail: never asked for a site icon. The first two are those whose
  // users' names are not compared with the domain.
  QStringList WebmailDomains = {QStringLiteral("gmail.com"), QStringLiteral("outlook.com"), QStringLiteral("mail.ru")};
  // Limits of what is read and decoded.
  int64_t MaxPageBytes = 1024 * 1024;
  int64_t MaxIconBytes = 512 * 1024;
  int MaxIconSide = 1024;
  // The whole fetch of one sender ends after this long.
  int TotalTimeoutMs = 15000;
};

class TMailIcon
{
public:
  explicit TMailIcon(TMailIconList* List);

  int32_t GetidMailIcon() const { return FidMailIcon; }
  const QImage& GetIcon() const { return FIcon; }
  void SetIcon(const QImage& Icon);

  // Draws the picture (circular when its corners are opaque) or the letter avatar into Rect,
  // and starts a refresh of a picture older than three days unless NoImage.
  void DrawIcon(QPainter& Painter, const QRect& Rect, bool NoImage);
  // At most two letters: the first letter or digit of the first word, and of the first later
  // word that begins with one.
  QString Initials() const;

  void LoadFromSQL(TFbSQL& Row);
  // The row when modified, in write transaction 1 (its own unless InTransaction).
  void Store(bool InTransaction);

  TDateTime LastChanged;
  bool Modified = true;
  QString EMail;
  QString Source;
  int32_t Color;

private:
  TMailIconList* FList;
  int32_t FidMailIcon;
  QImage FIcon;
  bool FStored = false;
};

// The pictures of every sender of the vault, loaded at once and stored when the list goes.
// Fetches run on worker threads, at most ten at once; their results come back queued to the
// thread that made the list, which alone touches the entries and the vault. Destroying the
// list stops the fetches and waits for the workers.
class TMailIconList : public TObjectList<TMailIcon>
{
public:
  explicit TMailIconList(TDB& DB, TMailIconSettings Settings = {});
  ~TMailIconList();

  TDB& GetDB() const { return FDB; }
  const TMailIconSettings& GetSettings() const { return FSettings; }

  TMailIcon* AddNew();
  // Exact address, from the last; -1.
  int IndexOfIcon(const QString& EMail) const;
  // The entry of the sender (a new one when there is none), its Source from the name's words
  // or else the address.
  TMailIcon* FindIcon(const QString& EMail, const QString& Name);
  void LoadAll();
  void Store(bool InTransaction);

  // Starts the fetch of the entry's picture unless one runs for it; its time is stamped now,
  // so a failed fetch waits three days.
  void StartFetch(TMailIcon& Icon);
  bool IsFetching(const TMailIcon& Icon) const;
  // Fetches queued or running.
  int PendingFetches() const;

  // A fetched picture was stored.
  std::function<void(TMailIcon& Icon)> OnIconLoaded;

private:
  friend class TMailIconFetches;
  void FetchDone(int32_t idMailIcon, const QByteArray& Bytes);

  TDB& FDB;
  TMailIconSettings FSettings;
  std::unique_ptr<TMailIconFetches> FFetches;  // lives on the owning thread; results are queued to it
};

// The address looks like a company's or a service's rather than a person's.
bool MailIsCorporate(const QString& EMail);
// Equal, or both at least 5 characters long and sharing a run of 4 characters.
bool Similar4(const QString& A, const QString& B);
// The picture bytes for a sender (the avatar service, else the site icon); empty when none.
// Blocks for at most the settings' overall time-out; Cancel ends it early.
QByteArray FetchSenderPicture(const QString& EMail, const QString& Source, const TMailIconSettings& Settings,
                              const std::atomic<bool>* Cancel);
// The image the bytes hold when they are within the settings' limits; a null image otherwise.
QImage DecodeSenderPicture(const QByteArray& Bytes, const TMailIconSettings& Settings);
