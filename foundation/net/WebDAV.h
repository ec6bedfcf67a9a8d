#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Exception.h"

class TWebDAV;
class TWDObject;

// A request the server refused or that could not be made. The message is the server's status
// line ("HTTP/1.1 401 Unauthorized") when it answered, which callers compare.
ZELK_DECLARE_EXCEPTION(EWebDAV, Exception)

// The progress of a transfer; setting Cancel stops it.
using TWDProgressEvent = std::function<void(TWDObject* Sender, int64_t Position, int64_t Total, bool& Cancel)>;
// One line of the request log.
using TOnLog = std::function<void(TWebDAV* Sender, const QString& Text)>;

// One file or folder on the server, as the last PROPFIND saw it. A folder owns its loaded
// children; the client owns the root.
class TWDObject
{
public:
  explicit TWDObject(TWebDAV* WebDAV);
  TWDObject(const TWDObject&) = delete;
  TWDObject& operator=(const TWDObject&) = delete;

  int GetChildsCount();
  TWDObject* GetChild(int Index);
  // The first child with this file name, the letters A to Z compared without case.
  TWDObject* FindChildObject(const QString& FileName);
  // The percent-decoded last segment of the address.
  QString GetFileName() const;
  // Drops the loaded children; they are read again on the next use.
  void Reset();

  // MKCOL of a new folder inside this one; returns its object.
  TWDObject* CreateFolder(const QString& NewFolderName);
  // PUTs Data as a new file inside this folder and returns its object once the transfer has
  // ended; a failed transfer raises and adds no child. The client's OnProgress follows it.
  TWDObject* UploadNewFile(const QString& Filename, const QByteArray& Data);
  // DELETE of this object, which is then removed from its parent (and freed).
  void Delete();

  QString FHRef;  // absolute, percent-encoded, without a trailing "/"
  bool FIsFolder = false;
  QString FDisplayName;
  QString FETag;
  QDateTime FLastModified;  // UTC
  QDateTime FCreated;       // UTC
  QString FContentType;
  uint32_t FSize = 0;
  int64_t FAvailableBytes = -1;  // -1: the server reports no quota (or none that limits)
  int64_t FUsedBytes = 0;
  TWDObject* FParentObject = nullptr;
  TWebDAV* FWebDAV;

private:
  friend class TWebDAV;
  void LoadChildren();
  QString ChildURL(const QString& Name) const;
  TWDObject* AddChild(const QString& HRef, bool IsFolder);

  std::vector<std::unique_ptr<TWDObject>> FChildObjects;
  bool FChildrenLoaded = false;
};

// The WebDAV client: talks to one folder on a server (BaseURL), mirrors it as a tree of
// objects read on demand, and changes the server by MKCOL, PUT, DELETE and MOVE. Requests
// send Basic credentials with the first request, follow up to 10 redirects and raise EWebDAV
// with the server's status line on an answer outside 2xx. One thread uses a client at a time.
class TWebDAV
{
public:
  TWebDAV();
  ~TWebDAV();
  TWebDAV(const TWebDAV&) = delete;
  TWebDAV& operator=(const TWebDAV&) = delete;

  QString UserName;
  QString Password;
  QString ProxyServer;
  uint16_t ProxyPort = 0;
  QString ProxyUsername;
  QString ProxyPassword;
  int ProxyType = 0;  // 0 none, 1 HTTP, 2 SOCKS 4, 3 SOCKS 5
  // The Connection header of the following requests ("keep-alive"); empty: none is sent.
  QByteArray ConnectionHeader;
  // Keeps transferred bodies out of the log: each is logged as its byte count.
  bool HideBinaryData = false;
  TOnLog OnLog;
  TWDProgressEvent OnProgress;

  QString BaseURL() const { return FBaseURL; }
  // A new address drops the tree; "/" is appended when missing.
  void SetBaseURL(const QString& Value);
  // The object of the base URL, read once with a PROPFIND of depth 0 and kept; nullptr when
  // the answer names none.
  TWDObject* GetRootObject();
  // Drops the tree and reads the root and all folders below it again.
  void LoadAll();
  void Reset();

  // MOVE of a percent-encoded source address to a destination address.
  void Move(const QString& Source, const QString& Destination, bool Overwrite, const QByteArray& Depth);

  // One request; raises EWebDAV unless the answer's code is 2xx (or listed in Accepted).
  QByteArray Request(const QByteArray& Method, const QString& Url, const QList<QByteArray>& Headers,
                     const QByteArray& Body, const QList<long>& Accepted = {}, TWDObject* Sender = nullptr);

  // The body of every PROPFIND.
  static QByteArray PropFindBody();
  // The status line callers compare ("HTTP/1.1 401 Unauthorized") for an answer's code and
  // the line that came: an HTTP/2 answer has no reason phrase, and an HTTP/1.1 server may
  // leave it out; both get the standard one.
  static QString StatusLine(long Status, const QByteArray& Received);
  // Percent-encodes an address's path (letters, digits and "-._~/:@!$&'()*+,;=" stay).
  static QString EncodeURL(const QString& Url);
  static QString DecodeURL(const QString& Url);

private:
  friend class TWDObject;
  // The responses of a multistatus answer: href (completed with the base's scheme and host,
  // without trailing "/") and the object filled from its properties, for each response whose
  // properties came with "200 OK".
  std::vector<std::unique_ptr<TWDObject>> ParseMultiStatus(const QByteArray& Xml, bool SkipFirst);
  void Log(const QString& Text);

  QString FBaseURL;
  std::unique_ptr<TWDObject> FRootObject;
};
