// What the iPhone server reads from the phone's pages of every kind it takes, element by
// element and in every form the XML reader accepts, and what the phone gets back for them. The
// whole exchange is compared with a transcript kept in fixtures/: how the server reads a page
// may change, what it takes from it and what it answers may not.
#include <gtest/gtest.h>

#include <QFile>

#include "TestSupport.h"
#include "mobile/protocol/PhoneCipher.h"
#include "phone/PhoneTestServer.h"

using namespace ZelkTest;

namespace
{
const QString Master = QStringLiteral("phone-pass");

QString E(const QString& text)
{
  return PhoneCipher::Encrypt(Master, text);
}

QString Updated(int hour)
{
  return QStringLiteral("<updated><year>2024</year><month>3</month><day>4</day><hour>%1</hour><minute>5</minute>"
                        "<second>6</second></updated>")
    .arg(hour);
}

// The first password page: the check text, groups that name parents before and after them and
// themselves, entries with every field, fields written in every form the reader takes, fields
// twice, fields inside unknown elements, text around the lists and elements before the type.
QString PasswordPage1()
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- the phone's first page -->\n"
         "<command><unknown><type>8</type></unknown><type>11</type>\n  <id>1</id><count>9</count>"
         "<checkText>" + E(PhoneCipher::CheckText()) + "</checkText>"
         "<passwordGroups>text between groups"
         "<passwordGroup><recordId>g1</recordId><title>" + E("Work") + "</title>" + Updated(7) + "</passwordGroup>"
         "<passwordGroup kind=\"nested\"><recordId>g2</recordId><title>" + E("Mail & more") + "</title>"
         "<parentId>g1</parentId></passwordGroup>"
         "<passwordGroup><recordId>g3</recordId><title><![CDATA[" + E("Later child") + "]]></title>"
         "<parentId>g4</parentId></passwordGroup>"
         "<passwordGroup><recordId>g4</recordId><title>" + E("Own parent") + "</title><parentId>g4</parentId>"
         "<!-- a comment --><unknown><title>" + E("not read") + "</title></unknown></passwordGroup>"
         "<passwordGroup><title/><recordId>g&amp;5</recordId></passwordGroup>"
         "</passwordGroups>"
         "<passwords>"
         "<password><recordId>p1</recordId><title>" + E("Mail") + "</title><groupId>g2</groupId>"
         "<username>" + E("alice") + "</username><password>" + E("s3cret!") + "</password>"
         "<url>" + E("https://mail.example.org") + "</url><notes>" + E("Line 1\nLine 2\r\nLine 3") + "</notes>" +
         Updated(9) + "</password>\n"
         "<password>\n  <recordId> p2 </recordId>\n  <title>" + E("Ünïcödé € 😀") + "</title>\n"
         "  <title>" + E("second title") + "</title>\n  <groupId>missing</groupId>\n"
         "  <?pi inside?><password>" + E("x") + "<!-- split -->" + E("y") + "</password>\n</password>"
         "<password><recordId>p3</recordId><title>" + E("lower").toLower() + "</title>"
         "<username>4</username><url>41H</url><notes>ZZ41</notes><password></password><groupId/></password>"
         "<password><title>" + E("No id") + "</title><extra a='1' b=\"2\"/><updated><year>2023</year>"
         "<month>12</month><day>31</day><hour>23</hour><minute>59</minute><second>59</second></updated></password>"
         "</passwords>"
         "<passwords><password><recordId>p5</recordId><title>" + E("Second list") + "</title></password></passwords>"
         "</command>";
}

QString PasswordPage2()
{
  return "<command><type>11</type><id>0</id>"
         "<passwordGroups><passwordGroup><recordId>g6</recordId><title>" + E("Page two") + "</title>"
         "<parentId>g2</parentId></passwordGroup></passwordGroups>"
         "<passwords><password><recordId>p6</recordId><title>" + E("Page two entry") + "</title>"
         "<groupId>g6</groupId></password><password><recordId>p7</recordId><groupId>g&amp;5</groupId></password>"
         "</passwords></command>";
}

