#pragma once

#include <QString>
#include <QStringList>
#include <QThread>

#include <cstdint>
#include <map>
#include <memory>

#include "CloudServer.h"
#include "CollectionAnswers.h"
#include "ModelTestVault.h"
#include "OwnServerRun.h"
#include "ScopedTempFolder.h"
#include "foundation/db/DB.h"
#include "model/items/ThreadParam.h"
#include "services/caldav/CDCalendar.h"
#include "sync/cloud/OwnCloudSyncThread.h"

#include <gtest/gtest.h>

namespace ZelkTest
{
// Vaults whose own-server profiles keep each calendar or to-do list of their own account as a
// CalDAV collection of its own (apache in front of Radicale), the user's answers to the runs'
// questions, and another client of the same service.
class TCollectionProfiles : public ::testing::Test
{
protected:
  explicit TCollectionProfiles(TItemTypes Kinds) : Answers(std::make_shared<TCollectionAnswers>()), FKinds(Kinds)
  {
    SetCloudSyncPrompts(Answers);
  }
  ~TCollectionProfiles() override { SetCloudSyncPrompts(nullptr); }

  // The vault's profile in collection mode, run once so that its account exists; its id, which
  // is also the account's.
  int32_t Profile(TModelTestVault& In)
  {
    const int32_t id = OwnServerProfile(In, Server, FKinds);
    TThreadParamList List(In.DB());
    List.Load(id);
    List.Get(0)->FParams.SetValue(QStringLiteral("SyncCalendars"), QStringLiteral("1"));
    List.Store(false);
    Ids[&In] = id;
    EXPECT_EQ(Run(In), "");
    return id;
  }
  QString Run(TModelTestVault& In)
  {
    // Changes stored within the same clock tick as the last run would count as seen by it.
    QThread::msleep(20);
    return RunProfile(Ids.at(&In), In);
  }
  int32_t Account(TModelTestVault& In) const { return Ids.at(&In); }

  // Another client, signed in to the service.
  void Peer(TCDCalendar& Client)
  {
    Client.SetUserName(TApacheDavServer::User());
    Client.SetPassword(TApacheDavServer::Password());
    Client.SetBaseURL(Server.ProfileUrl());
    Client.GetCalendars();
  }
  // Folders by name with their items' titles: "Home: Dentist, Gym | Work: Standup".
  static QString Listing(const std::map<QString, QStringList>& ByName)
  {
    QStringList Parts;
    for (const auto& [Name, Titles] : ByName)
      Parts << Name + QStringLiteral(": ") + Titles.join(QStringLiteral(", "));
    return Parts.join(QStringLiteral(" | "));
  }
  // The sorted titles of the vault's items in the trash, read from the edit view given
  // ("TaskEditView").
  static QStringList Trashed(TModelTestVault& In, const QString& EditView)
  {
    QStringList Titles;
    TSQL& SQL = In.DB().ExecReadSQL(QStringLiteral("select Title from %1 where Status=1").arg(EditView));
    for (; !SQL.Eof(); SQL.Next())
      Titles << SQL.Fields(0).AsUTF8String();
    SQL.Close();
    Titles.sort();
    return Titles;
  }

  TScopedTempFolder Temp;
  TCloudServer Server;
  std::shared_ptr<TCollectionAnswers> Answers;
  std::map<TModelTestVault*, int32_t> Ids;

private:
  TItemTypes FKinds;
};
}
