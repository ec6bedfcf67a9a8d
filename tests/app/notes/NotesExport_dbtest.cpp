/*
 * Stores notes, tabs and attachments in a test vault and checks what the export makes of them. The
 * export is given ids, not objects, so what a test makes is stored before its id is passed on. An
 * empty list of tab ids means every tab. The text comes back as the result, while files and
 * pictures are added to the attachment list the caller passes in.
 */
#include "app/notes/NotesExport.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextTable>
#include <QUrl>
#include <gtest/gtest.h>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/items/Attachment.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "richtext/RTFCodec.h"
#include "richtext/RichDocument.h"

using namespace ZelkTest;

namespace
{
class NotesExportTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }
  // Each call makes a new tree, so two notes of one export lie in different trees. The note stays
  // in Notes, which no test clears, so its pointer holds to the end of the test.
  TNote* StoredNote(const QString& Title)
  {
    TNote* Note = Notes.AddNew();
    Note->SetidTree(AddNoteTree(DB()));
    Note->SetTitle(Title);
    Note->Store(false);
    return Note;
  }
  TNoteTab* StoredTab(TNote* Note, const QString& Name, const QString& Text)
  {
    TNoteTab* Tab = Note->GetTabs().AddNew();
    Tab->SetSubject(Name);
    Tab->SetText(Text);
    Tab->Store(false);
    return Tab;
  }

  TScopedAccessState AccessState;
  TTestLanguage Language;
  TModelTestVault Vault;
  TNoteList Notes{Vault.DB()};
};

// Tab ids are matched whole: an id that only occurs inside a listed one is not exported.
TEST_F(NotesExportTest, OnlyTheListedTabsGoOutUnderTheirNotesTitle)
{
  TNote* Note = StoredNote("Trip");
  const TNoteTab* Wanted = StoredTab(Note, "Plan", "Day 1\nDay 2");
  const TNoteTab* Other = StoredTab(Note, "Costs", "Hotel");
  TAttachmentList Attachments(DB(), 0);
  // With tabs 5 and 6 the list would read "5,16": the 6 occurs in it as text but is no entry of
  // its own.
  const QString Ids = QString::number(Wanted->GetidItem()) + ",1" + QString::number(Other->GetidItem());
  const QString Text = NotesExportToText(DB(), QString::number(Note->GetidItem()), Ids, false, false, Attachments);
  EXPECT_EQ(Text, "Trip\nPlan:\nDay 1\nDay 2\n\n");
  EXPECT_EQ(NotesExportToText(DB(), QString::number(Note->GetidItem()), QString(), false, false, Attachments),
            "Trip\nPlan:\nDay 1\nDay 2\n\nCosts:\nHotel\n\n");
}

TEST_F(NotesExportTest, PageBreaksSeparateNotesOnlyWhenAsked)
{
  const QString Ids =
    QString::number(StoredNote("One")->GetidItem()) + ',' + QString::number(StoredNote("Two")->GetidItem());
  TAttachmentList Attachments(DB(), 0);
  EXPECT_EQ(NotesExportToText(DB(), Ids, QString(), false, false, Attachments), "One\n\nTwo\n");
  // The break adds two line ends: one empty line stands between the notes without it, three with
  // it.
  EXPECT_EQ(NotesExportToText(DB(), Ids, QString(), false, true, Attachments), "One\n\n\n\nTwo\n");
  const QString HTML = NotesExportToText(DB(), Ids, QString(), true, true, Attachments);
  // Two notes have one gap between them; a count of 2 would mean a break before the first note
  // too.
  EXPECT_EQ(HTML.count("page-break-before:always"), 1) << HTML.toStdString();
  EXPECT_EQ(NotesExportToText(DB(), Ids, QString(), true, false, Attachments).count("page-break"), 0);
}

TEST_F(NotesExportTest, TheNotesAttachmentsAreCollected)
{
  TNote* Note = StoredNote("With files");
  TAttachment* File = Note->GetAttachments().AddNew();
  File->SetFileName("plan.txt");
  File->FCID = "cid:77";
  QBuffer Data;
  // QBuffer ignores setData once it is open, so the bytes go in first.
  Data.setData("bytes");
  Data.open(QIODevice::ReadOnly);
  File->LoadDataFromStream(Data);
  File->Store(false);
  TAttachmentList Attachments(DB(), 0);
  NotesExportToText(DB(), QString::number(Note->GetidItem()), QString(), true, false, Attachments);
  ASSERT_EQ(Attachments.Count(), 1);
  EXPECT_EQ(Attachments[0]->GetFileName(), "plan.txt");
  // The source has "cid:77", so an empty id shows that the collected attachment does not carry it
  // over.
  EXPECT_TRUE(Attachments[0]->FCID.isEmpty());
}

// A tab's formatted text goes out formatted as HTML, its picture as an attachment and its
// box as the character that shows it; as plain text it is the tab's plain text.
TEST_F(NotesExportTest, FormattedTabsGoOutFormattedAsHTML)
{
  TRichDocument Content;
  QTextCursor Cursor(&Content);
  QTextCharFormat Bold;
  Bold.setFontWeight(QFont::Bold);
  Cursor.insertText("Strong", Bold);
  // The formats are given here because a plain insertBlock would carry the bold on into the next
  // line.
  Cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  Cursor.insertText(QString(QChar::ObjectReplacementCharacter), CheckBoxFormat(true));
  Cursor.insertText("done", QTextCharFormat());
  Cursor.insertBlock();
  QImage Picture(3, 2, QImage::Format_RGB32);
  Picture.fill(Qt::green);
  Content.addResource(QTextDocument::ImageResource, QUrl("mem:p"), Picture);
  QTextImageFormat Image;
  Image.setName("mem:p");
  Cursor.insertImage(Image);
  Cursor.insertBlock();
  QTextTable* Table = Cursor.insertTable(1, 2);
  Table->cellAt(0, 0).firstCursorPosition().insertText("left");
  Table->cellAt(0, 1).firstCursorPosition().insertText("right");

  TNote* Note = StoredNote("Formatted");
  TNoteTab* Tab = Note->GetTabs().AddNew();
  Tab->SetSubject("Tab");
  // The plain text lacks the box, the picture and the table that the formatted content holds, so
  // the plain export below matches only if it takes this text.
  Tab->SetText("Strong\ndone");
  Tab->GetFormatedText().buffer() = DocumentToRTF(Content);
  Tab->Store(false);

  TAttachmentList Attachments(DB(), 0);
  const QString Id = QString::number(Note->GetidItem());
  EXPECT_EQ(NotesExportToText(DB(), Id, QString(), false, false, Attachments), "Formatted\nTab:\nStrong\ndone\n\n");
  EXPECT_EQ(Attachments.Count(), 0);
  const QString HTML = NotesExportToText(DB(), Id, QString(), true, false, Attachments);
  EXPECT_TRUE(HTML.contains(QRegularExpression("font-weight:[67]00;\"?>Strong<"))) << HTML.toStdString();
  EXPECT_TRUE(HTML.contains(QString::fromUtf8("☑done")));
  EXPECT_TRUE(HTML.contains("<table"));
  EXPECT_TRUE(HTML.contains(">right<"));
  // The plain export added nothing to this same list, so the one entry comes from the HTML export.
  ASSERT_EQ(Attachments.Count(), 1);
  EXPECT_TRUE(HTML.contains("src=\"" + Attachments[0]->FCID + "\""));
  EXPECT_LT(HTML.indexOf(">Tab:<"), HTML.indexOf("Strong"));
}
}
