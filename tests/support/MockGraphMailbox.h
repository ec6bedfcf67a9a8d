#pragma once

#include "MockGraph.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <map>
#include <mutex>
#include <vector>

// The mail of a mock Graph service, kept as the service keeps it: messages by id in folders,
// and the answers a mail client lives on. A move gives the message a new id, as the service
// does (a copy gets one too); an upload of a MIME text makes a new message in "Drafts"; PATCH changes the read state
// and the follow-up flag; DELETE removes; "$value" is the message's source. A folder's delta
// listing ("…/mailFolders/{id}/messages/delta") answers every message the first time and, from
// the token it hands out, only what changed since: changed messages, and removed ones as
// "@removed" entries; the plain listing and the folder itself are answered too. Messages carry
// their source's header lines. Every PATCH body is kept as sent.
class TMockGraphMailbox
{
public:
  struct TMessage
  {
    QString ID;
    QString Folder;
    QByteArray MIME;
    bool IsRead = false;
    bool Flagged = false;
    QDateTime Created;
    int Changed = 0;  // the change count of the mailbox when the message last changed
    bool Removed = false;
  };

  explicit TMockGraphMailbox(TMockGraph& Graph) : FGraph(Graph)
  {
    Graph.On("GET", "/v1.0/me", "200 OK", R"({"id":"u1","userPrincipalName":"me@example.test"})");
    Graph.HandlePrefix("PATCH", "/v1.0/me/messages/", [this](const ZelkTest::TLoopbackRequest& R) { return Patch(R); });
    Graph.HandlePrefix("DELETE", "/v1.0/me/messages/", [this](const ZelkTest::TLoopbackRequest& R) { return Delete(R); });
    Graph.HandlePrefix("GET", "/v1.0/me/messages/", [this](const ZelkTest::TLoopbackRequest& R) { return Source(R); });
    Graph.HandlePrefix("POST", "/v1.0/me/messages", [this](const ZelkTest::TLoopbackRequest& R) { return Post(R); });
    Graph.HandlePrefix("GET", "/v1.0/me/mailFolders/", [this](const ZelkTest::TLoopbackRequest& R) { return Delta(R); });
    Graph.HandlePrefix("POST", "/v1.0/me/mailFolders", [this](const ZelkTest::TLoopbackRequest& R) { return NewFolder(R); });
    Graph.HandlePrefix("PATCH", "/v1.0/me/mailFolders/",
                       [this](const ZelkTest::TLoopbackRequest& R) { return RenameFolder(R); });
    Graph.HandlePrefix("DELETE", "/v1.0/me/mailFolders/",
                       [this](const ZelkTest::TLoopbackRequest& R) { return DeleteFolder(R); });
  }

  struct TFolder
  {
    QString ID, Name, Parent, WellKnown;
  };
  // A folder of the mailbox below Parent (the root "msgfolderroot" when empty). Until one is
  // added, any folder id is answered as an empty folder of that name.
  void AddFolder(const QString& ID, const QString& Name, const QString& Parent = {}, const QString& WellKnown = {})
  {
    std::lock_guard lock(FLock);
    FFolders.push_back({ID, Name, Parent.isEmpty() ? QStringLiteral("root") : Parent, WellKnown});
  }
  // Removes a folder as another client does.
  void RemoveFolder(const QString& ID)
  {
    std::lock_guard lock(FLock);
    std::erase_if(FFolders, [&](const TFolder& Folder) { return Folder.ID == ID; });
  }
  std::vector<TFolder> Folders() const
  {
    std::lock_guard lock(FLock);
    return FFolders;
  }

