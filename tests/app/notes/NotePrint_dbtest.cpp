/*
 * Builds a note with two richly formatted tabs, saves it as a PDF file and lets separate programs
 * read the file back. The texts come from pdftotext, the number of pages from pdfinfo and the
 * pictures from pdfimages, so these tools must be installed; without them the output is empty and
 * the checks fail. The number of pages in the file is also the measure for the print preview.
 */
#include "app/notes/NotePrint.h"

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "relations/report/PreviewForm.h"
#include "richtext/RTFCodec.h"
#include "richtext/RichDocument.h"

#include <QImage>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTextCursor>
#include <QTextTable>
#include <QUrl>
#include <gtest/gtest.h>

using namespace ZelkTest;

// A note on paper and in a PDF file, read back by poppler's tools as another program reads it:
// both tabs' names and texts in their order, every page, the picture, and the preview's pages.
namespace
{
class NotePrintTest : public ::testing::Test
{
protected:
  TDB& DB() { return FVault.DB(); }

  // A note of two tabs: the first bold text, a table, a check list and a picture, the second
  // enough lines for two more pages.
  TNote* TwoTabNote()
  {
    // The note belongs to the fixture's list, so the returned pointer stays good for the whole
    // test.
    TNote* note = FNotes.AddNew();
    note->SetidTree(AddNoteTree(DB()));
    note->SetTitle("Travel plan");
    note->Store(false);

    TRichDocument first;
    QTextCursor cursor(&first);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText("Bold start", bold);
    // The new block gets plain formats, or the bold of the first line would carry on into what
    // follows.
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    QTextTable* table = cursor.insertTable(2, 2);
    table->cellAt(0, 0).firstCursorPosition().insertText("cell one");
    table->cellAt(1, 1).firstCursorPosition().insertText("cell four");
    // Inserting a table leaves the cursor in its first cell, so it has to move to the end before
    // text can go below the table.
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    // The check box is one placeholder character with a format of its own. The text after it is
    // given a plain format, so that it does not become part of the box.
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), CheckBoxFormat(true));
    cursor.insertText("passport packed", QTextCharFormat());
    cursor.insertBlock();
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(QColor(20, 140, 60));
    // The image format below refers to the picture by this same name, so the two must match for
    // the picture to be found.
    first.addResource(QTextDocument::ImageResource, QUrl("mem:map"), picture);
    QTextImageFormat image;
    image.setName("mem:map");
    cursor.insertImage(image);
    AddTab(*note, "Packing", first);

    TRichDocument second;
    QTextCursor lines(&second);
    for (int i = 1; i <= 120; ++i)
    {
      // A new document already has one empty block, so the first line goes into it; 120 lines then
      // make 120 blocks with no blank one.
      if (i > 1)
        lines.insertBlock();
      lines.insertText(QStringLiteral("Day line %1").arg(i));
    }
    AddTab(*note, "Route", second);
    return note;
  }
  void AddTab(TNote& note, const QString& name, const QTextDocument& content)
  {
    TNoteTab* tab = note.GetTabs().AddNew();
    tab->SetSubject(name);
    tab->SetText(content.toPlainText());
    // The tab gets its content twice, as plain text and as RTF. Bold, table, check box and picture
    // exist only in the RTF.
    tab->GetFormatedText().buffer() = DocumentToRTF(content);
    tab->Store(false);
  }
  static QString Run(const QString& program, const QStringList& arguments)
  {
    QProcess process;
    process.start(program, arguments);
    // This also fails when the program could not be started. The caller then gets an empty text,
    // which its checks do not accept.
    if (!process.waitForFinished(30000))
      return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
  }
  static int Pages(const QString& pdf)
  {
    const QRegularExpressionMatch pages =
      QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(Run("pdfinfo", {pdf}));
    // "Pages: 3" gives 3. Output without such a line gives 0, which fails a check for at least
    // three pages.
    return pages.hasMatch() ? pages.captured(1).toInt() : 0;
  }

  TTestLanguage FLanguage;
  TScopedAccessState FAccess;
  TModelTestVault FVault;
  TNoteList FNotes{FVault.DB()};
  TempDir FDir;
};

