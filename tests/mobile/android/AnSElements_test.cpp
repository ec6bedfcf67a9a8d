/*
 * Checks the written XML with tools outside the program, so that a mistake shared by its own
 * writer and reader cannot hide. The first test fills one item of each kind with difficult text,
 * collects the elements and has xmllint parse each from a file. The second writes the same bytes
 * as photo, coded text and image and has Python decode them. Both tests need xmllint or python3 to
 * be found on the path, and they fail if the tool does not start or end in time.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "foundation/text/XMLDocument.h"
#include "mobile/android/AndroidServerExt.h"

namespace
{
// Every kind's element, filled with text a careless writer would break, is well-formed XML.
TEST(AnSElements, EveryItemsElementIsWellFormed)
{
  TAndroidServerExt server;
  // Holds markup characters, quotes, a CR LF, letters outside ASCII and two control characters.
  // XML 1.0 allows U+0001 and U+001F not even as character references, so the writer cannot pass
  // them on by escaping.
  const QString awkward = QString::fromUtf16(u"a & b < c > \"d\" \u0001\u001f e\r\nf \u00e4\u4e2d");
  std::vector<QString> elements;

  TAnSTask* task = server.NewTask();
  task->SetTitle(awkward);
  task->SetNotes(awkward);
  task->SetLocation(awkward);
  // An otherwise empty rule is enough to have the nested repeat element written and checked too.
  task->SetRepeatInfo(std::make_unique<TAnSRepeatInfo>());
  task->NewAdditionalField().Value = awkward;
  task->SetTags(awkward);
  elements.push_back(task->GetXML());
  TAnSTaskList* list = server.NewTaskList();
  list->SetTitle(awkward);
  elements.push_back(list->GetXML());

  TAnSZELKEvent* event = server.NewZELKEvent();
  event->SetTitle(awkward);
  event->SetNotes(awkward);
  event->SetLocation(awkward);
  // Without a recurrence type the event would leave out its recurrence element, and that part
  // would go unchecked.
  event->SetRecurrenceType(1);
  elements.push_back(event->GetXML());
  TAnSZELKCategory* category = server.NewZELKCategory();
  category->SetTitle(awkward);
  elements.push_back(category->GetXML());

  TAnSZELKContact* contact = server.NewZELKContact();
  contact->SetFirstName(awkward);
  contact->NewPhone().Value = awkward;
  contact->NewAddress().Street = awkward;
  contact->SetThumbnail(QByteArray(200, '\xff'));
  elements.push_back(contact->GetXML());
  TAnSZELKContGroup* group = server.NewZELKContGroup();
  group->SetTitle(awkward);
  group->SetNotes(awkward);
  elements.push_back(group->GetXML());

  TAnSNote* note = server.NewNote();
  note->SetTitle(awkward);
  TAnSNoteSheet* sheet = note->CreateSheet(-1, awkward, awkward);
  sheet->SetCodedText(QByteArray(100, '\0'));
  sheet->NewImage().Filename = awkward;
  elements.push_back(note->GetXML());
  // A sheet adds itself to an element it is given, so it needs a document with a root to be
  // written on its own.
  TXMLDocument holder;
  holder.LoadFromXML("<sheets/>");
  sheet->GetXMLDoc(*holder.DocumentElement(), 0, 1);
  elements.push_back(holder.SaveToXML());
  TAnSNoteTree* tree = server.NewNoteTree();
  tree->SetTitle(awkward);
  elements.push_back(tree->GetXML());

  TAnSContact* basic = server.NewContact();
  basic->FirstName = awkward;
  basic->Addresses.push_back({"1", awkward, awkward, "", awkward, "", "", "", awkward});
  basic->EMails.push_back({awkward, "1"});
  elements.push_back(basic->GetXML());
  TAnSContGroup* basicGroup = server.NewContGroup();
  basicGroup->SetName(awkward);
  elements.push_back(basicGroup->GetXML());
  TAnSEvent* basicEvent = server.NewEvent();
  basicEvent->Title = awkward;
  basicEvent->Attendees.push_back({awkward, 1, 1, 1, awkward});
  basicEvent->ExtProps.push_back({awkward, awkward});
  elements.push_back(basicEvent->GetXML());
  TAnSCalendar* calendar = server.NewCalendar();
  calendar->SetTitle(awkward);
  elements.push_back(calendar->GetXML());

  QTemporaryDir dir;
  for (size_t i = 0; i < elements.size(); ++i)
  {
    const QString path = dir.filePath(QStringLiteral("element%1.xml").arg(i));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(elements[i].toUtf8());
    // Closing flushes the buffered text to disk before the other process opens the file.
    file.close();
    QProcess lint;
    // With --noout the tool prints only its complaints, and its exit code is 0 when the text
    // parses.
    lint.start("xmllint", {"--noout", path});
    // Gives false after ten seconds and also when the tool could not be started, so the exit code
    // is read only from a finished run.
    ASSERT_TRUE(lint.waitForFinished(10000));
    EXPECT_EQ(lint.exitCode(), 0) << elements[i].toStdString() << lint.readAllStandardError().toStdString();
  }
}

// The Base64 of photos, coded text and images, in lines of 76 with CR LF, is read back whole by
// a decoder that is not the program's own.
TEST(AnSElements, Base64ElementsDecodeElsewhereToTheSameBytes)
{
  TAndroidServerExt server;
  QByteArray bytes;
  // As 7 is odd, any 256 steps in a row give every byte value once. The length of 1000 leaves one
  // byte over after 333 groups of three, so the padding at the end is checked as well.
  for (int i = 0; i < 1000; ++i)
    bytes += static_cast<char>(i * 7);
  TAnSZELKContact* contact = server.NewZELKContact();
  // These bytes are no picture, yet the setter has to keep them whole for the comparison below.
  contact->SetThumbnail(bytes);
  TAnSNote* note = server.NewNote();
  TAnSNoteSheet* sheet = note->CreateSheet(-1, "S", QString());
  sheet->SetCodedText(bytes);
  sheet->NewImage().Data = bytes;
  TXMLDocument holder;
  holder.LoadFromXML("<items/>");
  sheet->GetXMLDoc(*holder.DocumentElement(), 0, 1);
  contact->GetXMLDoc(*holder.DocumentElement(), 0, 2);
  // The texts are cut from the saved XML and not taken from the nodes, so the line ends are
  // checked as they are written out.
  const QString texts[] = {
    holder.SaveToXML().section("<thumbnail>", 1).section("</thumbnail>", 0, 0),
    holder.SaveToXML().section("<codedText>", 1).section("</codedText>", 0, 0),
    holder.SaveToXML().section("<imageData>", 1).section("</imageData>", 0, 0),
  };
  for (const QString& text : texts)
  {
    EXPECT_TRUE(text.contains("\r\n"));
    EXPECT_EQ(text.section("\r\n", 0, 0).size(), 76);
    QProcess python;
    // Python's b64decode skips characters outside the alphabet, here the line ends. Hex output
    // keeps binary bytes out of the text stream.
    python.start("python3", {"-c", "import base64,sys; sys.stdout.write(base64.b64decode(sys.stdin.read()).hex())"});
    python.write(text.toLatin1());
    // The script reads to the end of its input, so without this it would wait until the timeout.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(10000));
    EXPECT_EQ(python.readAllStandardOutput(), bytes.toHex());
  }
}
}
