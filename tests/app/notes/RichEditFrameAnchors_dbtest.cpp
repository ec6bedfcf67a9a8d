/*
 * Presses, hovers and moves the caret around one anchor on a note page and checks what the page
 * lists, opens, shows and copies. SetUp loads a note reading "Intro and more", makes "Intro" an
 * anchor and stores it, then keeps the single mark the page reports; the tests offset their
 * pointer positions from its corner. LinkFrom puts an incoming link straight into the vault, not
 * through the page, and a test that expects a list has to call it before it presses.
 */
#include "app/notes/RichEditFrame.h"

#include "LinkTestOwner.h"
#include "NoteFrameFixture.h"
#include "ShellOpenRecorder.h"
#include "TestLanguage.h"
#include "controls/PopListForm.h"
#include "foundation/core/Clipboard.h"
#include "model/items/ItemURL.h"
#include "model/items/WriteTransaction.h"
#include "richtext/RichDocument.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QMimeData>
#include <QTest>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace ZelkTest;

// Anchors on the page: the markers a press lists the linking items at, and an anchor's link
// copied.
namespace
{
class RichEditFrameAnchorsTest : public NoteFrameFixture
{
protected:
  void SetUp() override
  {
    NoteFrameFixture::SetUp();
    FNote = NewNote({{"Page", "Intro and more"}});
    FFrame.Load(FNote);
    // "Intro" carries the anchor; the store gives it its id.
    QTextCursor Cursor(FFrame.Editor->document());
    Cursor.setPosition(0);
    Cursor.setPosition(5, QTextCursor::KeepAnchor);
    Cursor.mergeCharFormat(AnchorFormat("Intro", 0));
    ASSERT_TRUE(FFrame.Store());
    // The mark is taken after the store, as its id goes into the links that LinkFrom and the copy
    // test build.
    ASSERT_EQ(FFrame.AnchorMarks().size(), 1);
    FMark = FFrame.AnchorMarks().first();
    ASSERT_GT(FMark.idAnchor, 0);
  }
  // The item links to the anchor, stored as its text links are.
  void LinkFrom(int64_t idItem)
  {
    // Both the anchor's id and its tab's go into the target, and Owner makes idItem the side the
    // link comes from.
    TLinkTestOwner Owner(FVault.DB(), idItem);
    TLinkList Links(&Owner, false);
    Links.AddNew()->SetLink(GetItemLink(FVault.DB(), itAnchor, FMark.idAnchor, FNote->GetTabs().Items(0)->GetidItem()));
    TWriteTransaction Transaction(FVault.DB(), false);
    Links.Store(true);
    Transaction.Commit();
  }

  TNote* FNote = nullptr;
  TRichEditFrame::TAnchorMark FMark;
  // Collects the names the page hands over for opening; comparing the whole list also shows that
  // nothing else was opened.
  TShellOpenRecorder FOpened;
};

TEST_F(RichEditFrameAnchorsTest, APressNearAMarkerListsTheLinkingNotesAndOpensTheChosenOne)
{
  TNote* Other = NewNote({{"Links here", ""}});
  const int64_t LinkingTab = Other->GetTabs().Items(0)->GetidItem();
  LinkFrom(LinkingTab);
  // The reach is counted on each axis, not as a round distance: (8, 8) is over 11 pixels from the
  // corner and still lists, while 9 on one axis alone does not. The misses come first, when no
  // popup has been shown yet.
  struct TCase
  {
    QPoint Offset;
    bool Lists;
  } Cases[] = {{{9, 0}, false}, {{0, -9}, false}, {{8, 8}, true}, {{-8, 0}, true}};
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(QStringLiteral("%1,%2").arg(Case.Offset.x()).arg(Case.Offset.y()).toStdString());
    QTest::mousePress(FFrame.Editor->viewport(), Qt::LeftButton, {}, FMark.Corner + Case.Offset);
    QTest::mouseRelease(FFrame.Editor->viewport(), Qt::LeftButton, {}, FMark.Corner + Case.Offset);
    QApplication::processEvents();
    TPopListForm* Popup = FFrame.ReferencesPopup();
    EXPECT_EQ(Popup && Popup->isVisible(), Case.Lists);
    if (Popup && Case.Lists)
    {
      ASSERT_EQ(Popup->ListLB->count(), 1);
      EXPECT_EQ(Popup->ListLB->item(0)->text(), "Trip");
      Popup->hide();
    }
  }
  FFrame.OnRefItemSelected(0);
  EXPECT_EQ(FOpened.Names, QStringList({GetItemLink(FVault.DB(), itNoteTab, LinkingTab, Other->GetidItem())}));
}

