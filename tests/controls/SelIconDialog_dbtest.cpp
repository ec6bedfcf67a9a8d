/*
 * Drives the icon gallery against a test vault and compares the dialog's own state, the caller's
 * icon and image lists, and the rows of NoteIcons. The fixture loads the vault's icons once and
 * hands the same two lists to each gallery, so what OK confirms in one round is there in the next.
 * Tests of the display build the dialog themselves, set FidNoteIcon and then call FormShow. Tests
 * of OK and Cancel go through SelectIcon, whose modal loop runs a callback queued beforehand.
 */
#include "controls/SelIconDialog.h"

#include "foundation/db/ScopedAccessState.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "foundation/core/ImageList.h"
#include "foundation/core/Picture.h"
#include "foundation/db/AccessState.h"
#include "model/ModelTestVault.h"
#include "model/types/NoteIcon.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ZelkTest;

// The icon gallery on a vault: what it shows, adding and deleting custom icons, reordering by
// dragging, what OK stores and what Cancel must leave alone.
namespace
{
// The length is given so that the terminating zero stays out of the prefix. The hex escape ends at
// P, which is no hex digit.
const QByteArray PngSignature("\x89PNG", 4);

// The stock images of the main window, each told apart by colour and shape.
TImageList StockImages()
{
  TImageList list("NotesIL", 16, 16);
  for (int i = 0; i < StockNoteIconCount; ++i)
  {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The multiplication must come before the integer division: i / StockNoteIconCount alone would
    // be 0 for every icon and give them all one hue. The result stays below 360, as fromHsv needs.
    painter.setBrush(QColor::fromHsv(i * 360 / StockNoteIconCount, 200, 220));
    if (i % 3 == 0)
      painter.drawEllipse(1, 1, 14, 14);
    else if (i % 3 == 1)
      painter.drawRoundedRect(2, 2, 12, 12, 3, 3);
    else
      painter.drawPolygon(QPolygon({QPoint(8, 1), QPoint(15, 15), QPoint(1, 15)}));
    painter.end();
    list.Add(image);
  }
  return list;
}

QImage Square(int size, QRgb colour)
{
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

class SelIconDialogTest : public ::testing::Test
{
protected:
  SelIconDialogTest() : Icons(Vault.DB()), Images(StockImages())
  {
    Icons.LoadAll();
    Icons.StoreToImageList(Images);
    DefaultNoteIcon = 0;
    // Answers the question for a file without a user. ChosenFile is read at the click on Add, so a
    // test may set it at any time before that.
    TSelIconDialog::ChooseIconFile = [this](QWidget*) { return ChosenFile; };
  }
  // The hook is static and holds this fixture's address, so it must not outlive the fixture.
  ~SelIconDialogTest() override { TSelIconDialog::ChooseIconFile = nullptr; }

  int Rows(const QString& where = "1=1")
  {
    return Vault.DB().ReadFieldAsInteger("select count(*) from NoteIcons where " + where);
  }
  // A missing row and a NULL icon both give an empty array. The bytes are taken before the query
  // is closed.
  QByteArray StoredIcon(int32_t id)
  {
    TSQL& sql = Vault.DB().ExecReadSQL(QString("select Icon from NoteIcons where idNoteIcon=%1").arg(id));
    const QByteArray bytes = sql.Eof() || sql.Fields(0).IsNull() ? QByteArray() : sql.Fields(0).AsBytes();
    sql.Close();
    return bytes;
  }
  // A three-size icon file, made the way icon files usually are made.
  QString MakeIco()
  {
    QStringList args = {"-c", "-o", Dir.File("three.ico")};
    for (int size : {16, 32, 48})
    {
      const QString png = Dir.File(QString("i%1.png").arg(size));
      // Each size has its own blue value, so a pixel tells which of the three images was taken: 16
      // gives qRgb(200, 40, 16).
      Square(size, qRgb(200, 40, size)).save(png);
      args << png;
    }
    EXPECT_EQ(QProcess::execute("icotool", args), 0) << "icotool (icoutils) is needed";
    return Dir.File("three.ico");
  }
  std::vector<int32_t> ListIds() const
  {
    std::vector<int32_t> ids;
    for (int i = 0; i < Icons.Count(); ++i)
      ids.push_back(Icons[i]->FidNoteIcon);
    return ids;
  }
  static std::vector<int32_t> Ids(const std::vector<TNoteIcon*>& icons)
  {
    std::vector<int32_t> ids;
    for (const TNoteIcon* icon : icons)
      ids.push_back(icon->FidNoteIcon);
    return ids;
  }
  // Runs the gallery as the callers do; act works on the open dialog and ends it.
  bool RunGallery(int32_t& id, const std::function<void(TSelIconDialog&)>& act, bool defaultShown = true)
  {
    // Queued before SelectIcon blocks; the zero timer fires in its modal loop, when the gallery is
    // the active modal widget. The captured references stay valid because this method does not
    // return before the gallery ends. act must close the dialog, or SelectIcon keeps waiting.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TSelIconDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      act(*dialog);
    });
    return SelectIcon(Images, Icons, id, false, false, defaultShown);
  }
  void Shoot(TSelIconDialog& dialog, const QString& name)
  {
    dialog.resize(dialog.sizeHint());
    dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(dialog.grab().save(ArtifactPath("controls/" + name)));
  }

