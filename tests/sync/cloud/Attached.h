#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

#include "foundation/db/DB.h"
#include "model/items/Attachment.h"

namespace ZelkTest
{
// Stores a file of that name and content as an attachment of the item idParent.
inline void Attach(TDB& DB, int64_t idParent, const QString& FileName, QByteArray Data)
{
  TAttachmentList List(DB, idParent);
  TAttachment* Item = List.AddNew();
  Item->FidParent = idParent;
  Item->SetFileName(FileName);
  QBuffer Stream(&Data);
  Stream.open(QIODevice::ReadOnly);
  Item->LoadDataFromStream(Stream);
  List.Store(false, false);
}

// The item's attachments: each one's file name and content.
inline std::vector<std::pair<QString, QByteArray>> Attached(TDB& DB, int64_t idParent)
{
  TAttachmentList List(DB, idParent);
  List.Load(true);
  std::vector<std::pair<QString, QByteArray>> Result;
  for (int I = 0; I < List.Count(); ++I)
  {
    QBuffer Stream;
    Stream.open(QIODevice::ReadWrite);
    List.Get(I)->StoreDataToStream(Stream);
    Result.emplace_back(List.Get(I)->GetFileName(), Stream.data());
  }
  return Result;
}
}
