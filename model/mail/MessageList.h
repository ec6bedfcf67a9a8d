#pragma once

#include <functional>

#include "model/items/ZELKItemList.h"

class TMessage;

// The owning list of mail messages on one connection: it gives its messages their database and
// carries the events they raise. Loading rows and storing are the message storage's.
class TMessageList : public TZELKItemList
{
public:
  explicit TMessageList(TDB& DB);
  ~TMessageList() override;

  TMessage* AddNew();
  TMessage* Get(int Index) const;

  // Reading rows is not built yet: both raise.
  void Load(const QString& IDs) override;
  void LoadFromSQL(TFbSQL& SQL) override;

  std::function<void(TMessage& Message)> OnNewMessage;
  // Raised when a message that asks for a read receipt is first read.
  std::function<void(TMessage& Message)> OnMDNToBeSent;
};
