/*
 * Types into the editor's location field and compares the requests that reach a loopback server
 * with the entries the field then lists. The fixture points the place settings at that server,
 * whose handler records each path and answers with one of two fixed replies, holding back the one
 * for the shorter text. Tests type real key events, run the event loop until the lookup shows or a
 * time limit passes, and then read the recorded paths and the combo's entries. The recorded paths
 * are shared between the handler and the test and are guarded by a mutex.
 */
#include "TaskDialogFixture.h"

#include "LoopbackHttpServer.h"
#include "controls/GPComboBox.h"
#include "model/items/ParamStore.h"

#include <QAbstractItemView>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QThread>
#include <QTimer>

#include <mutex>

using ZelkTest::LoopbackHttpServer;

// The event editor's location field against a place service on loopback: one lookup after the
// last key, late answers dropped, the history between the typed text and the suggestions, and
// nothing asked offline or without a key.
namespace
{
const QByteArray DomSuggestions = R"({"predictions":[
  {"description":"Kölner Dom, Domkloster 4, Köln, Deutschland","place_id":"a"},
  {"description":"Dom Hotel, Köln, Deutschland","place_id":"b"}]})";
const QByteArray CitySuggestions = R"({"predictions":[{"description":"Köln, Deutschland","place_id":"c"}]})";

class TaskDialogPlacesTest : public TaskDialogTest
{
protected:
  void SetUp() override
  {
    TaskDialogTest::SetUp();
    // The settings have to be in place before a test opens its editor and types, or the lookup
    // would not go to the loopback server.
    Params::Places.Host = FServer.Url(QString());
    Params::Places.Key = QStringLiteral("test-key");
    Params::Mail.Offline = false;
    // The history is one text with an entry per line. Of these three, one contains "Köln Dom" and
    // the other two do not, which shows the filtering.
    StoreParam(DB(), "Locations", "Köln Domplatte\r\nBonn\r\nKöln Messe");
  }
  void TearDown() override
  {
    // These settings are static and outlive the test, so they are put back for the next one.
    Params::Places = Params::TPlacesParams{};
    Params::Mail.Offline = false;
    TaskDialogTest::TearDown();
  }
  QByteArrayList Paths()
  {
    // The copy is made under the lock, so the caller can read it while the handler adds more
    // paths.
    const std::lock_guard<std::mutex> lock(FMutex);
    return FPaths;
  }
  // Runs the event loop for a while, or until done.
  static void Run(int ms, const std::function<bool()>& done = nullptr)
  {
    // The condition is checked before each pass, so one that already holds returns at once.
    // Running out of time is not reported, so callers check the result themselves.
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired() && !(done && done()))
    {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(5);
    }
  }
  // Types the text key by key; letters beyond ASCII go with their text, as a keyboard sends them.
  static void TypeKeys(QWidget* field, const QString& text)
  {
    for (const QChar c : text)
      if (c.unicode() < 128)
        QTest::keyClick(field, c.toLatin1());
      else
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
  }
  static QStringList Entries(QComboBox* combo)
  {
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
      entries << combo->itemText(i);
    return entries;
  }

  // The mutex and the paths are declared before the server. Members are destroyed in reverse
  // order, so the server goes while both still exist for its handler.
  std::mutex FMutex;
  QByteArrayList FPaths;
  LoopbackHttpServer FServer{[this](const QByteArray& path, int connection, const std::atomic<bool>& stop) {
    {
      // The lock ends with this block, before the wait below, so Paths() is not held up while an
      // answer is delayed.
      const std::lock_guard<std::mutex> lock(FMutex);
      FPaths << path;
    }
    // The answer for the shorter text comes late.
    const bool slow = path.contains("input=K%C3%B6ln&");
    // The wait is at most 60 times 10 ms, about 600 ms, and ends early when the server stops. The
    // "&" in the pattern above limits it to the text "Köln" alone, since "Köln Dom" goes on with
    // "%20".
    for (int i = 0; slow && i < 60 && !stop; ++i)
      QThread::msleep(10);
    LoopbackHttpServer::Send(connection,
                             LoopbackHttpServer::Response("200 OK", slow ? CitySuggestions : DomSuggestions));
  }};
};
}