  TScopedAccessState AccessState;
  // Stamps are compared for equality with Clock.Now(), so the time must not move on between the
  // stamp and the check.
  TTestClock Clock;
  // The screenshots read as a user sees them; the texts under test stay numbered.
  TTestLanguage Language{{80, 82, 430, 484, 2510},
                         {{10, "OK"},
                          {11, "Cancel"},
                          {46, "Add..."},
                          {632, "Delete"},
                          {2511, "Recently used"},
                          {2512, "All icons"},
                          {2513, "No icon"},
                          {2514, "Use this icon for new notes|Use the icon chosen last for new notes"},
                          {2518, "Web site icon"}}};
  // Must stand above Icons: members are built in this order and Icons takes Vault.DB() in its
  // constructor. Destruction runs the other way, so the list goes before the vault.
  TModelTestVault Vault;
  TempDir Dir;
  TNoteIconList Icons;
  TImageList Images;
  QString ChosenFile;
};
}

TEST_F(SelIconDialogTest, ANewVaultShowsItsStockIconsInOneGroupWithoutHeaders)
{
  TSelIconDialog dialog(Images, Icons);
  dialog.FidNoteIcon = 7;
  dialog.FormShow();
  EXPECT_EQ(dialog.ShownIcons().size(), size_t(StockNoteIconCount));
  EXPECT_TRUE(dialog.RecentIcons().empty());
  EXPECT_EQ(dialog.IconsLV->count(), StockNoteIconCount);  // no header items
  ASSERT_NE(dialog.SelectedIcon(), nullptr);
  EXPECT_EQ(dialog.SelectedIcon()->FidNoteIcon, 7);
  EXPECT_TRUE(dialog.AddBtn->isEnabled());
  EXPECT_TRUE(dialog.DeleteBtn->isEnabled());
  Shoot(dialog, "SelIconDialog-stock.png");
}

TEST_F(SelIconDialogTest, TheRecentGroupHoldsTheTwelveUsedLastAndTheCurrentIconIsSelectedThereFirst)
{
  // Thirteen icons used, icon 20 longest ago and icon 32 last; icon 50 never stamped.
  for (int i = 0; i < 13; ++i)
    Icons.FindIcon(20 + i)->FLastUsed = Clock.Now() - (13 - i);
  Icons.FindIcon(50)->FLastUsed = TDateTime(1.0);
  TSelIconDialog dialog(Images, Icons);
  dialog.FormShow();
  const std::vector<int32_t> recent = Ids(dialog.RecentIcons());
  // Icon 32 was stamped Now - 1 and icon 20 Now - 13. Newest first, the twelve places end with
  // icon 21, and icon 20 falls out.
  EXPECT_EQ(recent, std::vector<int32_t>({32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21}));
  // Headers are list items too, and a recent icon is listed in both groups: 2 headers and 12
  // repeats on top of the stock icons.
  EXPECT_EQ(dialog.IconsLV->count(), 2 + 12 + StockNoteIconCount);  // both headers shown

  // Group 0 is the recent one, 1 all icons, -1 no selection. Icon 25 is in both groups and the
  // recent one wins; icons 20 and 3 are only in the second.
  const struct
  {
    int32_t Current;
    int Group;
  } cases[] = {{25, 0}, {20, 1}, {3, 1}, {-1, -1}};
  for (const auto& c : cases)
  {
    TSelIconDialog shown(Images, Icons);
    shown.FidNoteIcon = c.Current;
    shown.FormShow();
    EXPECT_EQ(shown.SelectedGroup(), c.Group) << c.Current;
    if (c.Current == 25)
      Shoot(shown, "SelIconDialog-recent.png");
  }
}

