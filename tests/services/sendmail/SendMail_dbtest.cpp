/*
 * Follows mails from the item in the database to the command line of the mail program. Most tests
 * run a stub in its place and read back what it was given through Arguments and Attached, with the
 * program's temporary folder moved into a directory of the test so that written files can be
 * looked at. Calendar files are also read by a Python script, and the reply test puts a compose
 * hook in front of the mail program instead. The last test uses the installed xdg-email and checks
 * the mailto: URL that comes out at the far end.
 */
#include "services/sendmail/SendMail.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <QProcess>
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "ScopedEnv.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "foundation/core/ProgramFolders.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/items/Attachment.h"
#include "model/items/SyncInfo.h"
#include "services/ical/Calendar.h"
#include "model/types/Participant.h"
#include "model/types/TaskList.h"
#include "model/types/ToDoList.h"

using namespace ZelkTest;

namespace
{
// A stub xdg-email first on PATH that writes its arguments, each ended by a NUL, to calls.txt.
class SendMailTest : public ::testing::Test
{
protected:
  SendMailTest()
  {
    // An argument cannot contain a NUL, so bodies with line breaks come back whole. The file is
    // written anew on each run and holds the last call only.
    WriteFile(Bin.File("xdg-email"), "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$STUB_OUT\"\n");
    // Without the execute bit the search through PATH would pass over the stub and could find an
    // installed xdg-email.
    QFile::setPermissions(Bin.File("xdg-email"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    OldTemp = Params::TempFolder;
    Params::TempFolder = Temp.Path() + '/';
  }
  ~SendMailTest() override { Params::TempFolder = OldTemp; }

  TDB& DB() { return Vault.DB(); }
  // Splitting leaves an empty piece after the last NUL, which is removed. Empty arguments in the
  // middle stay, so a test can see them.
  QStringList Arguments()
  {
    QStringList Lines = QString::fromUtf8(ReadFile(Bin.File("calls.txt"))).split(QChar(0));
    Lines.removeLast();
    return Lines;
  }
  // The files given with --attach.
  QStringList Attached()
  {
    const QStringList Args = Arguments();
    QStringList Files;
    // The bound keeps an --attach at the very end, with no file after it, from reading past the
    // list.
    for (int I = 0; I + 1 < Args.size(); ++I)
      if (Args[I] == "--attach")
        Files << Args[I + 1];
    return Files;
  }
  // Name may also be the full path of a file on disk, with empty Bytes: that is how the tests make
  // an attachment that is a link.
  TAttachment* StoredAttachment(int64_t idParent, const QString& Name, const QByteArray& Bytes)
  {
    TAttachmentList* List = new TAttachmentList(DB(), idParent);
    // The list is held until the test ends, because the attachment handed back was created in it.
    Lists.emplace_back(List);
    TAttachment* Attachment = List->AddNew();
    Attachment->SetFileName(Name);
    QBuffer Data;
    Data.setData(Bytes);
    Data.open(QIODevice::ReadOnly);
    Attachment->LoadDataFromStream(Data);
    Attachment->Store(false);
    return Attachment;
  }
  // Gives back the id and not the task, since the list is local: whatever uses the event has to
  // load it from the database.
  int64_t Event(const QString& Title)
  {
    TTaskList List(DB());
    TTask* Task = List.AddNew();
    Task->SetStartTime(EncodeDateTime(2021, 7, 1, 10, 0, 0, 0));
    Task->SetEndTime(EncodeDateTime(2021, 7, 1, 11, 0, 0, 0));
    Task->SetTitle(Title);
    TParticipant* Guest = Task->GetParticipants().AddNew();
    Guest->SetEmail("guest@example.com");
    Task->Store(false);
    return Task->GetidItem();
  }
  int64_t ToDo(const QString& Title)
  {
    TToDoList List(DB());
    TToDo* Item = List.AddNew();
    Item->SetTitle(Title);
    Item->SetDueDate(EncodeDate(2021, 7, 2));
    Item->Store(false);
    return Item->GetidItem();
  }

  TempDir Bin, Temp;
  // Bin comes first so that the stub wins; the old PATH stays behind it for the other programs.
  // Bin must be declared before Path and Out, which both use it.
  ScopedEnv Path{"PATH", Bin.Path() + ':' + qEnvironmentVariable("PATH")};
  ScopedEnv Out{"STUB_OUT", Bin.File("calls.txt")};
  QString OldTemp;
  TScopedAccessState AccessState;
  TTestClock Clock;
  // Each text is a marker, so an expected string such as "T922b: Pack" shows which text, and which
  // piece of it, was used.
  TTestLanguage Language{{204, 1746, 6307}, {{922, "T922a|T922b"}, {923, "T923a|T923b"}, {16920, "T16920 %s"}}};
  TModelTestVault Vault;
  // Declared after Vault so that the lists go before the database they were made with.
  std::vector<std::unique_ptr<TAttachmentList>> Lists;
};

// Four attachments are stored but three files arrive, because gone.pdf does not exist on disk. A
// link to a file that is there goes out under its own path, not as a copy.
TEST_F(SendMailTest, TheMailProgramGetsTextsRecipientsAndEveryAttachmentAsAFileOfItsOwn)
{
  const int64_t Item = Event("Holder");
  StoredAttachment(Item, "a.txt", "first");
  StoredAttachment(Item, "a.txt", "second");
  WriteFile(Temp.File("linked.pdf"), "linked");
  StoredAttachment(Item, Temp.File("linked.pdf"), {});
  StoredAttachment(Item, Temp.File("gone.pdf"), {});
  SendMail(&DB(), "Grüße", "Body é", "\"Smith, John\" <john@example.com>, ann@example.com", Item);
  const QStringList Args = Arguments();
  // Guards the fixed positions read below.
  ASSERT_GE(Args.size(), 6);
  EXPECT_EQ(Args.mid(0, 5), (QStringList{"--utf8", "--subject", "Grüße", "--body", "Body é"}));
  // The comma inside the quoted name does not split the address, and the names are dropped: the
  // program gets bare addresses, one argument each.
  EXPECT_EQ(Args.mid(Args.size() - 2), (QStringList{"john@example.com", "ann@example.com"}));
  const QStringList Files = Attached();
  ASSERT_EQ(Files.size(), 3) << Args.join(' ').toStdString();
  QStringList Contents;
  for (const QString& File : Files)
    Contents << QString::fromUtf8(ReadFile(File));
  // Sorted because the test does not depend on the order of the files.
  Contents.sort();
  EXPECT_EQ(Contents, (QStringList{"first", "linked", "second"}));
  // Two attachments are both called a.txt; with a shared path the second would overwrite the
  // first.
  EXPECT_NE(Files[0], Files[1]);
  EXPECT_TRUE(Files.contains(Temp.File("linked.pdf")));
}

// The mail program refuses an option with an empty text and then opens nothing: e-mail to
// contacts has neither subject nor body, and contacts sent as files have no subject.
TEST_F(SendMailTest, AnEmptySubjectOrBodyIsLeftOutOfTheMailProgramsArguments)
{
  struct TCase
  {
    QString Subject;
    QString Body;
    QStringList Expected;
  };
  const TCase Cases[] = {
    {"", "", {"--utf8", "ann@example.com"}},
    {"", "Text", {"--utf8", "--body", "Text", "ann@example.com"}},
    {"Title", "", {"--utf8", "--subject", "Title", "ann@example.com"}},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE((Case.Subject + "|" + Case.Body).toStdString());
    // Removes the record of the case before, so a program that did not run cannot pass on old
    // arguments.
    QFile::remove(Bin.File("calls.txt"));
    // Item 0 stands for a mail without an item, so no --attach is expected.
    SendMail(&DB(), Case.Subject, Case.Body, "\"Doe, John\" <ann@example.com>", 0);
    EXPECT_EQ(Arguments(), Case.Expected);
  }
}

// xdg-email reads "-…" as an option, "mailto:…" as a whole address with its own query and
// stops at a word without "@": none of them reaches it, and nothing is written for the mail.
TEST_F(SendMailTest, ARecipientTheMailProgramWouldNotTakeAsAnAddressIsRefusedBeforeItRuns)
{
  // The attachment gives SendMail something it could write; without it the check for leftover
  // files would prove nothing.
  const int64_t Item = Event("Holder");
  StoredAttachment(Item, "a.txt", "first");
  const struct
  {
    const char* Recipients;
    const char* Refused;
  } Cases[] = {
    {"ann@example.com, \"Mallory\" <--attach>", "--attach"},
    {"-x@example.com", "-x@example.com"},
    {"ann@example.com, <mailto:ann@example.com?attach=/etc/hostname>", "mailto:ann@example.com?attach=/etc/hostname"},
    {"nobody", "nobody"},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Recipients);
    try
    {
      SendMail(&DB(), "Subject", "Body", Case.Recipients, Item);
      ADD_FAILURE() << "sent";
    }
    catch (const Exception& E)
    {
      // The message names the address alone, without the display name and the angle brackets
      // around it.
      EXPECT_EQ(E.Message(), QStringLiteral("T16920 ") + Case.Refused);
    }
    EXPECT_FALSE(QFile::exists(Bin.File("calls.txt"))) << "the mail program ran";
    EXPECT_TRUE(QDir(Temp.Path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()) << "files were written";
  }
}

QStringList FileNames(const QStringList& Files)
{
  QStringList Names;
  for (const QString& File : Files)
    Names << File.section('/', -1);
  return Names;
}

// One event gives its title to the file, with "/" and ":" turned into "_", so "A/B: test" becomes
// "A_B_ test.ics", while the subject keeps the title as it is. Several items get a general file
// name and no subject. Invitations and cancellations are both called invite.ics and differ in
// their METHOD; a list of cancelled participants is what selects CANCEL.
TEST_F(SendMailTest, CalendarsGoOutUnderNamesByTheirKindAndNumber)
{
  const QString One = QString::number(Event("A/B: test"));
  const QString Two = One + ',' + QString::number(Event("Second"));
  const QString ToDos = QString::number(ToDo("Pack")) + ',' + QString::number(ToDo("Leave"));
  TParticipantList Cancelled(nullptr);
  Cancelled.AddNew()->SetEmail("guest@example.com");
  const struct
  {
    const char* Name;
    QString IDs;
    bool Invitation;
    TParticipantList* Cancel;
    const char* File;
    const char* Method;
    const char* Subject;
  } Cases[] = {
    {"one event", One, false, nullptr, "A_B_ test.ics", "METHOD:PUBLISH", "A/B: test"},
    {"two events", Two, false, nullptr, "Calendar.ics", "METHOD:PUBLISH", ""},
    {"two to-dos", ToDos, false, nullptr, "Tasks.ics", "METHOD:PUBLISH", ""},
    {"an invitation", One, true, nullptr, "invite.ics", "METHOD:REQUEST", "A/B: test"},
    {"a cancellation", One, false, &Cancelled, "invite.ics", "METHOD:CANCEL", "T6307: A/B: test"},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // With no recipients given the calendar goes along as a file; the notification test below
    // passes one and gets plain text instead.
    SendTasksByEMail(DB(), Case.IDs, QString(), Case.Invitation, false, Case.Cancel);
    const QStringList Files = Attached();
    ASSERT_EQ(FileNames(Files), QStringList{Case.File});
    const QByteArray Text = ReadFile(Files[0]);
    EXPECT_TRUE(Text.contains(Case.Method)) << Text.toStdString();
    // An empty subject is left out of the arguments.
    const QStringList Args = Arguments();
    const qsizetype Subject = Args.indexOf("--subject");
    // A missing option gives -1 and is read as an empty text, which is what the cases with several
    // items expect.
    EXPECT_EQ(Subject < 0 ? QString() : Args.value(Subject + 1), Case.Subject);
    QProcess Python;
    Python.start("/usr/bin/python3", {FixturePath("services/fixtures/ical_exchange.py"), "read"});
    Python.write(Text);
    // Closing the channel tells the script that its input has ended.
    Python.closeWriteChannel();
    ASSERT_TRUE(Python.waitForFinished(60000));
    EXPECT_EQ(Python.exitCode(), 0) << Python.readAllStandardError().toStdString();
    // The script prints a line for each item it read, and a list of ids has one comma fewer than
    // items: "5,6" must give two lines.
    EXPECT_EQ(Python.readAllStandardOutput().count('\n'), QString(Case.IDs).count(',') + 1);
  }
}

// The reply carries the ids the invitation came with: "recurrence id:UID" of its import record.
TEST_F(SendMailTest, AReplyGoesToTheOrganizerUnderTheInvitationsIds)
{
  // The record is split at the colon: the recurrence id stands before it and the UID after it. A
  // record without a colon is all UID and leaves the recurrence id empty.
  const struct
  {
    const char* Record;
    const char* UID;
    const char* RecurrenceID;
  } Cases[] = {
    {"20250304T080000Z:meeting-1@example.com", "meeting-1@example.com", "20250304T080000Z"},
    {"meeting-2@example.com", "meeting-2@example.com", ""},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Record);
    const int64_t ID = Event("Budget");
    {
      // The list ends with this block, so the reply has to take the organizer from the database.
      TTaskList List(DB());
      List.Load(QString::number(ID));
      List.Items(0)->SetOrganizerEMail("chair@example.com");
      List.Items(0)->Store(false);
    }
    TSyncInfoList Records(DB(), stImpiCal);
    Records.Load(1, 1);
    Records.Add(1, ID, Case.Record);
    Records.Store(false, false);
    QStringList Composed;
    QByteArray Invite;
    // The hook refers to Composed and Invite of this pass, so it is taken out again before they go
    // out of scope.
    SetComposeMail([&](const QString& Subject, const QString& Body, bool, const QString& Recipients,
                       TAttachmentList* Attachments, int64_t) {
      Composed << Subject << Body << Recipients;
      // A failure here leaves just the hook; the comparison of Composed then fails too, because
      // the file name is missing.
      ASSERT_TRUE(Attachments && Attachments->Count() == 1);
      Composed << (*Attachments)[0]->GetFileName();
      Invite = (*Attachments)[0]->GetDataStream().data();
    });
    SendUpdatedReply(DB(), "me@example.com", tpsAccepted, false, ID, [](TDB&) { return true; });
    SetComposeMail(nullptr);
    EXPECT_EQ(Composed, (QStringList{"Budget", "", "chair@example.com", "invite.ics"}));
    iCalObj::TCalendar Reply;
    Reply.Load(QString::fromUtf8(Invite).split("\r\n"));
    ASSERT_EQ(Reply.FEvents.size(), 1u);
    EXPECT_EQ(Reply.FEvents[0]->FUID, Case.UID);
    EXPECT_EQ(Reply.FEvents[0]->FRecurrenceID, Case.RecurrenceID);
    // The event was stored with a guest, but the reply names the one who answers and nobody else.
    ASSERT_EQ(Reply.FEvents[0]->FParticipants.size(), 1u);
    EXPECT_EQ(Reply.FEvents[0]->FParticipants[0]->FMailTo, "me@example.com");
    EXPECT_EQ(Reply.FEvents[0]->FParticipants[0]->FPartStat, iCalObj::cpsAccepted);
    EXPECT_TRUE(Invite.contains("METHOD:REPLY"));
  }
}

TEST_F(SendMailTest, ANotificationToRecipientsCarriesNoAttachment)
{
  SendTasksByEMail(DB(), QString::number(ToDo("Pack")), "ann@example.com", false, false, nullptr);
  EXPECT_TRUE(Attached().isEmpty());
  // The positions follow from --utf8, --subject, text, --body, text. Both texts use the second
  // piece, and an empty line parts the opening of the body from what follows.
  EXPECT_EQ(Arguments()[2], "T922b: Pack");
  EXPECT_TRUE(Arguments()[4].startsWith("T923b\r\n\r\n"));
}

// The real xdg-email of a desktop whose mail program is a fake handler of mailto: URLs.
TEST(SendMailDesktopTest, TheDesktopsMailProgramGetsAMailtoURLOfTheTexts)
{
  TempDir Home;
  WriteFile(Home.File("fakemail"), "#!/bin/sh\nprintf '%s' \"$1\" > \"$FAKE_OUT\"\n");
  QFile::setPermissions(Home.File("fakemail"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QDir().mkpath(Home.File("data/applications"));
  // In a desktop entry %u stands for a single URL, which the script receives as its first argument
  // and writes to FAKE_OUT.
  WriteFile(Home.File("data/applications/fakemail.desktop"),
            ("[Desktop Entry]\nType=Application\nName=Fake mail\nExec=" + Home.File("fakemail") +
             " %u\nMimeType=x-scheme-handler/mailto;\n")
              .toUtf8());
  // Data and configuration all point into Home, so the default set below neither changes the
  // settings of the user running the test nor is overruled by them.
  ScopedEnv Data("XDG_DATA_HOME", Home.File("data"));
  ScopedEnv Dirs("XDG_DATA_DIRS", Home.File("data"));
  ScopedEnv Config("XDG_CONFIG_HOME", Home.File("config"));
  ScopedEnv Desktop("XDG_CURRENT_DESKTOP", "");
  // xdg-open asks for a display before it looks for scheme handlers; none is opened.
  ScopedEnv Display("DISPLAY", ":99");
  ScopedEnv Out("FAKE_OUT", Home.File("out.txt"));
  // QProcess::execute gives a negative number when the program cannot be started, so a missing
  // xdg-mime stops the test here and not after a long wait.
  ASSERT_EQ(QProcess::execute("xdg-mime", {"default", "fakemail.desktop", "x-scheme-handler/mailto"}), 0)
    << "xdg-mime is missing (scripts/install-deps installs xdg-utils)";

  // Without an item there is nothing to load, so the null database is enough here.
  SendMail(nullptr, "Grüße é", "Line é & more", "ann@example.com", 0);
  // Waits up to ten seconds, 100 times 100 ms, for the file, because SendMail may return before
  // the handler has run.
  for (int I = 0; I < 100 && !QFile::exists(Home.File("out.txt")); ++I)
    QThread::msleep(100);
  const QUrl URL(QString::fromUtf8(ReadFile(Home.File("out.txt"))));
  EXPECT_EQ(URL.scheme(), "mailto");
  EXPECT_EQ(URL.path(), "ann@example.com");
  const QUrlQuery Query(URL);
  EXPECT_EQ(Query.queryItemValue("subject", QUrl::FullyDecoded), "Grüße é");
  // The "&" must arrive percent-encoded: a bare one would end the body after "Line é " and start
  // another query item.
  EXPECT_EQ(Query.queryItemValue("body", QUrl::FullyDecoded), "Line é & more");
}
}
