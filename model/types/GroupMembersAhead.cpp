#include "model/types/GroupMembersAhead.h"

#include <QString>
#include <memory>
#include <utility>

#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"

TGroupMembersAhead::TGroupMembersAhead(TDB& DB, std::vector<int64_t> Groups)
  : FGroups(std::move(Groups)), FThread([this, &DB] { Read(DB); })
{
}

TGroupMembersAhead::~TGroupMembersAhead()
{
  FStop.store(true, std::memory_order_relaxed);
  if (FThread.joinable())
    FThread.join();
}

const QHash<int64_t, std::vector<int64_t>>& TGroupMembersAhead::Members()
{
  std::unique_lock<std::mutex> Hold(FLock);
  FReadDone.wait(Hold, [this] { return FRead; });
  return FMembers;
}

void TGroupMembersAhead::Read(TDB& DB)
{
  // The connection closes after the members are handed over, while the caller goes on.
  std::unique_ptr<TDB> Own;
  try
  {
    Own = CreateDB(DB);
    TSQL& SQL = Own->PrepareReadSQL(QStringLiteral("select idContact from Assignees where idTask=:P0"));
    for (const int64_t Group : FGroups)
    {
      if (FStop.load(std::memory_order_relaxed))
        break;
      TStatementCloser Closer(SQL);
      SQL.Params(0).SetAsInt64(Group);
      SQL.ExecQuery();
      std::vector<int64_t> Members;
      for (; !SQL.Eof(); SQL.Next())
        Members.push_back(SQL.Fields(0).AsInt64());
      FMembers.insert(Group, std::move(Members));
    }
  }
  catch (...)
  {
    // The groups not read by now are read by the window's thread, as without this one.
  }
  {
    const std::lock_guard<std::mutex> Hold(FLock);
    FRead = true;
  }
  FReadDone.notify_all();
}
