#include "ContactsFormFixture.h"
#include "ScopedTimeZone.h"
#include "TestClock.h"
#include "TestSupport.h"
#include "mobile/android/ASAnnounceThread.h"
#include "mobile/android/AndroidServerExt.h"
#include "mobile/android/AndroidSync.h"
#include "mobile/iphone/iPhoneSync.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/PhoneCipher.h"
#include "mobile/protocol/PhoneProfile.h"
#include "model/items/ThreadParam.h"
#include "ScriptedAndroid.h"
#include "ScriptedPhone.h"

#include <QDateTime>

// Contacts a phone sync brings in reach the open contacts view without reopening it: the engine
// stores them on a connection of its own, as its thread does, and the view merges what arrives.
namespace
{
const QString PhonesViewMaster = QStringLiteral("phone-pass");

// A phone's contacts: its id for each, the first name, and when the phone last changed it.
struct TPhoneContact
{
  int ID;
  QString First;
  QDateTime Changed;
};

class ContactsFormPhonesTest : public ContactsFormTest
{
protected:
  ContactsFormPhonesTest()
  {
    // Contacts are exchanged with a phone only while their module is on.
    Params::Options.EnabledModules[Params::mContacts] = true;
    // No announcement of the Android server leaves the machine.
    TASAnnounceThread::SetDefaultSender([](const QString&, const QByteArray&) {});
  }
  ~ContactsFormPhonesTest() override { TASAnnounceThread::SetDefaultSender(nullptr); }

  void SetUp() override
  {
    InstallContactItemListMakers();
    Other.DBParams() = DB().DBParams();
    Other.Open(DB().DatabaseName());
  }

  // A profile of the kind with contacts ticked, as the sync wizard stores it.
  TThreadParam& MakeProfile(TSyncType Kind)
  {
    Profiles = std::make_unique<TThreadParamList>(Other);
    TThreadParam* Profile = Profiles->AddNew();
    Profile->SetSyncType(Kind);
    Profile->SetName("Phone");
    Profile->SetItemTypes(ItemTypeBit(itContact));
    Profile->FParams.SetValue(PhoneProfile::DeviceIDKey, "PHONE-IN-VIEW");
    Profile->FParams.SetValue(PhoneProfile::PortKey, "0");
    Profiles->Store(false);
    PhoneProfile::StoreMasterPass(*Profile, PhonesViewMaster);
    return *Profile;
  }

  // One run of the scripted Android phone holding the contacts; true when it reached its end.
  bool AndroidRun(TThreadParam& Profile, const std::vector<TPhoneContact>& Phone)
  {
    TAndroidSync Sync(Other, Profile, nullptr);
    Sync.OnLog = [this](const QString& Line) { Log << Line; };
    const auto Page = [&Phone](bool InfoOnly, const QStringList& IDs) {
      QString Text = "<command><type>20</type><id>0</id>";
      if (InfoOnly)
        Text += "<types></types><groups></groups>";
      Text += "<contacts>";
      for (const TPhoneContact& Contact : Phone)
      {
        if (!InfoOnly && !IDs.contains(QString::number(Contact.ID)))
          continue;
        Text += QStringLiteral("<contact><id>%1</id><lastChanged>%2</lastChanged>")
                  .arg(Contact.ID)
                  .arg(Contact.Changed.toString("yyyy-MM-dd hh:mm:ss"));
        if (!InfoOnly)
          Text += "<firstName>" + Contact.First + "</firstName>";
        Text += "</contact>";
      }
      return Text + "</contacts></command>";
    };
    TScriptedPhone Scripted;
    Scripted.OnMessage = [&](const QString& Message) {
      const QString Type = ElementTexts(Message, "type").value(0);
      if (Type == "12")
        Scripted.Send(AndroidPhone::PasswordsPage(
          0, PhoneCipher::Encrypt(PhonesViewMaster, TAndroidServerExt::CheckText()), {}, {}, 0));
      else if (Type == "23")
        Scripted.Send("<command><type>25</type><id>0</id><attachments/></command>");
      else if (Type == "21")
        Scripted.Send(Page(ElementTexts(Message, "id").value(0) == "2", ElementTexts(Message, "id").mid(1)));
      else if (Type == "22")
        Scripted.Send(AndroidPhone::Statuses(ElementTexts(Message, "opNum"), "0", 22));
    };
    if (!Scripted.Connect(Sync.Server().Port()))
      return false;
    Scripted.Send(AndroidPhone::DeviceInfo("PHONE-IN-VIEW", 66, Clock.CurrentDateTime().toUTC()));
    // The phone keeps the program's own contacts.
    Scripted.Send("<command><type>4</type><id>9</id><newContactsType>1</newContactsType></command>");
    return EndsRun(Scripted);
  }

