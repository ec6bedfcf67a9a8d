#include "app/notes/RichEditFrame.h"

#include "NoteFrameFixture.h"
#include "app/notes/EmojiDialog.h"
#include "app/notes/EmojiPalette.h"
#include "richtext/RichDocument.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ZelkTest;

// The emoji palette on a note's page: when it is offered, and the emoji it inserts.
namespace
{
class RichEditFrameEmojiTest : public NoteFrameFixture
{
protected:
  void SetUp() override
  {
    NoteFrameFixture::SetUp();
    TEmojiDialog::SetInstance(&FHolder);
  }
  void TearDown() override
  {
    NoteFrameFixture::TearDown();
    TEmojiDialog::SetInstance(nullptr);
  }
  // Loads the note into the page and waits for the pictures.
  void LoadAndWait(TNote* Note)
  {
    QSignalSpy Result(&FHolder, &TEmojiDialog::LoadResult);
    FFrame.Load(Note);
    if (!FHolder.Loaded())
    {
      ASSERT_TRUE(Result.wait(5000));
    }
  }
  // The pictures on the page: position, tag and display size.
  std::vector<std::tuple<int, QString, QSize>> Pictures() const
  {
    std::vector<std::tuple<int, QString, QSize>> Found;
    for (QTextBlock Block = FFrame.Editor->document()->begin(); Block.isValid(); Block = Block.next())
      for (auto It = Block.begin(); !It.atEnd(); ++It)
        if (const QTextFragment Fragment = It.fragment(); Fragment.charFormat().isImageFormat())
        {
          const QTextImageFormat Format = Fragment.charFormat().toImageFormat();
          Found.emplace_back(Fragment.position(), Format.stringProperty(rpPictureTag),
                             QSize(qRound(Format.width()), qRound(Format.height())));
        }
    return Found;
  }

  TEmojiDialog FHolder;
  // Notes read back from the vault; the page may still show one at the end.
  TNoteList FStored{FVault.DB()};
};

TEST_F(RichEditFrameEmojiTest, ThePaletteWaitsForThePicturesAndStaysOffOnAReadOnlyTab)
{
  TNote* Note = NewNote({{"Plans", "Hello"}, {"Locked", "Fixed"}});
  Note->GetTabs().Items(1)->SetStatusReadOnly(true);
  Note->GetTabs().Items(1)->Store(false);
  QSignalSpy Result(&FHolder, &TEmojiDialog::LoadResult);
  FFrame.Load(Note);
  // The worker's result has not been handed over yet.
  EXPECT_TRUE(FHolder.Loading());
  EXPECT_FALSE(FFrame.Emoji->isEnabled());
  ASSERT_TRUE(Result.wait(5000));
  EXPECT_TRUE(FFrame.Emoji->isEnabled());
  EXPECT_EQ(FFrame.EmojiSMI->objectName(), "EmojiSMI");

  FFrame.SelectTab(1);
  EXPECT_TRUE(FFrame.ReadOnly());
  EXPECT_FALSE(FFrame.Emoji->isEnabled());
  // Nor does the command insert anything there.
  FFrame.InsertEmoji(0);
  EXPECT_TRUE(Pictures().empty());
  FFrame.SelectTab(0);
  EXPECT_TRUE(FFrame.Emoji->isEnabled());

  // Another page of the run finds the pictures there and reads nothing again.
  TRichEditFrame Second;
  Second.Load(NewNote({{"Other", "Text"}}));
  EXPECT_TRUE(Second.Emoji->isEnabled());
  QTest::qWait(30);
  EXPECT_EQ(FHolder.LoadsStarted(), 1);
  Second.Done();
}

TEST_F(RichEditFrameEmojiTest, AClickedEmojiIsA21PixelPictureThatKeepsItsSizeThroughStoreAndLoad)
{
  TNote* Note = NewNote({{"Plans", "Hello world"}});
  ASSERT_NO_FATAL_FAILURE(LoadAndWait(Note));
  QTextCursor Caret = FFrame.Editor->textCursor();
  Caret.setPosition(5);
  FFrame.Editor->setTextCursor(Caret);
  FFrame.Editor->setFocus();
  // Row 2, column 3 of the palette, through its click.
  FFrame.EmojiSMI->popup(FFrame.mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(FFrame.EmojiSMI));
  // Through the menu's window, as the window system delivers a click.
  const QPoint InMenu = FFrame.EmojiTP->mapTo(FFrame.EmojiSMI, FFrame.EmojiTP->CellRect(3, 2).center());
  QTest::mouseMove(FFrame.EmojiSMI->windowHandle(), InMenu);
  QTest::mouseClick(FFrame.EmojiSMI->windowHandle(), Qt::LeftButton, {}, InMenu);
  EXPECT_FALSE(FFrame.EmojiSMI->isVisible());
  EXPECT_TRUE(FFrame.Editor->hasFocus());

  auto Shown = Pictures();
  ASSERT_EQ(Shown.size(), 1u);
  const auto [Position, Tag, Size] = Shown[0];
  EXPECT_EQ(Position, 5);
  EXPECT_EQ(Size, QSize(21, 21));
  EXPECT_GT(Tag.toLongLong(), 0);
  EXPECT_TRUE(FFrame.ResizedPictures().contains(Tag));
  // The picture is the palette's 14th.
  const QTextImageFormat Format = [&] {
    QTextCursor At(FFrame.Editor->document());
    At.setPosition(Position + 1);
    return At.charFormat().toImageFormat();
  }();
  const QImage Inserted =
    FFrame.Editor->document()->resource(QTextDocument::ImageResource, QUrl(Format.name())).value<QImage>();
  EXPECT_EQ(Inserted, FHolder.EmojiList()[13].Picture2x);
  EXPECT_EQ(FFrame.Editor->toPlainText().size(), QString("Hello world").size() + 1);

  // Stored and read again, the picture is still one the user sized, at 21 by 21.
  ASSERT_TRUE(FFrame.Store());
  FFrame.Done();
  FStored.Load(QString::number(Note->GetidItem()));
  ASSERT_NO_FATAL_FAILURE(LoadAndWait(FStored.Items(0)));
  Shown = Pictures();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(std::get<2>(Shown[0]), QSize(21, 21));
  EXPECT_EQ(FFrame.ResizedPictures(), QSet<QString>{std::get<1>(Shown[0])});

  // One undo step takes it away.
  FFrame.InsertEmoji(0);
  EXPECT_EQ(Pictures().size(), 2u);
  FFrame.Editor->undo();
  EXPECT_EQ(Pictures().size(), 1u);
}
}  // namespace