TEST_F(SelIconDialogTest, AddingAnIconFileStoresOneCustomIconAsPngOnOK)
{
  const QString picture = Dir.File("photo.png");
  Square(24, qRgb(10, 120, 30)).save(picture);
  const QString text = Dir.File("notes.txt");
  WriteFile(text, "no icon in here");
  const struct
  {
    const char* Name;
    QString File;
    bool Added;
    QSize Size;
    QRgb Colour;
  } cases[] = {
    {"three-size icon", MakeIco(), true, QSize(16, 16), qRgb(200, 40, 16)},  // its small image
    {"picture file", picture, true, QSize(24, 24), qRgb(10, 120, 30)},       // as it is
    {"file without icon", text, false, QSize(), 0},
  };
  for (const auto& c : cases)
  {
    TTestPrompt prompt;
    // Counted afresh in each round, because the icons added by earlier rounds stay in the vault
    // and in Images.
    const int rowsBefore = Rows();
    const int imagesBefore = Images.Count();
    int32_t id = 3;
    ChosenFile = c.File;
    const bool ok = RunGallery(id, [](TSelIconDialog& dialog) {
      dialog.AddBtn->click();
      dialog.OKBtn->click();
    });
    EXPECT_TRUE(ok) << c.Name;
    EXPECT_EQ(Rows(), rowsBefore + (c.Added ? 1 : 0)) << c.Name;
    if (!c.Added)
    {
      EXPECT_EQ(id, 3) << c.Name;  // the current icon stays chosen
      EXPECT_EQ(prompt.Messages, QStringList({"T484"})) << c.Name;
      EXPECT_EQ(Images.Count(), imagesBefore) << c.Name;
      continue;
    }
    EXPECT_TRUE(prompt.Messages.isEmpty()) << c.Name;
    EXPECT_GE(id, 100) << c.Name;  // the new icon is chosen
    const QByteArray stored = StoredIcon(id);
    EXPECT_TRUE(stored.startsWith(PngSignature)) << c.Name;
    EXPECT_EQ(QImage::fromData(stored).size(), c.Size) << c.Name;
    // It leads the gallery and its image is in the caller's image list.
    EXPECT_EQ(Icons[0]->FidNoteIcon, id) << c.Name;
    EXPECT_EQ(Icons[0]->FIndex, 0) << c.Name;
    EXPECT_EQ(Images.Count(), imagesBefore + 1) << c.Name;
    const int position = Icons.GetImageListIndex(id);
    // The new image goes behind the stock ones although the icon itself leads the gallery: an
    // icon's place in the list and its image index are separate things.
    ASSERT_GE(position, StockNoteIconCount) << c.Name;
    EXPECT_EQ(Images.Image(position).pixel(8, 8), c.Colour) << c.Name;
  }
}

TEST_F(SelIconDialogTest, ADamagedPictureFileIsReportedAndAddsNothing)
{
  TTestPrompt prompt;
  ChosenFile = Dir.File("broken.png");
  // Begins with the four bytes of PngSignature, so the file starts like a PNG but has no image to
  // decode behind them.
  WriteFile(ChosenFile, "\x89PNG not really");
  int32_t id = 3;
  EXPECT_TRUE(RunGallery(id, [](TSelIconDialog& dialog) {
    dialog.AddBtn->click();
    EXPECT_EQ(dialog.ShownIcons().size(), size_t(StockNoteIconCount));
    dialog.OKBtn->click();
  }));
  EXPECT_EQ(prompt.Messages.size(), 1);
  EXPECT_EQ(Rows(), StockNoteIconCount);
}

