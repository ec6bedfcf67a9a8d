/*
 * Checks the translation bar by what the window shows and by how many requests reach a server
 * inside the test. Store puts a message in the vault, Open shows it and waits until its detection
 * is answered, and Requests counts the calls by path since the test began. A count that stays the
 * same after a message is reopened therefore proves that the stored result was used. The offline
 * switches, the never list and the service settings are global, so the fixture resets them before
 * and after each test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <nlohmann/json.hpp>

#include "ComposeVault.h"
#include "LoopbackRequestServer.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "foundation/core/Shell.h"
#include "foundation/settings/Params.h"
#include "mail/translate/TranslateClient.h"
#include "mail/translate/TranslateOffer.h"
#include "mail/ui/MessageForm.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

using namespace ZelkTest;

// The message window's translation bar against a translation service on loopback that answers
// as the service documents: which messages offer a translation, the translation shown and kept
// with the message, the bar closed for one message, and a window closed while it waits.
namespace
{
// The service: a text with "Guten" is German, "Olá" Portuguese of Portugal, "Hello" English;
// a translation is "EN:" and the text. Detections of "Langsam" are answered late.
QByteArray TranslateBarAnswer(const TLoopbackRequest& Request, const std::atomic<bool>& Stop)
{
  const auto Json = [](const QByteArray& Body) {
    return LoopbackRequestServer::Response("200 OK", Body, "Content-Type: application/json\r\n");
  };
  if (Request.Path.startsWith("/detect"))
  {
    // A late detection takes up to 30 times 20 ms, or 600 ms. Stop is checked in each step, so
    // that a server being shut down need not wait for the rest.
    if (Request.Body.contains("Langsam"))
      for (int I = 0; I < 30 && !Stop; ++I)
        QThread::msleep(20);
    // The raw JSON body is searched, in which the client has escaped letters outside ASCII. The á
    // is therefore looked for as the six characters of its escape, not as UTF-8.
    const QByteArray Language = Request.Body.contains("Guten") || Request.Body.contains("Langsam") ? "de"
                                : Request.Body.contains("Ol\\u00e1")                             ? "pt-PT"
                                                                                                 : "en";
    return Json(R"([{"language":")" + Language + R"(","isTranslationSupported":true}])");
  }
  nlohmann::ordered_json Answer = nlohmann::ordered_json::array();
  for (const auto& Element : nlohmann::ordered_json::parse(Request.Body.toStdString()))
    Answer.push_back({{"translations", {{{"text", "EN:" + Element["Text"].get<std::string>()}}}}});
  return Json(QByteArray::fromStdString(Answer.dump()));
}

class MessageFormTranslateTest : public ::testing::Test
{
protected:
  // Working offline has two separate switches, and either one on would hold back the requests
  // these tests count.
  void SetUp() override
  {
    TMessageForm::MailWindowBounds = {};
    Params::Mail.Offline = false;
    WorkOffline = false;
    TranslateNeverList().clear();
    const TComposeAccount Account = AddComposeAccount(Vault.DB(), "Home", {});
    FidFolder = Account.Inbox;
    FidAccount = Account.idAccount;
    SetTranslateService({Service.Url(QString()).chopped(Service.Url(QString()).endsWith('/') ? 1 : 0), "k"});
  }
  void TearDown() override
  {
    // Closing the windows first means that answers still on their way find none of them. The
    // service is unset only after the running requests have ended.
    CloseMessages();
    WaitForTranslateRequests();
    QApplication::processEvents();
    SetTranslateService({});
    TranslateNeverList().clear();
    Params::Mail.Offline = false;
    WorkOffline = false;
  }
  int64_t Store(const QString& Subject, const QString& Body)
  {
    TMessageList List(Vault.DB());
    TMessage* Message = List.AddNew();
    // The body is encoded in UTF-8 to match the charset the header declares; without that, the
    // Portuguese text would not reach the service intact.
    Message->SetSourceText("From: a@x.test\r\nTo: b@x.test\r\nSubject: " + Subject.toUtf8() +
                           "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + Body.toUtf8() + "\r\n");
    Message->SetidFolder(FidFolder);
    Message->SetidAccount(FidAccount);
    Message->Store(false, true, true);
    return Message->GetidItem();
  }
  // The window of a stored message, its body shown and its detection answered.
  TMessageForm* Open(int64_t ID)
  {
    TMessageForm* Form = ShowMailMessage(Vault.DB(), ID);
    if (!Form)
      return nullptr;
    Form->resize(700, 500);
    Form->show();
    Form->ShowBodyTimer.start();
    // Detection belongs to the shown body, so the timer is waited for first and Settle deals with
    // the requests afterwards. In the other order Settle might find nothing to wait for.
    EXPECT_TRUE(QTest::qWaitFor([Form] { return !Form->ShowBodyTimer.isActive(); }, 5000));
    Settle();
    return Form;
  }
  // Once the requests have ended, the event loop runs for another 50 ms so that results queued for
  // the window are delivered before a test looks at it.
  static void Settle()
  {
    WaitForTranslateRequests();
    QTest::qWait(50);
  }
  int Requests(const QByteArray& Path) const
  {
    int Count = 0;
    // Matching by prefix lets a test choose how strict it is: "/translate" counts every
    // translation, while the path with its query counts only those from German to English.
    for (const TLoopbackRequest& Request : Service.Requests())
      Count += Request.Path.startsWith(Path) ? 1 : 0;
    return Count;
  }

  TTestLanguage Language{{82, 1663, 1664, 1665, 1666, 1667, 1668, 1669, 1670, 1671}};
  TModelTestVault Vault;
  TTestPrompt Prompt;
  LoopbackRequestServer Service{[](const TLoopbackRequest& Request, int Connection, const std::atomic<bool>& Stop) {
    LoopbackRequestServer::Send(Connection, TranslateBarAnswer(Request, Stop));
  }};
  int32_t FidFolder = 0;
  int32_t FidAccount = 0;
};

TEST_F(MessageFormTranslateTest, WithoutTheServiceSetUpAGermanMessageSendsNothingAndShowsNoBar)
{
  // SetUp has already set the service, so it is unset here. The server goes on listening, and a
  // request sent in spite of this would be counted.
  SetTranslateService({});
  TMessageForm* Form = Open(Store("Gruss", "Guten Tag, wie geht es dir heute?"));
  ASSERT_TRUE(Form);
  EXPECT_FALSE(Form->TranslatePan->isVisible());
  EXPECT_EQ(Service.Requests().size(), 0);
}

TEST_F(MessageFormTranslateTest, AGermanMessageIsTranslatedOnceAndTheTranslationKeptWithIt)
{
  const int64_t ID = Store("Gruss", "Guten Tag, wie geht es dir heute?");
  TMessageForm* Form = Open(ID);
  ASSERT_TRUE(Form);
  ASSERT_TRUE(Form->TranslatePan->isVisible());
  EXPECT_EQ(Requests("/detect"), 1);
  EXPECT_EQ(Form->TranslateCB->currentData().toString(), "de");
  EXPECT_EQ(Form->TranslateLab->text(), "T1663");

  QTest::mouseClick(Form->TranslateBtn, Qt::LeftButton);
  Settle();
  ASSERT_TRUE(QTest::qWaitFor([Form] { return Form->TextMem->toPlainText().startsWith("EN:Guten Tag"); }, 5000))
    << Form->TextMem->toPlainText().toStdString();
  EXPECT_EQ(Requests("/translate?api-version=3.0&to=en&from=de"), 1);
  EXPECT_TRUE(Form->TranslatePan->isVisible());
  EXPECT_EQ(Form->TranslateBtn->text(), "T1667");
  EXPECT_FALSE(Form->TranslateCB->isVisible());

  // The original again, then the stored translation without a request.
  QTest::mouseClick(Form->TranslateBtn, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([Form] { return Form->TextMem->toPlainText().startsWith("Guten Tag"); }, 5000));
  EXPECT_EQ(Form->TranslateBtn->text(), "T1664");
  QTest::mouseClick(Form->TranslateBtn, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([Form] { return Form->TextMem->toPlainText().startsWith("EN:Guten Tag"); }, 5000));
  // Waiting before the count gives an unwanted second request time to arrive and be noticed.
  Settle();
  EXPECT_EQ(Requests("/translate"), 1) << "a stored pair makes no request";

  // Reopened, the message shows its translation and asks the service nothing.
  CloseMessages();
  TMessageForm* Again = Open(ID);
  ASSERT_TRUE(Again);
  EXPECT_TRUE(Again->TextMem->toPlainText().startsWith("EN:Guten Tag"));
  EXPECT_EQ(Requests("/detect"), 1);
  EXPECT_EQ(Requests("/translate"), 1);
  // A newly loaded list reads the message from the vault, so the translation found is the stored
  // one and not what the window holds in memory.
  TMessageList Stored(Vault.DB());
  Stored.Load(QString::number(ID));
  ASSERT_EQ(Stored.Count(), 1);
  Stored.Get(0)->LoadTranslations();
  EXPECT_TRUE(Stored.Get(0)->HasTranslation("de", "en"));
  EXPECT_EQ(Stored.Get(0)->Translation().FDetectedLangs, "de");
}

TEST_F(MessageFormTranslateTest, TranslatingWhileOfflineAsksToGoOnlineFirst)
{
  TMessageForm* Form = Open(Store("Gruss", "Guten Tag, wie geht es dir heute?"));
  ASSERT_TRUE(Form && Form->TranslatePan->isVisible());
  // Either switch makes the program work offline; No keeps it so and sends nothing.
  for (std::atomic<bool>* Switch : {&Params::Mail.Offline, &WorkOffline})
  {
    *Switch = true;
    Prompt.MessageAnswers = {IDNO};
    QTest::mouseClick(Form->TranslateBtn, Qt::LeftButton);
    Settle();
    EXPECT_EQ(Prompt.Messages.size(), 1);
    EXPECT_TRUE(*Switch);
    EXPECT_EQ(Requests("/translate"), 0);
    Prompt.Messages.clear();
    *Switch = false;
  }
  EXPECT_EQ(Prompt.MessageCaptions.value(0), "T82");

  // Yes goes online and translates.
  Params::Mail.Offline = true;
  WorkOffline = true;
  Prompt.MessageAnswers = {IDYES};
  QTest::mouseClick(Form->TranslateBtn, Qt::LeftButton);
  Settle();
  ASSERT_TRUE(QTest::qWaitFor([Form] { return Form->TextMem->toPlainText().startsWith("EN:Guten Tag"); }, 5000));
  EXPECT_EQ(Prompt.Messages, QStringList{"T1671"});
  EXPECT_FALSE(Params::Mail.Offline);
  EXPECT_FALSE(WorkOffline);
  EXPECT_EQ(Requests("/translate"), 1);
}

TEST_F(MessageFormTranslateTest, ABarClosedForAMessageStaysClosedForItAlone)
{
  // Both messages are in German, so the bar shown for the second one proves that closing it was
  // remembered for the message and not for the language.
  const int64_t First = Store("Eins", "Guten Morgen allerseits");
  const int64_t Second = Store("Zwei", "Guten Abend allerseits");
  TMessageForm* Form = Open(First);
  ASSERT_TRUE(Form && Form->TranslatePan->isVisible());
  QTest::mouseClick(Form->TranslateCloseBtn, Qt::LeftButton);
  EXPECT_FALSE(Form->TranslatePan->isVisible());
  CloseMessages();

  TMessageForm* Reopened = Open(First);
  ASSERT_TRUE(Reopened);
  EXPECT_FALSE(Reopened->TranslatePan->isVisible());
  EXPECT_EQ(Requests("/detect"), 1) << "its languages are known";
  TMessageForm* Other = Open(Second);
  ASSERT_TRUE(Other);
  EXPECT_TRUE(Other->TranslatePan->isVisible());
}

TEST_F(MessageFormTranslateTest, TheBarOffersWhatIsNeitherTheTargetNorOnTheNeverList)
{
  // Entries are compared as whole codes: pt on the list does not cover pt-PT, so the bar is still
  // offered, while pt-PT itself suppresses it.
  const struct
  {
    const char* Name;
    const char* Body;
    const char* Never;
    bool Offered;
  } Cases[] = {
    {"the target language alone", "Hello there, how are you?", "", false},
    {"pt-PT while the list holds pt-PT", "Olá, tudo bem contigo?", "pt-PT", false},
    {"pt-PT while the list holds pt", "Olá, tudo bem contigo?", "pt", true},
    {"German while the list holds Portuguese", "Guten Tag zusammen", "pt-PT,pt", true},
  };
  for (const auto& Case : Cases)
  {
    TranslateNeverList() = Case.Never;
    TMessageForm* Form = Open(Store(Case.Name, QString::fromUtf8(Case.Body)));
    ASSERT_TRUE(Form) << Case.Name;
    EXPECT_EQ(Form->TranslatePan->isVisible(), Case.Offered) << Case.Name;
    CloseMessages();
  }
  // Never for the offered language adds it to the list and closes the bar.
  TranslateNeverList().clear();
  TMessageForm* Form = Open(Store("Nie", "Guten Tag zusammen"));
  ASSERT_TRUE(Form && Form->TranslatePan->isVisible());
  QTest::mouseClick(Form->TranslateNeverBtn, Qt::LeftButton);
  EXPECT_FALSE(Form->TranslatePan->isVisible());
  EXPECT_EQ(TranslateNeverList(), "de");
}

TEST_F(MessageFormTranslateTest, AWindowClosedWhileItsDetectionRunsIsNeverCalledBack)
{
  // Open is not used here, because it would wait for the detection to finish. The late answer to
  // this text gives the test time to delete the window while the request is still running.
  TMessageForm* Form = ShowMailMessage(Vault.DB(), Store("Langsam", "Langsam und deutlich, bitte"));
  ASSERT_TRUE(Form);
  Form->show();
  Form->ShowBodyTimer.start();
  ASSERT_TRUE(QTest::qWaitFor([Form] { return !Form->ShowBodyTimer.isActive(); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([this] { return Service.Requests().size() == 1; }, 5000));
  delete Form;
  // The answer is waited for after the window is gone, with 100 ms more for a callback that comes
  // late, since a call into the deleted window could only happen then.
  Settle();
  QTest::qWait(100);
  EXPECT_TRUE(MessageWindows().isEmpty());
}
}