  // One run of the scripted iPhone holding the contacts.
  bool IPhoneRun(TThreadParam& Profile, const std::vector<TPhoneContact>& Phone)
  {
    TiPhoneSync Sync(Other, Profile, nullptr);
    Sync.OnLog = [this](const QString& Line) { Log << Line; };
    QString Page = "<command><type>1</type><id>0</id><groups></groups><contacts>";
    for (const TPhoneContact& Contact : Phone)
    {
      const QDateTime UTC = Contact.Changed.toUTC();
      Page += QStringLiteral("<contact><recordId>%1</recordId><firstName>%2</firstName><dateModified><year>%3</year>"
                             "<month>%4</month><day>%5</day><hour>%6</hour><minute>%7</minute><second>%8</second>"
                             "</dateModified></contact>")
                .arg(Contact.ID)
                .arg(Contact.First)
                .arg(UTC.date().year())
                .arg(UTC.date().month())
                .arg(UTC.date().day())
                .arg(UTC.time().hour())
                .arg(UTC.time().minute())
                .arg(UTC.time().second());
    }
    Page += "</contacts></command>";
    TScriptedPhone Scripted;
    Scripted.OnMessage = [&](const QString& Message) {
      const int Type = ElementTexts(Message, "type").value(0).toInt();
      if (Type == 12)
        Scripted.Send("<command><type>11</type><id>0</id><count>0</count><checkText>" +
                      PhoneCipher::Encrypt(PhonesViewMaster, PhoneCipher::CheckText()) +
                      "</checkText><passwords></passwords></command>");
      else if (Type == 2 && ElementTexts(Message, "id").value(0) == "0")
        Scripted.Send(Page);
      else if (Type == 3)
      {
        std::vector<TScriptedPhone::TStatus> Statuses;
        for (const QString& OpNum : ElementTexts(Message, "opNum"))
          Statuses.push_back({OpNum, "0", QString::number(1000 + OpNum.toInt())});
        Scripted.Send(TScriptedPhone::Statuses(Type, Statuses));
      }
    };
    if (!Scripted.Connect(Sync.Server().Port()))
      return false;
    Scripted.Send(TScriptedPhone::DeviceInfo("PHONE-IN-VIEW", Clock.CurrentDateTime().toUTC()));
    return EndsRun(Scripted);
  }

  bool EndsRun(TScriptedPhone& Scripted)
  {
    const QString End = TCommandMessage::ControlText(4, 2);
    WaitUntil([&] { return Scripted.Received().contains(End) || !Scripted.Connected(); }, 10000);
    Scripted.Settle(50);
    return Scripted.Received().contains(End);
  }

  QStringList ShownSorted()
  {
    QStringList Names = ShownNames();
    Names.sort();
    return Names;
  }

  // Three contacts arrive in the open view; a name changed on the phone arrives at the next run.
  template <typename TRun>
  void ThreePhoneContactsArriveAndARenameFollows(TSyncType Kind, TRun Run)
  {
    Open();
    const int Loads = Form->FullLoads();
    TThreadParam& Profile = MakeProfile(Kind);
    const QDateTime Paired = Clock.CurrentDateTime().addSecs(-3600);
    std::vector<TPhoneContact> Phone{{1, "Ann", Paired}, {2, "Bob", Paired}, {3, "Cyd", Paired}};
    ASSERT_TRUE(Run(Profile, Phone)) << Log.join("\n").toStdString();
    const QStringList Arrived{"Ann", "Bob", "Cyd"};
    WaitUntil([&] { return !Form->Loading() && ShownSorted() == Arrived; }, 5000);
    EXPECT_EQ(ShownSorted(), Arrived);

    Clock.Set(Clock.CurrentDateTime().addSecs(600));
    Phone[1] = {2, "Bert", Clock.CurrentDateTime().addSecs(-60)};
    ASSERT_TRUE(Run(Profile, Phone)) << Log.join("\n").toStdString();
    const QStringList Renamed{"Ann", "Bert", "Cyd"};
    WaitUntil([&] { return !Form->Loading() && ShownSorted() == Renamed; }, 5000);
    EXPECT_EQ(ShownSorted(), Renamed);
    // Merged into the open list, not read again.
    EXPECT_EQ(Form->FullLoads(), Loads);
  }

  ScopedTimeZone Zone{"Europe/Berlin"};
  TTestClock Clock{QDateTime(QDate(2024, 3, 5), QTime(12, 0, 0))};
  TDB Other;
  std::unique_ptr<TThreadParamList> Profiles;
  QStringList Log;
};

TEST_F(ContactsFormPhonesTest, AnAndroidPhonesContactsAndTheirRenameArriveInTheOpenView)
{
  ThreePhoneContactsArriveAndARenameFollows(
    stAndroid, [this](TThreadParam& Profile, const std::vector<TPhoneContact>& Phone) { return AndroidRun(Profile, Phone); });
}

TEST_F(ContactsFormPhonesTest, AnIPhonesContactsAndTheirRenameArriveInTheOpenView)
{
  ThreePhoneContactsArriveAndARenameFollows(
    stiPhone, [this](TThreadParam& Profile, const std::vector<TPhoneContact>& Phone) { return IPhoneRun(Profile, Phone); });
}

// In a setup where contacts are switched off, a profile that ticks them leaves the phone's
// contacts out of the vault.
TEST_F(ContactsFormPhonesTest, APhonesContactsStayOutWhileTheContactsModuleIsOff)
{
  Params::Options.EnabledModules[Params::mContacts] = false;
  TThreadParam& Profile = MakeProfile(stAndroid);
  const QDateTime Changed = Clock.CurrentDateTime().addSecs(-3600);
  AndroidRun(Profile, {{1, "Ann", Changed}});
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from Contacts"), 0) << Log.join("\n").toStdString();
}
}
