#pragma once

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <QString>
#include <cstdint>
#include <functional>

class TWireItem;
class TXMLNode;

// The pending operations of one kind's push: the opNum's text and the item it was sent for.
template <class TItem>
class TPendingOperationsOf
{
public:
  struct TOperation
  {
    TItem* Item = nullptr;
    bool Container = false;
  };

  void Add(int64_t opNum, TItem* item, bool container)
  {
    FOperations.insert(QString::number(opNum), {item, container});
  }
  // Takes the operation out; false when the opNum is not pending.
  bool Take(const QString& opNum, TOperation& operation)
  {
    const auto it = FOperations.find(opNum.trimmed());
    if (it == FOperations.end())
      return false;
    operation = *it;
    FOperations.erase(it);
    return true;
  }
  // Forgets every operation of an item that is about to be freed.
  void Forget(const TItem* item)
  {
    for (auto it = FOperations.begin(); it != FOperations.end();)
      if (it->Item == item)
        it = FOperations.erase(it);
      else
        ++it;
  }
  // The opNums still pending, lowest first.
  QStringList OpNums() const
  {
    QStringList opNums = FOperations.keys();
    std::sort(opNums.begin(), opNums.end(),
              [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
    return opNums;
  }
  bool IsEmpty() const { return FOperations.isEmpty(); }
  int Count() const { return static_cast<int>(FOperations.size()); }
  void Clear() { FOperations.clear(); }

private:
  QHash<QString, TOperation> FOperations;
};
using TPendingOperations = TPendingOperationsOf<TWireItem>;

// The error an item keeps when the phone confirmed it as new without giving its id.
constexpr int32_t NoRecordIDError = -2;

// One "status" of a phone's statuses reply.
struct TStatusReply
{
  QString OpNum;
  // -1 when the phone sent no "code".
  int32_t Code = -1;
  QString Description;
  QString RecordID;
  bool HasRecordID = false;
};
TStatusReply ReadStatus(TXMLNode& status);

// A push's transfer counters of one kind.
struct TTransferCounts
{
  int32_t Total = 0;
  int32_t Transfered = 0;
};

// The list of one side of a kind (its containers or its items) as the push reads it.
struct TPushList
{
  QString ListName;  // "passwordGroups"
  // The items of the list and how to drop one (freeing it).
  std::function<int()> Count;
  std::function<TWireItem*(int index)> At;
  std::function<void(TWireItem* item)> Remove;
};

// Puts the operations of one list into a push message, from the last item to the first, at
// most Limit of them: a changed item's element with "operation" (1 known to the phone, 0 new)
// and "opNum"; a deleted item the phone knows as "opNum", "operation" 2 and its id. A deleted
// item the phone never had is dropped at once, an item with an error is skipped. With
// ClearErrors each item's error is reset when the loop reaches it. Each operation takes the next
// opNum and becomes pending. Returns the number of operations; the list element stays in the
// message only when it holds one.
int AddPushOperations(TXMLNode& command, const TPushList& list, bool container, bool clearErrors, int limit,
                      int64_t& opNumCounter, TPendingOperations& pending);

// The number of items a push with ClearErrors counts as its total: changed, or deleted and
// known to the phone.
int CountPushOperations(const TPushList& list);
