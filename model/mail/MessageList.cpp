#include "model/mail/MessageList.h"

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

void TMessageList::Load(const QString&)
{
  throw Exception(QStringLiteral("Mail messages cannot be read from the vault yet."));
}

void TMessageList::LoadFromSQL(TFbSQL&)
{
  throw Exception(QStringLiteral("Mail messages cannot be read from the vault yet."));
}