// Over a marker the pointer is the link's hand and the hint the anchor's name, also without
// Ctrl; a little further off, over the anchor's plain text, neither.
TEST_F(RichEditFrameAnchorsTest, AMarkerUnderThePointerShowsTheHandAndTheAnchorsName)
{
  QWidget* View = FFrame.Editor->viewport();
  // (-8, 8) sits at the edge of the 8 pixel reach, and (12, 9) lies past it on both axes.
  struct TCase
  {
    QPoint Offset;
    bool OnMarker;
  } Cases[] = {{{4, 4}, true}, {{-8, 8}, true}, {{12, 9}, false}};
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(QStringLiteral("%1,%2").arg(Case.Offset.x()).arg(Case.Offset.y()).toStdString());
    const QPoint At = FMark.Corner + Case.Offset;
    QMouseEvent Move(QEvent::MouseMove, At, View->mapToGlobal(At), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(View, &Move);
    EXPECT_EQ(View->cursor().shape(), Case.OnMarker ? Qt::PointingHandCursor : Qt::IBeamCursor);
    // A tooltip fades out rather than vanishing at once, so its absence is waited for, up to 2
    // seconds. Its presence can be checked right away, as sendEvent returns only after the event
    // is handled.
    if (Case.OnMarker)
    {
      EXPECT_TRUE(QToolTip::isVisible());
      EXPECT_EQ(QToolTip::text(), "Intro");
    }
    else
      EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
    EXPECT_FALSE(FFrame.CopyLink->isVisible());
  }
}

// The list never has the keyboard: the page's keys drive it while it shows, so Enter opens the
// chosen item and leaves the text as it was.
TEST_F(RichEditFrameAnchorsTest, EnterInThePageOpensTheListedItemAndLeavesTheText)
{
  TNote* Other = NewNote({{"Links here", ""}});
  const int64_t LinkingTab = Other->GetTabs().Items(0)->GetidItem();
  LinkFrom(LinkingTab);
  FFrame.Editor->setFocus();
  QTest::mousePress(FFrame.Editor->viewport(), Qt::LeftButton, {}, FMark.Corner);
  QTest::mouseRelease(FFrame.Editor->viewport(), Qt::LeftButton, {}, FMark.Corner);
  QApplication::processEvents();
  ASSERT_TRUE(FFrame.ReferencesPopup() && FFrame.ReferencesPopup()->isVisible());
  QTest::keyClick(FFrame.Editor, Qt::Key_Return);
  EXPECT_EQ(FFrame.Editor->toPlainText(), "Intro and more");
  EXPECT_EQ(FOpened.Names, QStringList({GetItemLink(FVault.DB(), itNoteTab, LinkingTab, Other->GetidItem())}));
}

TEST_F(RichEditFrameAnchorsTest, AnAnchorNothingLinksToListsNothing)
{
  EXPECT_FALSE(FFrame.SRichViewEditMouseDown(FMark.Corner));
  // A link from a tab in the trash does not count.
  TNote* Other = NewNote({{"Gone", ""}, {"Kept", ""}});
  // This call and the next both take tab 0, "Gone", so the only link comes from the trashed tab;
  // "Kept" stays behind in the note.
  LinkFrom(Other->GetTabs().Items(0)->GetidItem());
  Other->GetTabs().MoveToTrash(Other->GetTabs().Items(0), false);
  EXPECT_FALSE(FFrame.SRichViewEditMouseDown(FMark.Corner));
  // Null and not merely hidden: neither press made a popup.
  EXPECT_EQ(FFrame.ReferencesPopup(), nullptr);
}

TEST_F(RichEditFrameAnchorsTest, CopyAnchorLinkPutsTheAnchorsAddressAndName)
{
  QTextCursor Caret = FFrame.Editor->textCursor();
  Caret.setPosition(2);
  FFrame.Editor->setTextCursor(Caret);
  // The menu is opened before the item's visibility is read, here with the caret inside "Intro"
  // and below at position 10, the start of "more", where the item must be gone.
  FFrame.EditPM->popup(FFrame.mapToGlobal(QPoint(10, 10)));
  EXPECT_TRUE(FFrame.AnchorMI->isVisible());
  FFrame.EditPM->hide();
  FFrame.AnchorMIClick();
  const QString URL = GetItemLink(FVault.DB(), itAnchor, FMark.idAnchor, FNote->GetTabs().Items(0)->GetidItem());
  const QMimeData* Data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(Data, nullptr);
  EXPECT_EQ(Data->text(), URL);
  EXPECT_TRUE(Data->hasFormat(CF_ITEMLINK));
  EXPECT_TRUE(URL.endsWith(QStringLiteral("/%1").arg(FMark.idAnchor)));

  Caret.setPosition(10);
  FFrame.Editor->setTextCursor(Caret);
  FFrame.EditPM->popup(FFrame.mapToGlobal(QPoint(10, 10)));
  EXPECT_FALSE(FFrame.AnchorMI->isVisible());
  FFrame.EditPM->hide();
}

TEST_F(RichEditFrameAnchorsTest, OnlyTheAnchorsInViewHaveMarkers)
{
  // Lines enough to scroll the anchor out of the page's view.
  QTextCursor End(FFrame.Editor->document());
  End.movePosition(QTextCursor::End);
  for (int I = 0; I < 200; ++I)
    End.insertText("\nline");
  FFrame.Editor->verticalScrollBar()->setValue(FFrame.Editor->verticalScrollBar()->maximum());
  EXPECT_TRUE(FFrame.AnchorMarks().isEmpty());
  FFrame.Editor->verticalScrollBar()->setValue(0);
  ASSERT_EQ(FFrame.AnchorMarks().size(), 1);
  // Corner is relative to the view, so it is the same point again only once the page is scrolled
  // back to where SetUp read it.
  EXPECT_EQ(FFrame.AnchorMarks().first().Corner, FMark.Corner);
}
}  // namespace