  // A message of the folder; its id.
  QString Add(const QString& Folder, const QByteArray& MIME, bool IsRead = false,
              const QDateTime& Created = QDateTime::currentDateTimeUtc())
  {
    std::lock_guard lock(FLock);
    const QString ID = NewID();
    FMessages[ID] = {ID, Folder, MIME, IsRead, false, Created, ++FChanges, false};
    return ID;
  }
  // Removes a message as another client does.
  void Remove(const QString& ID)
  {
    std::lock_guard lock(FLock);
    TMessage& Message = FMessages.at(ID);
    Message.Removed = true;
    Message.Changed = ++FChanges;
  }
  std::vector<TMessage> Messages() const
  {
    std::lock_guard lock(FLock);
    std::vector<TMessage> Present;
    for (const auto& [ID, Message] : FMessages)
      if (!Message.Removed)
        Present.push_back(Message);
    return Present;
  }
  // The PATCH bodies, each with the id it was sent for.
  std::vector<std::pair<QString, QByteArray>> Patches() const
  {
    std::lock_guard lock(FLock);
    return FPatches;
  }
  // The next upload fails with this answer (an empty one: uploads succeed).
  void FailUploads(const QByteArray& Answer)
  {
    std::lock_guard lock(FLock);
    FUploadFailure = Answer;
  }

private:
  QString NewID() { return QStringLiteral("AAMk%1").arg(++FIDs); }
  // The message id of "/v1.0/me/messages/{id}[/…]" and what follows it.
  static std::pair<QString, QString> MessagePath(const ZelkTest::TLoopbackRequest& Request)
  {
    QByteArray Path = Request.Path.left(Request.Path.indexOf('?') < 0 ? Request.Path.size() : Request.Path.indexOf('?'));
    const QString Rest = QString::fromUtf8(Path.mid(int(strlen("/v1.0/me/messages/"))));
    return {Rest.section(u'/', 0, 0), Rest.section(u'/', 1)};
  }
  QByteArray Json(const TMessage& Message) const
  {
    // The header lines of the source, each as the service lists it.
    QJsonArray Headers;
    QString Subject, MessageID, From;
    const QByteArray Head = Message.MIME.left(Message.MIME.indexOf("\r\n\r\n"));
    for (const QByteArray& Line : Head.split('\n'))
    {
      const QString Text = QString::fromUtf8(Line.trimmed());
      const QString Name = Text.section(u':', 0, 0), Value = Text.section(u':', 1).trimmed();
      if (Name.isEmpty())
        continue;
      Headers.append(QJsonObject{{"name", Name}, {"value", Value}});
      if (Name.compare("Subject", Qt::CaseInsensitive) == 0)
        Subject = Value;
      else if (Name.compare("Message-ID", Qt::CaseInsensitive) == 0)
        MessageID = Value;
      else if (Name.compare("From", Qt::CaseInsensitive) == 0)
        From = Value;
    }
    QJsonObject Object{{"id", Message.ID},
                       {"subject", Subject},
                       {"internetMessageId", MessageID},
                       {"internetMessageHeaders", Headers},
                       {"from", QJsonObject{{"emailAddress", QJsonObject{{"address", From}}}}},
                       {"parentFolderId", Message.Folder},
                       {"isRead", Message.IsRead},
                       {"createdDateTime", Message.Created.toString(Qt::ISODate)},
                       {"lastModifiedDateTime", Message.Created.toString(Qt::ISODate)},
                       {"flag", QJsonObject{{"flagStatus", Message.Flagged ? "flagged" : "notFlagged"}}}};
    return QJsonDocument(Object).toJson(QJsonDocument::Compact);
  }
  TMessage* Find(const QString& ID)
  {
    const auto It = FMessages.find(ID);
    return It == FMessages.end() || It->second.Removed ? nullptr : &It->second;
  }