TEST_F(NotePrintTest, APdfHoldsBothTabsInOrderOnEveryPageWithThePicture)
{
  TNote* note = TwoTabNote();
  const QString pdf = FDir.File("plan.pdf");
  // A tab id of 0 prints all the tabs; the id of one tab, as further down, prints that tab alone.
  ASSERT_TRUE(SaveNoteAsPdf(*note, 0, pdf));
  const QString text = Run("pdftotext", {"-layout", pdf, "-"});
  QStringList order;
  for (const char* word : {"Travel plan", "Packing", "Bold start", "cell one", "cell four", "passport packed", "Route",
                           "Day line 1", "Day line 120"})
  {
    order << word;
    EXPECT_TRUE(text.contains(word)) << word << " in\n" << text.toStdString();
  }
  int from = 0;
  for (const QString& word : order)
  {
    // Each word is searched from where the one before it was found, so a wrong order fails. A miss
    // gives -1, and the larger value then keeps the old place for the words that follow.
    const int at = text.indexOf(word, from);
    EXPECT_GE(at, from) << word.toStdString() << " after what comes before it";
    from = std::max(from, at);
  }
  EXPECT_EQ(text.count("Route"), 1) << "a heading at the top of a page is not left at the foot of the one before";
  EXPECT_GE(Pages(pdf), 3);
  const QStringList images = Run("pdfimages", {"-list", pdf}).split(u'\n', Qt::SkipEmptyParts);
  // A header of two lines, then a line per picture: the one picture of 60 by 40.
  ASSERT_GE(images.size(), 3) << images.join(u'\n').toStdString();
  EXPECT_TRUE(images.mid(2).join(u'\n').contains(QRegularExpression("\\s60\\s+40\\s")))
    << images.join(u'\n').toStdString();

  // Only the second tab: its lines and nothing of the first.
  const QString route = FDir.File("route.pdf");
  ASSERT_TRUE(SaveNoteAsPdf(*note, note->GetTabs().Items(1)->GetidItem(), route));
  const QString routeText = Run("pdftotext", {route, "-"});
  EXPECT_TRUE(routeText.contains("Day line 120"));
  EXPECT_FALSE(routeText.contains("Bold start"));
  EXPECT_FALSE(routeText.contains("Packing"));
}

TEST_F(NotePrintTest, AReadOnlyNotePrintsAsWellAndThePreviewShowsTheSamePages)
{
  TNote* note = TwoTabNote();
  note->SetStatusReadOnly(true);
  note->Store(false);
  ASSERT_TRUE(note->GetReadOnly());
  const QString pdf = FDir.File("locked.pdf");
  ASSERT_TRUE(SaveNoteAsPdf(*note, 0, pdf));
  const int pages = Pages(pdf);
  EXPECT_GE(pages, 3);

  // Declared before the preview that is built from it, so it is destroyed after it.
  const TNotePrint print(*note, 0);
  TPreviewForm preview(nullptr, print);
  preview.show();
  // The preview may lay out its pages only after it is shown, so the test waits up to ten seconds
  // for the first count above 0.
  EXPECT_TRUE(QTest::qWaitFor([&] { return preview.Preview->pageCount() > 0; }, 10000));
  EXPECT_EQ(preview.Preview->pageCount(), pages);
}

TEST_F(NotePrintTest, AFileThatCannotBeWrittenIsReportedAsNotSaved)
{
  TNote* note = TwoTabNote();
  // The folder was never made in the temporary one, so the file cannot be opened for writing, and
  // the result must be false.
  EXPECT_FALSE(SaveNoteAsPdf(*note, 0, FDir.File("no-such-folder/plan.pdf")));
}
}  // namespace
