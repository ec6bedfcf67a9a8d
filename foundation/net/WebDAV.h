#pragma once

#include <QByteArray>
#include <QHash>
#include <QDateTime>
#include <QList>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/core/ManualResetEvent.h"
#include "platform/core/Exception.h"

class QIODevice;
class THttpSession;
struct THttpRequest;
struct THttpReply;
class TWebDAV;
class TWDObject;
class TWDWorker;

// A request the server refused or that could not be made. The message is the server's status
// line ("HTTP/1.1 401 Unauthorized") when it answered, which callers compare.
ZELK_DECLARE_EXCEPTION(EWebDAV, Exception)
// The server's certificate did not verify and its key is not the one the client trusts.
ZELK_DECLARE_EXCEPTION(EWebDAVCertificate, EWebDAV)

// Whether an address begins with its scheme ("https://…"). A path may hold "://" further on,
// in a name or its query, and is still a path.
bool IsAbsoluteURL(const QString& Url);

enum TWDOperationType
{
  wdotNone,
  wdotDownload,
  wdotUpload,
  wdotDelete,
};

// The callbacks of queued operations run on the worker's thread, never on the caller's.
// The progress of a transfer; setting Cancel stops it.
using TWDProgressEvent = std::function<void(TWDObject* Sender, int64_t Position, int64_t Total, bool& Cancel)>;
// Once per operation, with an empty message on success.
using TWDProgressDone = std::function<void(TWDObject* Sender, const QString& ErrorMessage)>;
// Before a transfer begins; may swap its stream and user data.
using TWDProgressStart = std::function<void(TWDObject* Sender, QIODevice*& Stream, void*& UserData)>;
// Asked when a downloaded file's check value does not match the encryption password: set a new
// password on the client, or Cancel.
using TWrongEncryptionPasswordEvent = std::function<void(TWebDAV* Sender, bool& Cancel)>;
// One line of the request log.
using TOnLog = std::function<void(TWebDAV* Sender, const QString& Text)>;

// One file or folder on the server, as the last PROPFIND saw it. A folder owns its loaded
// children; the client owns the root.
class TWDObject
{
public:
  explicit TWDObject(TWebDAV* WebDAV);
  // An object whose operation waits in the queue leaves it; one whose operation runs is
  // cancelled and waited for.
  ~TWDObject();
  TWDObject(const TWDObject&) = delete;
  TWDObject& operator=(const TWDObject&) = delete;

  int GetChildsCount();
  TWDObject* GetChild(int Index);
  // The first child with this file name, the letters A to Z compared without case.
  TWDObject* FindChildObject(const QString& FileName);
  // The percent-decoded last segment of the address.
  QString GetFileName() const;
  QString GetDisplayName() const { return FDisplayName; }
  QDateTime GetLastModifiedInLocalTZ() const { return FLastModified.toLocalTime(); }
  QDateTime GetCreatedInLocalTZ() const { return FCreated.toLocalTime(); }
  // Counts of the children (loaded as needed); Recursive goes into sub-folders, where a
  // folder counts once beside its contents.
  int GetFilesCount(bool Recursive);
  int GetFoldersCount(bool Recursive);
  int GetObjectsCount(bool Recursive);
  uint32_t GetFilesSize(bool Recursive);
  // Whether Obj (compared by address) is one of this object's ancestors.
  bool HasParent(const TWDObject* Obj) const;
  // Drops the loaded children; they are read again on the next use.
  void Reset();
  // Takes the object out of its parent's children, which frees it.
  void RemoveLocally();

  // MKCOL of a new folder inside this one; returns its object.
  TWDObject* CreateFolder(const QString& NewFolderName);
  // A new file object inside this folder, without a request: for an upload to come.
  TWDObject* NewFileObject(const QString& Name);
  // PUTs Data as a new file inside this folder and returns its object once the transfer has
  // ended; a failed transfer raises and adds no child. The client's OnProgress follows it.
  TWDObject* UploadNewFile(const QString& Filename, const QByteArray& Data);
  // Deletes this object on the server, then removes it from its parent (which frees it: nothing
  // of it may be used after). Multithreaded queues the DELETE instead; its done callback tells
  // the outcome and the object stays in the tree.
  void Delete(bool Multithreaded = false, void* UserData = nullptr);
  // MOVE into the folder Destination under the same name; the object moves there in the tree.
  void MoveObject(TWDObject* Destination, bool Overwrite);
  // COPY into the folder Destination under the same name; returns the copy's object.
  TWDObject* CopyObject(TWDObject* Destination, bool Overwrite);
  // MOVE to NewName in the same folder, replacing a file of that name.
  void Rename(const QString& NewName);