  QByteArray Patch(const ZelkTest::TLoopbackRequest& Request)
  {
    std::lock_guard lock(FLock);
    const auto [ID, Rest] = MessagePath(Request);
    TMessage* Message = Find(ID);
    if (!Message || !Rest.isEmpty())
      return TMockGraph::NotFound();
    FPatches.emplace_back(ID, Request.Body);
    const QJsonObject Body = QJsonDocument::fromJson(Request.Body).object();
    if (Body.contains("isRead"))
      Message->IsRead = Body["isRead"].toBool();
    if (Body.contains("flag"))
      Message->Flagged = Body["flag"].toObject()["flagStatus"].toString() == "flagged";
    Message->Changed = ++FChanges;
    return TMockGraph::Json("200 OK", Json(*Message));
  }
  QByteArray Delete(const ZelkTest::TLoopbackRequest& Request)
  {
    std::lock_guard lock(FLock);
    TMessage* Message = Find(MessagePath(Request).first);
    if (!Message)
      return TMockGraph::NotFound();
    Message->Removed = true;
    Message->Changed = ++FChanges;
    return ZelkTest::LoopbackRequestServer::Response("204 No Content", {});
  }
  QByteArray Source(const ZelkTest::TLoopbackRequest& Request)
  {
    std::lock_guard lock(FLock);
    const auto [ID, Rest] = MessagePath(Request);
    TMessage* Message = Find(ID);
    if (!Message)
      return TMockGraph::NotFound();
    if (Rest == QLatin1String("$value"))
      return ZelkTest::LoopbackRequestServer::Response("200 OK", Message->MIME, "Content-Type: text/plain\r\n");
    return TMockGraph::Json("200 OK", Json(*Message));
  }
  QByteArray Post(const ZelkTest::TLoopbackRequest& Request)
  {
    std::lock_guard lock(FLock);
    const auto [ID, Rest] = MessagePath(Request);
    if (ID.isEmpty())
    {
      // An upload: the MIME text in Base64.
      if (!FUploadFailure.isEmpty())
        return FUploadFailure;
      const QString New = NewID();
      FMessages[New] = {New, "Drafts", QByteArray::fromBase64(Request.Body), false, false,
                        QDateTime::currentDateTimeUtc(), ++FChanges, false};
      return TMockGraph::Json("201 Created", Json(FMessages[New]));
    }
    TMessage* Message = Find(ID);
    if (!Message || (Rest != QLatin1String("move") && Rest != QLatin1String("copy")))
      return TMockGraph::NotFound();
    // The service gives a moved message a new id; the old one names nothing any more.
    TMessage Moved = *Message;
    if (Rest == QLatin1String("move"))
    {
      Message->Removed = true;
      Message->Changed = ++FChanges;
    }
    Moved.ID = NewID();
    Moved.Folder = QJsonDocument::fromJson(Request.Body).object()["destinationId"].toString();
    Moved.Changed = ++FChanges;
    FMessages[Moved.ID] = Moved;
    return TMockGraph::Json("201 Created", Json(Moved));
  }
  QByteArray FolderJson(const TFolder& Folder) const
  {
    int Count = 0, Children = 0;
    for (const auto& [ID, Message] : FMessages)
      Count += !Message.Removed && Message.Folder == Folder.ID ? 1 : 0;
    for (const TFolder& Other : FFolders)
      Children += Other.Parent == Folder.ID ? 1 : 0;
    return QJsonDocument(QJsonObject{{"id", Folder.ID},
                                     {"displayName", Folder.Name},
                                     {"parentFolderId", Folder.Parent},
                                     {"totalItemCount", Count},
                                     {"childFolderCount", Children}})
      .toJson(QJsonDocument::Compact);
  }
  TFolder* FindFolder(const QString& Key)
  {
    for (TFolder& Folder : FFolders)
      if (Folder.ID == Key || (!Folder.WellKnown.isEmpty() && Folder.WellKnown == Key))
        return &Folder;
    return nullptr;
  }
  QByteArray RenameFolder(const ZelkTest::TLoopbackRequest& Request)
  {
    std::lock_guard lock(FLock);
    TFolder* Folder = FindFolder(QString::fromUtf8(Request.Path).section(u'?', 0, 0).section(u'/', 4));
    if (!Folder)
      return TMockGraph::NotFound();
    Folder->Name = QJsonDocument::fromJson(Request.Body).object()["displayName"].toString();
    return TMockGraph::Json("200 OK", FolderJson(*Folder));
  }
  // A new folder ("…/mailFolders" or "…/mailFolders/{id}/childFolders"), or a folder moved
  // ("…/mailFolders/{id}/move").
  QByteArray NewFolder(const ZelkTest::TLoopbackRequest& Request)
  {
    std::lock_guard lock(FLock);
    const QString Path = QString::fromUtf8(Request.Path).section(u'?', 0, 0);
    QString Parent = QStringLiteral("root");
    if (Path.section(u'/', 5) == QLatin1String("move"))
    {
      TFolder* Moved = FindFolder(Path.section(u'/', 4, 4));
      const TFolder* Under = FindFolder(QJsonDocument::fromJson(Request.Body).object()["destinationId"].toString());
      if (!Moved || !Under)
        return TMockGraph::NotFound();
      Moved->Parent = Under->ID;
      return TMockGraph::Json("201 Created", FolderJson(*Moved));
    }
    if (Path != QLatin1String("/v1.0/me/mailFolders"))
    {
      const TFolder* Under = FindFolder(Path.section(u'/', 4, 4));
      if (!Under || Path.section(u'/', 5) != QLatin1String("childFolders"))
        return TMockGraph::NotFound();
      Parent = Under->ID;
    }
    FFolders.push_back({QStringLiteral("F%1").arg(++FIDs),
                        QJsonDocument::fromJson(Request.Body).object()["displayName"].toString(), Parent, {}});
    return TMockGraph::Json("201 Created", FolderJson(FFolders.back()));
  }
  QByteArray DeleteFolder(const ZelkTest::TLoopbackRequest& Request)
  {
    std::lock_guard lock(FLock);
    const QString ID = QString::fromUtf8(Request.Path).section(u'?', 0, 0).section(u'/', 4, 4);
    const auto Before = FFolders.size();
    std::erase_if(FFolders, [&](const TFolder& Folder) { return Folder.ID == ID; });
    return Before == FFolders.size() ? TMockGraph::NotFound()
                                     : ZelkTest::LoopbackRequestServer::Response("204 No Content", {});
  }