TEST_F(SelIconDialogTest, ACancelledGalleryLeavesTheCallersListsAsTheyWere)
{
  ChosenFile = MakeIco();
  const std::vector<int32_t> before = ListIds();
  const int imagesBefore = Images.Count();
  int32_t id = 5;
  const bool ok = RunGallery(id, [](TSelIconDialog& dialog) {
    dialog.AddBtn->click();
    ASSERT_EQ(dialog.ShownIcons().size(), size_t(StockNoteIconCount + 1));
    // Move stock icon 0 (now second) behind icon 2, and delete icon 9.
    dialog.SelectIconAt(1, 1);
    // No icon is stamped, so there are no header items: item 0 is the added icon, items 1 to 3 are
    // icons 0 to 2. A point two pixels inside the right edge lies in the right half, which means
    // behind the icon.
    const QRect target = dialog.IconsLV->visualItemRect(dialog.IconsLV->item(3));
    ASSERT_TRUE(dialog.IconsLVDragOver(QPoint(target.right() - 2, target.center().y()), true));
    dialog.IconsLVEndDrag();
    dialog.IconsLV->clearSelection();
    // The order is now the added icon, 1, 2, 0, 3, 4 and so on. From icon 3 on each stands one
    // place behind its id, so position 10 is icon 9.
    dialog.SelectIconAt(1, 10);
    TTestPrompt prompt;
    prompt.MessageAnswers = {IDYES};
    dialog.DeleteBtn->click();
    ASSERT_EQ(dialog.ShownIcons().size(), size_t(StockNoteIconCount));
    dialog.CancelBtn->click();
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(id, 5);
  EXPECT_EQ(ListIds(), before);
  EXPECT_EQ(Images.Count(), imagesBefore);
  for (int i = 0; i < Icons.Count(); ++i)
  {
    EXPECT_FALSE(Icons[i]->FModified) << i;
    EXPECT_EQ(Icons[i]->FIndex, 0) << i;
  }
  // Nothing of the cancelled gallery reaches the vault with a later store either.
  Icons.Store(false);
  EXPECT_EQ(Rows(), StockNoteIconCount);
  EXPECT_EQ(Rows("IconIndex<>0"), 0);
}

TEST_F(SelIconDialogTest, DeletingTakesTheIconOutAtOnceAndFromTheVaultOnOK)
{
  // IDNO comes first because both rounds use the same icon: after IDYES icon 9 is gone and could
  // not be asked about again.
  for (const int answer : {IDNO, IDYES})
  {
    int32_t id = 9;
    const bool ok = RunGallery(id, [answer](TSelIconDialog& dialog) {
      TTestPrompt prompt;
      prompt.MessageAnswers = {answer};
      dialog.DeleteBtn->click();
      EXPECT_EQ(prompt.MessageCaptions, QStringList({"T82"}));
      const auto shown = dialog.ShownIcons();
      const bool gone = std::none_of(shown.begin(), shown.end(), [](TNoteIcon* i) { return i->FidNoteIcon == 9; });
      EXPECT_EQ(gone, answer == IDYES);
      // Deleting also clears the selection, and without a selected icon the button has nothing to
      // act on.
      EXPECT_EQ(dialog.DeleteBtn->isEnabled(), answer == IDNO);
      dialog.OKBtn->click();
    });
    EXPECT_TRUE(ok);
    // With the icon gone nothing is selected: OK gives no icon.
    EXPECT_EQ(id, answer == IDYES ? -1 : 9) << answer;
    EXPECT_EQ(Rows("idNoteIcon=9"), answer == IDYES ? 0 : 1) << answer;
    EXPECT_EQ(Icons.FindIcon(9) == nullptr, answer == IDYES) << answer;
  }
  EXPECT_EQ(Icons.Count(), StockNoteIconCount - 1);
}

TEST_F(SelIconDialogTest, WithoutTheIconRightNothingCanBeAddedOrDeleted)
{
  Access::NoEditNoteIcon = true;
  TSelIconDialog dialog(Images, Icons);
  dialog.FidNoteIcon = 4;
  dialog.FormShow();
  EXPECT_FALSE(dialog.AddBtn->isEnabled());
  EXPECT_FALSE(dialog.DeleteBtn->isEnabled());
  for (int position : {0, 40, 72})
  {
    // A new selection is a moment at which DeleteBtn could be switched back on, so several
    // positions are tried.
    dialog.IconsLV->clearSelection();
    dialog.SelectIconAt(1, position);
    ASSERT_NE(dialog.SelectedIcon(), nullptr);
    EXPECT_FALSE(dialog.DeleteBtn->isEnabled()) << position;
    EXPECT_FALSE(dialog.AddBtn->isEnabled()) << position;
  }
}

TEST_F(SelIconDialogTest, DraggingMovesAnIconOfTheAllIconsGroupAndRefusesDropsThatMoveNothing)
{
  Icons.FindIcon(60)->FLastUsed = Clock.Now();  // one recent icon: headers and a recent group
  enum Half
  {
    Left,
    Right
  };
  // From 0 1 2 3 4, icon 2 dropped right of 3 gives 0 1 3 2 4, and icon 0 dropped left of 3 gives
  // 1 2 0 3 4. The near sides of both neighbours are the gap the icon already stands in, so those
  // drops are refused.
  const struct
  {
    const char* Name;
    int Group;
    int From;
    int Onto;
    Half Side;
    std::vector<int32_t> Front;  // the first ids after the drop; empty: refused
  } cases[] = {
    {"onto itself", 1, 2, 2, Left, {}},
    {"left of the next", 1, 2, 3, Left, {}},
    {"right of the previous", 1, 2, 1, Right, {}},
    {"right of the next", 1, 2, 3, Right, {0, 1, 3, 2, 4}},
    {"left of the previous", 1, 2, 1, Left, {0, 2, 1, 3, 4}},
    {"to the front", 1, 4, 0, Left, {4, 0, 1, 2, 3}},
    {"from the front", 1, 0, 3, Left, {1, 2, 0, 3, 4}},
    {"an icon of the recent group", 0, 0, 3, Left, {}},
  };
  for (const auto& c : cases)
  {
    // Each case has a new dialog that is never closed with OK, so the moves of one case do not
    // reach the next.
    TSelIconDialog dialog(Images, Icons);
    dialog.FormShow();
    dialog.resize(500, 400);
    dialog.show();
    QApplication::processEvents();
    dialog.SelectIconAt(c.Group, c.From);
    // The target is an item of the all-icons group: skip the header, the recent icon, the header.
    const QRect bounds = dialog.IconsLV->visualItemRect(dialog.IconsLV->item(3 + c.Onto));
    const QPoint pos(c.Side == Left ? bounds.left() + 2 : bounds.right() - 2, bounds.center().y());
    EXPECT_EQ(dialog.IconsLVDragOver(pos, true), !c.Front.empty()) << c.Name;
    // Called after a refused drop too, which must then leave the order as it was.
    dialog.IconsLVEndDrag();
    const std::vector<int32_t> shown = Ids(dialog.ShownIcons());
    const std::vector<int32_t> front(shown.begin(), shown.begin() + 5);
    EXPECT_EQ(front, c.Front.empty() ? std::vector<int32_t>({0, 1, 2, 3, 4}) : c.Front) << c.Name;
  }
}

TEST_F(SelIconDialogTest, ADragWithTheMouseMovesTheIconAndOKStoresTheOrder)
{
  int32_t id = 1;
  EXPECT_TRUE(RunGallery(id, [](TSelIconDialog& dialog) {
    dialog.resize(500, 400);
    QApplication::processEvents();
    QWidget* viewport = dialog.IconsLV->viewport();
    // No icon is stamped here, so the list has no headers and item n is stock icon n.
    const QRect from = dialog.IconsLV->visualItemRect(dialog.IconsLV->item(1));
    const QRect onto = dialog.IconsLV->visualItemRect(dialog.IconsLV->item(4));
    QTest::mousePress(viewport, Qt::LeftButton, {}, from.center());
    QTest::mouseMove(viewport, from.center() + QPoint(10, 0));
    // This is the right half of icon 4, so icon 1 lands behind it: 0 2 3 4 1. Icon 1 ends at index
    // 4 and icon 4 moves up to 3.
    QTest::mouseMove(viewport, QPoint(onto.right() - 2, onto.center().y()));
    EXPECT_NE(dialog.DropItem(), nullptr);
    EXPECT_TRUE(dialog.grab().save(ArtifactPath("controls/SelIconDialog-drag.png")));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(onto.right() - 2, onto.center().y()));
    EXPECT_EQ(dialog.DropItem(), nullptr);
    EXPECT_EQ(dialog.SelectedIcon()->FidNoteIcon, 1);
    dialog.OKBtn->click();
  }));
  EXPECT_EQ(id, 1);
  EXPECT_EQ(ListIds()[4], 1);
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger("select IconIndex from NoteIcons where idNoteIcon=1"), 4);
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger("select IconIndex from NoteIcons where idNoteIcon=4"), 3);
}