QString Stamp(const char* name, int day, int hour)
{
  return QStringLiteral("<%1><year>2024</year><month>3</month><day>%2</day><hour>%3</hour><minute>0</minute>"
                        "<second>0</second></%1>")
    .arg(QString::fromLatin1(name))
    .arg(day)
    .arg(hour);
}

// To-do lists and to-dos with every field, a parent named before and after its child, notes
// with each kind of line break, a to-do in a list the phone did not send.
QString TaskPage1()
{
  return "<command><type>8</type><id>1</id><count>5</count>"
         "<taskLists><taskList><recordId>l1</recordId><title>Home &amp; garden</title>" + Updated(8) +
         "</taskList><taskList><recordId>l2</recordId><title><![CDATA[<raw> list]]></title></taskList></taskLists>"
         "<tasks>"
         "<task><recordId>t1</recordId><subject>Child first</subject><parentId>t2</parentId><listId>l1</listId>"
         "<expanded/><completion>50</completion><priority>3</priority><notes>one\ntwo\r\nthree</notes>" +
         Stamp("dateFrom", 1, 0) + Stamp("dateTo", 9, 0) + Stamp("alertTime", 8, 7) + Updated(10) + "</task>"
         "<task><recordId>t2</recordId><subject>Parent</subject><listId>l2</listId><priority>-1</priority></task>"
         "<task><recordId>t3</recordId><subject>Grandchild</subject><parentId>t1</parentId><listId>l9</listId>"
         "<completion>100</completion></task>"
         "</tasks></command>";
}

QString TaskPage2()
{
  return "<command><type>8</type><id>0</id><tasks><task><recordId>t4</recordId><subject>Own parent</subject>"
         "<parentId>t4</parentId><listId>l1</listId><expanded>no</expanded></task></tasks></command>";
}

QString Time(TDateTime value)
{
  return value.IsNone() ? QStringLiteral("none") : QString::number(value.ToMSecs());
}

QString Id(const TWireItem* item)
{
  return item ? QStringLiteral("\"%1\"").arg(item->ID()) : QStringLiteral("none");
}

QString Wire(const TWireItem& item)
{
  return "id=\"" + item.ID() + "\" updated=" + Time(item.UpdatedTime()) + " changed=" + QString::number(item.Updated()) +
         " deleted=" + QString::number(item.Deleted()) + " error=" + QString::number(item.Error());
}

QString Text(const QString& text)
{
  return QString::fromLatin1(text.toUtf8().toPercentEncoding(" !#$*+,/:;=?@[]^_`{|}~"));
}

// Every item the server holds, field by field.
QStringList Items(const TiPhoneServerExt& server)
{
  QStringList lines;
  for (int i = 0; i < server.PassGroupsCount(); ++i)
  {
    const TiPSPassGroup* group = server.GetPassGroup(i);
    lines << "group " + Wire(*group) + " title=" + Text(group->Title()) + " parent=" + Id(group->Parent());
  }
  for (int i = 0; i < server.PasswordsCount(); ++i)
  {
    const TiPSPassword* entry = server.GetPassword(i);
    lines << "entry " + Wire(*entry) + " title=" + Text(entry->Title()) + " user=" + Text(entry->Username()) +
               " password=" + Text(entry->Password()) + " url=" + Text(entry->URL()) +
               " notes=" + Text(entry->Notes()) + " group=" + Id(entry->Group());
  }
  for (int i = 0; i < server.TaskListsCount(); ++i)
  {
    const TiPSTaskList* list = server.GetTaskList(i);
    lines << "list " + Wire(*list) + " title=" + Text(list->Title());
  }
  for (int i = 0; i < server.TasksCount(); ++i)
  {
    const TiPSTask* task = server.GetTask(i);
    lines << "todo " + Wire(*task) + " title=" + Text(task->Title()) + " parent=" + Id(task->Parent()) +
               " list=" + Id(task->List()) + " expanded=" + QString::number(task->Expanded()) +
               " start=" + Time(task->StartDate()) + " due=" + Time(task->DueDate()) +
               " completion=" + QString::number(task->Completion()) + " priority=" +
               QString::number(task->Priority()) + " alert=" + Time(task->AlertTime()) + " notes=" + Text(task->Notes());
  }
  lines << QStringLiteral("passwords %1 of %2, to-dos %3 of %4")
             .arg(server.PasswordsCounts().Transfered)
             .arg(server.PasswordsCounts().Total)
             .arg(server.TasksCounts().Transfered)
             .arg(server.TasksCounts().Total);
  return lines;
}

