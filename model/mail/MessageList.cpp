#include "model/mail/MessageList.h"

#include "foundation/db/StatementCloser.h"
#include "model/mail/Message.h"

TMessageList::TMessageList(TDB& DB) : TZELKItemList(DB, itMessage) {}

TMessageList::~TMessageList() = default;

TMessage* TMessageList::AddNew()
{
  return static_cast<TMessage*>(Add(std::make_unique<TMessage>(this)));
}

TMessage* TMessageList::Get(int Index) const
{
  return static_cast<TMessage*>(TZELKItemList::Get(Index));
}

QString TMessageList::SelectText(const QString& Condition)
{
  return QStringLiteral(
           "select idMessage,M.idParent,idFolder,idAccount,M.Created,Subject,M.LastChanged,Sent,Received,M.Status,"
           "Unread,MsgSize,CharSet,char_length(Body),Flagged,M.Tags,PGPFlags,MDNSent,idMessageStr,idThread,M.Category,"
           "(select first 1 1 from AttachmentNameView A where A.idParent=idMessage),Completion from MessageView M left "
           "join ToDoEditView T on FollowUpID=idMessage and T.Status=0 ")
         + Condition;
}

void TMessageList::Load(const QString& IDs)
{
  for (const QString& Piece : IDs.split(u',', Qt::SkipEmptyParts))
  {
    bool Ok = false;
    const int64_t id = Piece.trimmed().toLongLong(&Ok);
    if (!Ok)
      continue;
    TSQL& SQL = GetDB().PrepareReadSQL(SelectText(QStringLiteral("where idMessage=:P0")));
    SQL.Params(0).SetAsInt64(id);
    SQL.ExecQuery();
    LoadFromSQL(SQL);
  }
}

void TMessageList::LoadFromFolder(int32_t idFolder)
{
  Clear();
  TSQL& SQL = GetDB().PrepareReadSQL(SelectText(QStringLiteral("where idFolder=:P0 order by M.Created")));
  SQL.Params(0).SetAsInteger(idFolder);
  SQL.ExecQuery();
  LoadFromSQL(SQL);
}

void TMessageList::LoadFromSQL(TFbSQL& SQL)
{
  TStatementCloser Closer(SQL);
  for (; !SQL.Eof(); SQL.Next())
  {
    auto Message = std::make_unique<TMessage>(this, TZELKItem::TFromRow{});
    Message->LoadFromSQL(SQL);
    Add(std::move(Message));
  }
}