  // Queued transfers, run by the client's workers. Stream stays the caller's; it must live
  // until the done callback. Wait blocks until the transfer has ended (serving calls to the
  // main thread when called there) and raises its error. A second operation on an object
  // that is queued or running raises "Some operation is in progress".
  // A download writes the file (decrypted when the client has an encryption password) at the
  // stream's position; an answer larger than MaxBytes fails the transfer.
  void DownloadFile(QIODevice* Stream, void* UserData, bool Wait, int64_t MaxBytes);
  // PUTs the stream from its position (encrypted when the client has an encryption password);
  // FETag takes the answer's ETag.
  void UpdateFile(QIODevice* Stream, void* UserData, bool Wait);
  // A new child file, uploaded from Stream. When its first upload fails, the object leaves its
  // parent (it is kept alive by the client until it goes, for a caller that did not wait).
  TWDObject* UploadNewFile(const QString& FileName, QIODevice* Stream, bool Wait, void* UserData = nullptr);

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

  // The outcome of the last queued operation, empty on success; read it after its done step.
  QString FErrorMessage;
  TWDOperationType FCurrentOperation = wdotNone;
  // Incremented when an upload starts, 0 when it has ended well, the largest integer after a
  // cancel.
  int FUploadAttempt = 0;
  // Made by UploadNewFile; its first upload has not ended well yet.
  bool FUploadByNew = false;
  void* FUserData = nullptr;
  // Further header lines of its queued requests ("If-Match: \"tag\"" makes an upload fail with
  // 412 when the file changed since it was read).
  QList<QByteArray> FRequestHeaders;
  // The object's own callbacks; the client's defaults fill those left empty when it is queued.
  TWDProgressStart FOnStart;
  TWDProgressEvent FOnProgress;
  TWDProgressDone FOnDone;

private:
  friend class TWebDAV;
  void LoadChildren();
  QString ChildURL(const QString& Name) const;
  TWDObject* AddChild(const QString& HRef, bool IsFolder);
  void CopyProperties(const TWDObject& From);
  std::unique_ptr<TWDObject> Detach();
  void CheckMoveTarget(const TWDObject* Destination, const char* Verb) const;
  void Enqueue(TWDOperationType Operation, QIODevice* Stream, void* UserData, int64_t MaxBytes);
  void WaitForTransfer();

  std::vector<std::unique_ptr<TWDObject>> FChildObjects;
  // The children by their names as FindChildObject compares them, made by its first call after
  // they changed: a folder of thousands of files is searched once per file by a sync run.
  QHash<QString, TWDObject*> FChildIndex;
  void ChildrenChanged() { FChildIndex.clear(); }
  bool FChildrenLoaded = false;
  QIODevice* FOperationStream = nullptr;
  int64_t FMaxBytes = 0;
  TWDWorker* FProgressThread = nullptr;
  TManualResetEvent FFileTransferWaitEvent{true};
  TManualResetEvent FThreadTerminateWaitEvent{true};
};

// The WebDAV client: talks to one folder on a server (BaseURL), mirrors it as a tree of
// objects read on demand, and changes the server by MKCOL, PUT, GET, DELETE, MOVE and COPY.
// Requests send Basic credentials with the first request, follow up to 10 redirects and raise
// EWebDAV with the server's status line on an answer outside 2xx. One thread uses a client and
// its tree at a time; only the queued transfers run elsewhere, on at most MaxThreads workers
// that each keep one connection.
class TWebDAV
{
public:
  TWebDAV();
  // Cancels the queued and running transfers and waits for them.
  ~TWebDAV();
  TWebDAV(const TWebDAV&) = delete;
  TWebDAV& operator=(const TWebDAV&) = delete;