class iPhoneServerReadTest : public TPhoneServerFixture
{
protected:
  void SetUp() override
  {
    TPhoneServerFixture::SetUp();
    Pair();
  }

  // The phone answers each request of a kind with its next page.
  void Answer(const QStringList& passwordPages, const QStringList& taskPages)
  {
    Pages = {passwordPages, taskPages};
    Phone.OnMessage = [this](const QString& message) {
      QStringList& pages = message.contains("<type>12</type>") ? Pages[0] : Pages[1];
      if ((message.contains("<type>12</type>") || message.contains("<type>9</type>")) && !pages.isEmpty())
        Phone.Send(pages.takeFirst());
    };
  }

  QList<QStringList> Pages;
};

TEST_F(iPhoneServerReadTest, ThePhonesPagesOfEveryKindAreReadAndAnsweredAsTheTranscriptSays)
{
  QStringList transcript;
  int received = 0;
  Server.OnPasswordsReceived = [&](TiPhoneServer&) { ++received; };
  Server.OnTasksReceived = [&](TiPhoneServer&) { ++received; };
  Answer({PasswordPage1(), PasswordPage2()}, {TaskPage1(), TaskPage2()});

  Server.GetPasswords(Master);
  ASSERT_TRUE(WaitUntil([&] { return received == 1; }));
  Server.GetTasks();
  ASSERT_TRUE(WaitUntil([&] { return received == 2; }));
  Phone.Settle();
  transcript << "== read" << Items(Server);

  // What the desktop changes goes back: the pushes carry what was read.
  Server.GetPassword(0)->SetNotes("changed\r\nnotes");
  Server.GetPassword(0)->Store(true);
  Server.GetPassword(1)->Delete(true);
  Server.GetPassGroup(1)->Store(true);
  Server.GetTask(1)->SetTitle("Parent <changed>");
  Server.GetTask(1)->Store(true);
  Server.GetTaskList(0)->Delete(true);
  Phone.AnswerPushes("new-");
  Server.BatchStorePasswords(true);
  Server.BatchStoreTasks(true);
  Phone.Settle();
  transcript << "== after the pushes" << Items(Server) << "== the phone got";
  for (const QString& message : Phone.Received())
    transcript << message.split(QStringLiteral("\r\n"));
  transcript << "== errors" << Server.Errors;
  transcript.removeAll(QString());

  QFile golden(SourcePath("tests/mobile/iphone/fixtures/read-every-kind.txt"));
  EXPECT_TRUE(golden.open(QIODevice::ReadOnly)) << golden.fileName().toStdString();
  const QStringList expected = QString::fromUtf8(golden.readAll()).split(u'\n', Qt::SkipEmptyParts);
  EXPECT_EQ(transcript, expected) << transcript.join(u'\n').toStdString();
  EXPECT_TRUE(Phone.Connected());
}

// A page is read an item at a time, yet nothing is taken from one that cannot be read as a
// whole, though its first entries could: handed over it is not understood, sent by the phone it
// ends the connection.
TEST_F(iPhoneServerReadTest, NothingIsTakenFromAPageThatCannotBeReadWhole)
{
  const QString cut = "<command><type>11</type><id>1</id><checkText>" + E(PhoneCipher::CheckText()) +
                      "</checkText><passwords><password><recordId>p1</recordId><title>" + E("One") +
                      "</title></password><password><title></command>";
  Server.GetPasswords(Master);
  Phone.Settle();

  EXPECT_FALSE(Server.ParseData(cut));
  EXPECT_EQ(Server.PasswordsCount(), 0);
  EXPECT_FALSE(Server.Session().Verified());

  Phone.Send(cut);
  EXPECT_TRUE(Phone.WaitForDisconnect());
  EXPECT_EQ(Server.PasswordsCount(), 0);
  EXPECT_FALSE(Server.MasterPasswordChecked());
}
}