  // "/v1.0/me/mailFolders/{folder}" (the folder and its count), "…/childFolders", "…/messages" (the listing) and
  // "…/messages/delta[?$deltatoken=N]".
  QByteArray Delta(const ZelkTest::TLoopbackRequest& Request)
  {
    std::lock_guard lock(FLock);
    const QString Path = QString::fromUtf8(Request.Path).section(u'?', 0, 0);
    QString Folder = Path.section(u'/', 4, 4);
    const QString Rest = Path.section(u'/', 5);
    if (!FFolders.empty())
    {
      const TFolder Root{QStringLiteral("root"), QStringLiteral("Top of Information Store"), {}, "msgfolderroot"};
      const TFolder* Found = Folder == QLatin1String("msgfolderroot") ? &Root : FindFolder(Folder);
      if (!Found)
        return TMockGraph::NotFound();
      if (Rest.isEmpty())
        return TMockGraph::Json("200 OK", FolderJson(*Found));
      if (Rest == QLatin1String("childFolders"))
      {
        QByteArray Items;
        for (const TFolder& Child : FFolders)
          if (Child.Parent == Found->ID)
            Items += (Items.isEmpty() ? "" : ",") + FolderJson(Child);
        return TMockGraph::Json("200 OK", R"({"value":[)" + Items + "]}");
      }
      Folder = Found->ID;
    }
    if (Rest.isEmpty())
    {
      int Count = 0;
      for (const auto& [ID, Message] : FMessages)
        Count += !Message.Removed && Message.Folder == Folder ? 1 : 0;
      return TMockGraph::Json("200 OK", QJsonDocument(QJsonObject{{"id", Folder},
                                                                  {"displayName", Folder},
                                                                  {"totalItemCount", Count},
                                                                  {"childFolderCount", 0}})
                                          .toJson(QJsonDocument::Compact));
    }
    const bool IsDelta = Rest == QLatin1String("messages/delta");
    if (!IsDelta && Rest != QLatin1String("messages"))
      return TMockGraph::NotFound();
    const int Since =
      IsDelta ? QUrlQuery(QString::fromUtf8(Request.Path).section(u'?', 1)).queryItemValue("$deltatoken").toInt() : 0;
    QByteArray Items;
    for (const auto& [ID, Message] : FMessages)
    {
      if (Message.Changed <= Since || Message.Folder != Folder)
        continue;
      // Removed, or moved to another folder since (its old id is removed): gone from this one.
      const bool Here = !Message.Removed;
      if (!Here && Since == 0)
        continue;
      if (!Items.isEmpty())
        Items += ',';
      Items += Here ? Json(Message) : R"({"id":")" + ID.toUtf8() + R"(","@removed":{"reason":"deleted"}})";
    }
    const QByteArray Link = FGraph.Base().toUtf8() + Path.toUtf8() + "?$deltatoken=" + QByteArray::number(FChanges);
    return TMockGraph::Json("200 OK", R"({"value":[)" + Items + "]" +
                                        (IsDelta ? R"(,"@odata.deltaLink":")" + Link + '"' : QByteArray()) + "}");
  }

  TMockGraph& FGraph;
  mutable std::mutex FLock;
  std::map<QString, TMessage> FMessages;
  std::vector<std::pair<QString, QByteArray>> FPatches;
  std::vector<TFolder> FFolders;
  QByteArray FUploadFailure;
  int FIDs = 0;
  int FChanges = 0;
};
