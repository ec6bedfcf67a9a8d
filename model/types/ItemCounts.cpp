/*
 * Each function runs one count query per call and keeps nothing between calls. Contact groups and
 * password groups share the table Assignees, where idTask holds the group and idContact the
 * member, so both kinds are counted the same way with a different view deciding which members are
 * active.
 */
#include "model/types/ItemCounts.h"

#include "foundation/db/DB.h"

int32_t GetCategoryItemCount(TDB& DB, int32_t idCategory)
{
  // The stored procedure takes the id in the text; it is a number, so nothing outside can
  // reach the statement through it.
  return DB.ReadFieldAsInteger(QStringLiteral("select ItemCount from CategoryItemCount(%1)").arg(idCategory));
}

int32_t GetTaskCategoryItemCount(TDB& DB, int32_t idCategory)
{
  return DB.ReadFieldAsInteger(QStringLiteral("select count(idTask) from TaskEditView where Status=0 and Category=:P0"),
                               idCategory);
}

int32_t GetContGroupItemCount(TDB& DB, int64_t idGroup)
{
  return DB.ReadFieldAsInteger(
    QStringLiteral("select count(idContact) from Assignees where idContact=any(select idContact from ContactEditView "
                   "where Status=0) and idTask=:P0"),
    idGroup);
}

int32_t GetContAccountItemCount(TDB& DB, int32_t idAccount, bool Collected)
{
  // Collected addresses are counted across accounts, so idAccount is not bound in this branch.
  if (Collected)
    return DB.ReadFieldAsInteger(
      QStringLiteral("select count(idContact) from ContactEditView where Status=0 and CollAdr=1"));
  return DB.ReadFieldAsInteger(
    QStringLiteral("select count(idContact) from ContactEditView where Status=0 and idAccount=:P0 and CollAdr=0"),
    idAccount);
}

int32_t GetPassGroupItemCount(TDB& DB, int64_t idGroup)
{
  // Group 0 counts entries rather than memberships: an entry that belongs to two groups adds 1
  // here, but 1 to the number of each of those groups.
  if (idGroup == 0)
    return DB.ReadFieldAsInteger(QStringLiteral("select count(idPassEntry) from PassEntryEditView where Status=0"));
  return DB.ReadFieldAsInteger(
    QStringLiteral("select count(idContact) from Assignees where idContact=any(select idPassEntry from "
                   "PassEntryEditView where Status=0) and idTask=:P0"),
    idGroup);
}