TEST_F(SelIconDialogTest, OKStampsTheChosenIconAndSetsTheDefaultOfNewNotes)
{
  // DefaultNoteIcon holds a fixed icon as its id and no icon as -1. Values below -1 mean the icon
  // chosen last and carry it along: icon 5 becomes -3 - 5 = -8, and unchecking turns -8 back into
  // 5, not into the 12 chosen in that round.
  const struct
  {
    const char* Name;
    int Default;  // before
    int32_t Chosen;
    bool Checked;
    int Choice;
    int Expected;
  } cases[] = {
    {"fixed, no icon", 7, -1, true, 0, -1},
    {"fixed icon", 0, 5, true, 0, 5},
    {"chosen last", 0, 5, true, 1, -8},
    {"chosen last unchecked: the last becomes fixed", -8, 12, false, 1, 5},
    {"fixed unchecked: left alone", 7, 12, false, 0, 7},
  };
  for (const auto& c : cases)
  {
    DefaultNoteIcon = c.Default;
    int32_t id = 3;
    bool shownChecked = false;
    int shownChoice = -1;
    EXPECT_TRUE(RunGallery(id,
                           [&](TSelIconDialog& dialog) {
                             shownChecked = dialog.DefaultCB->isChecked();
                             shownChoice = dialog.DefaultChoiceCB->currentIndex();
                             // The dialog opens with icon 3 selected; without this the case with
                             // no icon would give 3 instead of -1.
                             dialog.IconsLV->clearSelection();
                             if (c.Chosen >= 0)
                               dialog.SelectIconAt(1, c.Chosen);  // stock icons are shown in id order
                             dialog.DefaultChoiceCB->setCurrentIndex(c.Choice);
                             dialog.DefaultCB->setChecked(c.Checked);
                             dialog.OKBtn->click();
                           }))
      << c.Name;
    EXPECT_EQ(shownChecked, c.Default < -1) << c.Name;
    EXPECT_EQ(shownChoice, c.Default < -1 ? 1 : 0) << c.Name;
    EXPECT_EQ(id, c.Chosen) << c.Name;
    EXPECT_EQ(DefaultNoteIcon, c.Expected) << c.Name;
  }
  // The chosen icon is stamped and stored; an icon stamped 1.0 stays so.
  EXPECT_EQ(Icons.FindIcon(12)->FLastUsed, Clock.Now());
  EXPECT_EQ(Rows("idNoteIcon=12 and LastUsed is not null"), 1);
  // 1.0 is a stamp that OK must not replace, even though icon 30 is the chosen one here.
  Icons.FindIcon(30)->FLastUsed = TDateTime(1.0);
  int32_t id = 30;
  EXPECT_TRUE(RunGallery(id, [](TSelIconDialog& dialog) { dialog.OKBtn->click(); }));
  EXPECT_EQ(Icons.FindIcon(30)->FLastUsed, TDateTime(1.0));
}

TEST_F(SelIconDialogTest, TheSiteIconButtonEndsTheGalleryWithCancelAndARequest)
{
  int32_t id = 2;
  // Does not go through RunGallery, which passes false for the two flags that are true here.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<TSelIconDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->FavIconBtn->isVisible());
    EXPECT_FALSE(dialog->DefaultCB->isVisible());
    // The request was set to true before the call, so false here shows that opening the gallery
    // clears an old one.
    EXPECT_FALSE(FavIconRequested);
    dialog->FavIconBtn->click();
  });
  FavIconRequested = true;  // cleared when the gallery shows
  EXPECT_FALSE(SelectIcon(Images, Icons, id, true, true, false));
  EXPECT_TRUE(FavIconRequested);
  EXPECT_EQ(id, 2);
}