TEST_F(TaskDialogPlacesTest, TypingAPlaceAsksOnceAfterTheLastKeyAndListsHistoryThenSuggestions)
{
  TTaskDialog* dialog = Open(0);
  TypeKeys(dialog->LocationCB->lineEdit(), "Köln Dom");
  Run(2000, [&] { return dialog->LocationLookupMode(); });
  // Eight keys were typed, yet one request arrived.
  ASSERT_EQ(Paths().size(), 1);
  const QByteArray path = Paths()[0];
  EXPECT_TRUE(path.contains("input=K%C3%B6ln%20Dom&")) << path.toStdString();
  EXPECT_TRUE(path.contains("&sessiontoken=" + dialog->PlacesSessionID().toUtf8())) << path.toStdString();
  // The offset counts characters, not bytes: "Köln Dom" has 8 characters but 9 bytes in UTF-8.
  EXPECT_TRUE(path.endsWith("&offset=8")) << "the caret after the text: " << path.toStdString();
  // The typed text comes first, then the history entry that matches it, then the suggestions in
  // the order of the answer. "Bonn" and "Köln Messe" do not match and are left out.
  EXPECT_EQ(Entries(dialog->LocationCB),
            QStringList({"Köln Dom", "Köln Domplatte", "Kölner Dom, Domkloster 4, Köln, Deutschland",
                         "Dom Hotel, Köln, Deutschland"}));
  // The attribution mark belongs to the last suggestion alone, so the row before it must not carry
  // it.
  const int last = dialog->LocationCB->count() - 1;
  EXPECT_EQ(dialog->LocationCB->itemData(last, TGPComboBox::AttributionRole).toInt(), 1);
  EXPECT_NE(dialog->LocationCB->itemData(last - 1, TGPComboBox::AttributionRole).toInt(), 1);
  EXPECT_EQ(dialog->LocationCB->currentText(), "Köln Dom");
}

TEST_F(TaskDialogPlacesTest, AnAnswerForAnOlderTextIsDropped)
{
  TTaskDialog* dialog = Open(0);
  TypeKeys(dialog->LocationCB->lineEdit(), "Köln");
  // Typing goes on once the first request has reached the server, which is still holding back its
  // answer. Without this wait the keys could merge into a single lookup.
  Run(2000, [&] { return Paths().size() == 1; });
  TypeKeys(dialog->LocationCB->lineEdit(), " Dom");
  Run(2000, [&] { return dialog->LocationLookupMode(); });
  ASSERT_EQ(Paths().size(), 2);
  // The late answer for "Köln" arrives now and changes nothing.
  Run(1200);
  // Had the late answer been taken, "Köln, Deutschland" would stand in the list. mid(2) skips the
  // typed text and the history entry.
  EXPECT_EQ(dialog->LocationCB->currentText(), "Köln Dom");
  EXPECT_EQ(Entries(dialog->LocationCB).mid(2),
            QStringList({"Kölner Dom, Domkloster 4, Köln, Deutschland", "Dom Hotel, Köln, Deutschland"}));
}

TEST_F(TaskDialogPlacesTest, AChosenSuggestionFillsTheFieldAndTheHistoryComesBack)
{
  TTaskDialog* dialog = Open(0);
  TypeKeys(dialog->LocationCB->lineEdit(), "Köln Dom");
  Run(2000, [&] { return dialog->LocationLookupMode(); });
  ASSERT_TRUE(dialog->LocationLookupMode());
  dialog->LocationCB->showPopup();
  // Row 2 is the first suggestion, after the typed text and the one matching history entry.
  dialog->LocationCB->setCurrentIndex(2);
  dialog->LocationCB->hidePopup();
  Run(100);
  EXPECT_FALSE(dialog->LocationLookupMode());
  EXPECT_EQ(dialog->LocationCB->currentText(), "Kölner Dom, Domkloster 4, Köln, Deutschland");
  EXPECT_EQ(dialog->LocationCB->lineEdit()->selectedText(), dialog->LocationCB->currentText());
  // The list is the plain history again, without the typed text as its first row.
  EXPECT_EQ(Entries(dialog->LocationCB), QStringList({"Köln Domplatte", "Bonn", "Köln Messe"}));
  EXPECT_TRUE(Paths().size() == 1) << "choosing asks nothing more";
}

TEST_F(TaskDialogPlacesTest, OfflineOrWithoutAKeyNothingIsAskedAndTheHistoryStillWorks)
{
  struct Case
  {
    const char* name;
    bool offline;
    QString key;
  };
  const Case cases[] = {{"offline", true, "test-key"}, {"without a key", false, ""}};
  for (const Case& c : cases)
  {
    // Both settings are set before the window opens, and each case takes away just one of the two
    // conditions for a lookup.
    Params::Mail.Offline = c.offline;
    Params::Places.Key = c.key;
    TTaskDialog* dialog = Open(0);
    TypeKeys(dialog->LocationCB->lineEdit(), "Bo");
    Run(500);
    EXPECT_FALSE(dialog->LocationLookupMode()) << c.name;
    dialog->LocationCB->showPopup();
    // Here the history is not filtered: "Bo" matches only "Bonn", yet all three entries are listed
    // between the typed text and a closing text row.
    EXPECT_EQ(Entries(dialog->LocationCB),
              QStringList({"Bo", "Köln Domplatte", "Bonn", "Köln Messe", GetLangStr(2012)}))
      << c.name;
    // The typed text is row 0, so row 2 is "Bonn".
    dialog->LocationCB->setCurrentIndex(2);
    dialog->LocationCB->hidePopup();
    EXPECT_EQ(dialog->LocationCB->currentText(), "Bonn") << c.name;
    DeleteWindowsOf<TTaskDialog>();
  }
  // The server's own count covers both cases, so a request in either one would show here.
  EXPECT_EQ(FServer.Requests(), 0);
}
