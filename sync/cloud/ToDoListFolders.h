#pragma once

#include <cstdint>

#include "model/types/ToDoList.h"
#include "sync/cloud/CollectionFolders.h"

class TDB;

// The to-do lists of a profile's account as the collections merge sees them; a list that goes
// takes its to-dos to the trash.
class TToDoListFolders : public CloudFolders::TCollectionFolders
{
public:
  TToDoListFolders(TDB& DB, int32_t idAccount);

  QString Noun() const override { return QStringLiteral("ToDoList"); }
  int Count() const override { return FLists.Count(); }
  TFolder At(int Index) const override { return FLists.Items(Index); }
  int64_t ID(TFolder Folder) const override { return List(Folder)->GetidItem(); }
  QString Name(TFolder Folder) const override { return List(Folder)->GetName(); }
  int32_t Color(TFolder Folder) const override { return List(Folder)->GetColor(); }
  TDateTime LastChanged(TFolder Folder) const override { return List(Folder)->GetLastChanged(); }
  TFolder Add() override;
  void SetName(TFolder Folder, const QString& Value) override { List(Folder)->SetName(Value); }
  void SetColor(TFolder Folder, int32_t Value) override { List(Folder)->SetColor(Value); }
  // Lists have no read-only state of their own: a collection of to-dos is never the server's.
  void SetReadOnly(TFolder, bool) override {}
  int ItemCount(TFolder Folder) const override;
  void Delete(TFolder Folder) override;
  // The windows that show to-do lists learn of each one the merge changed or made.
  void Store() override;

private:
  static TTreeInfo* List(TFolder Folder) { return static_cast<TTreeInfo*>(Folder); }

  TDB& FDB;
  int32_t FidAccount;
  TToDoListInfoList FLists;
};
