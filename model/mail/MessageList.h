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

  // The messages of a comma text of ids (ids without a row are skipped), appended.
  void Load(const QString& IDs) override;
  // The messages of a folder, in date order; the list is emptied first.
  void LoadFromFolder(int32_t idFolder);
  // Appends one message per row of the executed select (the load fields of this list).
  void LoadFromSQL(TFbSQL& SQL) override;
  // "select " + the load fields + ",Completion from MessageView M …" + Condition.
  static QString SelectText(const QString& Condition);

  std::function<void(TMessage& Message)> OnNewMessage;
  // Raised when a message that asks for a read receipt is first read.
  std::function<void(TMessage& Message)> OnMDNToBeSent;
};
