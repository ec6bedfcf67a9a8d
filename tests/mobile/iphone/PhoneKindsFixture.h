#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>
#include <map>
#include <memory>

#include "ModelTestVault.h"
#include "ScopedTimeZone.h"
#include "TestClock.h"
#include "TestSupport.h"
#include "mobile/iphone/iPhoneSync.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/PhoneCipher.h"
#include "mobile/protocol/PhoneProfile.h"
#include "model/items/ThreadParam.h"
#include "phone/ScriptedPhone.h"

namespace ZelkTest
{
// A vault with an iPhone profile and a scripted phone that answers the engine's requests with
// pages of the test's and confirms every push, giving new items ids of its own: numbers from
// 1000 up for contacts and groups, "n" and the opNum for the others.
class TPhoneKindsFixture : public ::testing::Test
{
protected:
  static inline const QString PhoneUUID = QStringLiteral("UUID-KINDS");
  static inline const QString Master = QStringLiteral("master");

  void SetUp() override
  {
    Profiles = std::make_unique<TThreadParamList>(Vault.DB());
    Profile = Profiles->AddNew();
    Profile->SetSyncType(stiPhone);
    Profile->SetName("Phone");
    Profile->SetDeleteItems(false);
    Profile->FParams.SetValue(TiPhoneSync::DeviceIDKey, PhoneUUID);
    Profile->FParams.SetValue(TiPhoneSync::PortKey, "0");
    Profiles->Store(false);
    PhoneProfile::StoreMasterPass(*Profile, Master);
  }

  // One connection of the phone exchanging the given kinds; Pages answers each request type
  // (2 contacts, 6 calendars, 9 to-dos) with its page. Returns the desktop's messages; false in
  // Done when the exchange did not reach its end.
  QStringList Exchange(TItemTypes Kinds, const std::map<int, QString>& Pages, bool* Done = nullptr)
  {
    TiPhoneSync sync(Vault.DB(), *Profile, nullptr);
    sync.SetSyncItems(Kinds);
    sync.OnLog = [this](const QString& line) { Log << line; };
    TScriptedPhone phone;
    phone.OnMessage = [&](const QString& message) {
      const int type = ElementTexts(message, "type").value(0).toInt();
      // The phone proves its master password with an empty password page before any other kind.
      if (type == 12)
        phone.Send("<command><type>11</type><id>0</id><count>0</count><checkText>" +
                   PhoneCipher::Encrypt(Master, PhoneCipher::CheckText()) +
                   "</checkText><passwords></passwords></command>");
      else if (Pages.count(type) && ElementTexts(message, "id").value(0) == "0")
        phone.Send(Pages.at(type));
      else if (type == 3 || type == 7 || type == 10)
      {
        std::vector<TScriptedPhone::TStatus> statuses;
        for (const QString& opNum : ElementTexts(message, "opNum"))
          statuses.push_back({opNum, "0", type == 3 ? QString::number(1000 + opNum.toInt()) : "n" + opNum});
        if (OnPush)
          OnPush(phone, message, statuses);
        else
          phone.Send(TScriptedPhone::Statuses(type, statuses));
      }
    };
    EXPECT_TRUE(phone.Connect(sync.Server().Port()));
    phone.Send(TScriptedPhone::DeviceInfo(PhoneUUID, Clock.CurrentDateTime().toUTC()));
    const bool done = WaitUntil(
      [&] { return phone.Received().contains(TCommandMessage::ControlText(4, 2)) || !phone.Connected(); }, 10000);
    if (Done)
      *Done = done && phone.Received().contains(TCommandMessage::ControlText(4, 2));
    else
      EXPECT_TRUE(done && phone.Received().contains(TCommandMessage::ControlText(4, 2)))
        << Log.join("\n").toStdString();
    IDevice = sync.idDevice();
    return phone.Received();
  }

  int Records(int32_t Kind)
  {
    return Vault.DB().ReadFieldAsInteger(
      QStringLiteral("select count(*) from SyncInfoView where SyncType=20 and idDevice=%1 and idDatabase=%2")
        .arg(TiPhoneSync::DeviceID(PhoneUUID))
        .arg(Kind));
  }

  // A time stamp element of the phone, in UTC.
  static QString Stamp(const char* Name, const QDateTime& Moment, bool Seconds = true)
  {
    const QDateTime utc = Moment.toUTC();
    QString text = QStringLiteral("<%1><year>%2</year><month>%3</month><day>%4</day><hour>%5</hour><minute>%6</minute>")
                     .arg(QString::fromLatin1(Name))
                     .arg(utc.date().year())
                     .arg(utc.date().month())
                     .arg(utc.date().day())
                     .arg(utc.time().hour())
                     .arg(utc.time().minute());
    if (Seconds)
      text += QStringLiteral("<second>%1</second>").arg(utc.time().second());
    return text + QStringLiteral("</%1>").arg(QString::fromLatin1(Name));
  }

  // The phone's pushes of a type among the desktop's messages.
  static QStringList Pushes(const QStringList& Messages, int Type)
  {
    return Messages.filter(QStringLiteral("<type>%1</type>").arg(Type)).filter("<opNum>");
  }

  ScopedTimeZone Zone{"Europe/Berlin"};
  TTestClock Clock{QDateTime(QDate(2024, 3, 5), QTime(12, 0, 0))};
  TModelTestVault Vault;
  std::unique_ptr<TThreadParamList> Profiles;
  TThreadParam* Profile = nullptr;
  QStringList Log;
  int32_t IDevice = 0;
  // Replaces the confirmation of a push (the phone answers as it likes, or not at all).
  std::function<void(TScriptedPhone&, const QString&, std::vector<TScriptedPhone::TStatus>&)> OnPush;
};
}