  // Read by a worker when it starts an operation.
  QString UserName;
  QString Password;
  // Applied to every request, the workers' too, through ApplyProxySettings.
  QString ProxyServer;
  uint16_t ProxyPort = 0;
  QString ProxyUsername;
  QString ProxyPassword;
  int ProxyType = 0;  // 0 none, 1 HTTP, 2 SOCKS 4, 3 SOCKS 5
  // The Connection header of the following requests ("keep-alive"); empty: none is sent.
  QByteArray ConnectionHeader;
  // The public key ("sha256//…") of the one certificate the user trusted for this server,
  // which then passes without a verified chain; empty: the certificate must verify.
  QByteArray TrustedPublicKey;
  // Keeps transferred bodies out of the log: each chunk is logged as its byte count.
  bool HideBinaryData = false;
  // Receives the log of the client and of its workers, one call per line, never two at once.
  TOnLog OnLog;
  // Defaults of the queued operations' callbacks.
  TWDProgressEvent OnProgress;
  TWDProgressDone OnDone;
  TWDProgressStart OnStart;
  TWrongEncryptionPasswordEvent OnWrongEncryptionPassword;

  QString BaseURL() const { return FBaseURL; }
  // A new address drops the tree; "/" is appended when missing.
  void SetBaseURL(const QString& Value);
  // The object of the base URL, read once with a PROPFIND of depth 0 and kept; nullptr when
  // the answer names none.
  TWDObject* GetRootObject();
  // Drops the tree and reads the root and all folders below it again.
  void LoadAll();
  void Reset();

  // When not empty, uploads are encrypted and downloads decrypted with it. Any thread.
  void SetEncryptionPassword(const QString& Value);
  QString EncryptionPassword() const;
  // An encrypted file of the bytes of Source from its position on, into Dest (emptied first).
  void EncryptStream(QIODevice& Source, QIODevice& Dest);
  // The content of the encrypted file Source into Dest at its position. A check value that does
  // not match the password asks OnWrongEncryptionPassword again until it matches (true) or the
  // handler cancels (false, nothing written); without a handler it raises "Wrong password".
  bool DecryptStream(QIODevice& Source, QIODevice& Dest);

  // The most workers at a time (10 at first); 0 counts as 1.
  void SetMaxThreads(int Value);
  int MaxThreads() const;
  // The operations queued and running now.
  int UndoneOperationsCount() const;
  // Empties the queue, cancels the running transfers (a running delete ends by itself) and
  // waits until none runs.
  void CancelAll();
  // Waits until no operation is queued or running (their done steps ended too).
  void WaitAll();
  // Any thread: stops the request the client runs now and every transfer, running or queued,
  // at once, and fails whatever the client is asked after (a run that was stopped).
  void Abort();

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

  // The responses of a multistatus answer: href (completed with the base's scheme and host,
  // without trailing "/") and the object filled from its properties, for each response whose
  // properties came with "200 OK". Raises EWebDAV on XML it cannot read.
  std::vector<std::unique_ptr<TWDObject>> ParseMultiStatus(const QByteArray& Xml, bool SkipFirst);

private:
  friend class TWDObject;
  friend class TWDWorker;
  // A request with the client's credentials, proxy and log.
  THttpRequest NewRequest(const QByteArray& Method, const QString& Url, const QList<QByteArray>& Headers) const;
  // Performs it on Session; raises EWebDAV as Request does.
  static THttpReply Perform(THttpSession& Session, const THttpRequest& Http, const QList<long>& Accepted);
  void Log(const QString& Text);
  void LogTraffic(bool Incoming, const QByteArray& Data);

  // Queue (all under FQueueLock).
  void ProcessQueue();
  void RunWorker(TWDWorker* Worker);
  void RunOperation(TWDWorker& Worker, TWDObject* Object);
  void DoneStep(TWDObject* Object, const QString& Message);
  void Dequeue(TWDObject* Object);

  QString FBaseURL;
  std::unique_ptr<TWDObject> FRootObject;
  std::unique_ptr<THttpSession> FHTTP;

  mutable std::mutex FPasswordLock;
  QString FEncryptionPassword;
  std::mutex FLogLock;

  mutable std::mutex FQueueLock;
  std::condition_variable FQueueChanged;
  int FMaxThreads = 10;
  std::vector<TWDObject*> FOperationsQueue;
  std::vector<TWDObject*> FObjectsInProcess;
  // Queued plus running operations whose done step has not ended; FCancelAllWaitEvent is set
  // when it comes back to 0, under the same lock.
  int FPending = 0;
  TManualResetEvent FCancelAllWaitEvent{true};
  std::vector<std::unique_ptr<TWDWorker>> FWorkers;
  bool FStopping = false;
  bool FAborted = false;
  // Objects a failed first upload took out of the tree, freed with the client.
  std::vector<std::unique_ptr<TWDObject>> FDropped;
};
