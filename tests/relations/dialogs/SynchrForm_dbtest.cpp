/*
 * Builds conflict records around items of a test vault, hands them to the form by reference, and
 * checks what the form writes back into them. Arrow clicks are made by calling the form's click
 * handler directly, so a test can read the record's Direction straight afterwards. The clock is a
 * test clock moved by hand, which makes the time limits exact. Tests of the modal call queue their
 * action on a zero timer first, because the call returns only once the dialog has ended.
 */
#include "relations/dialogs/SynchrForm.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestItems.h"
#include "TestLanguage.h"
#include "foundation/db/DBEvents.h"
#include "foundation/settings/Params.h"

using namespace ZelkTest;

// The list of items changed on both sides: the first choice by the change times, the arrow's
// turns, the double-click guard, and the choices kept in the records whatever the answer.
namespace
{
class SynchrFormTest : public ::testing::Test
{
protected:
  SynchrFormTest() : FList(FVault.DB()) {}

  // A conflict over a desktop item changed at the clock's moment; the other side changed
  // otherDays from it (none: no time at all).
  TSyncItems Conflict(const QString& title, std::optional<double> otherDays)
  {
    TTestItem* item = FList.AddNew();
    item->FSubject = title;
    item->FLastChanged = FClock.Now();
    TSyncItems record;
    record.Item1 = item;
    record.Title2 = title + " (phone)";
    record.Text2 = "phone text of " + title;
    // Without a value LastChanged2 keeps its default, which stands for a side whose change time is
    // not known. Offsets are in days, so 1.0 is one day after the desktop item.
    if (otherDays)
      record.LastChanged2 = TDateTime(FClock.Now().Value() + *otherDays);
    return record;
  }
  static QString Cell(TSynchrForm& form, int row, int column)
  {
    return form.SyncItemsLV->model()->index(row, column).data().toString();
  }

  TTestLanguage FLanguage{11, 41, 186, 1200, 1205, 1207};
  TTestClock FClock;
  TModelTestVault FVault;
  // Must stay declared after FVault: members are built in declaration order and the list takes the
  // vault's database. The records hold plain pointers to its items.
  TTestItemList FList;
};

TEST_F(SynchrFormTest, TheFirstChoiceFollowsTheChangeTimes)
{
  std::vector<TSyncItems> items{Conflict("Newer there", 1.0), Conflict("Same time", 0.0),
                                Conflict("Older there", -1.0), Conflict("No time there", std::nullopt)};
  TSynchrForm form(items);
  form.show();
  QApplication::processEvents();
  // Only a strictly later time on the other side gives 1. An offset of 1.0 gives 1, while 0.0,
  // -1.0 and no time at all give 0.
  const int expected[] = {1, 0, 0, 0};
  for (int row = 0; row < 4; ++row)
  {
    SCOPED_TRACE(row);
    // The choice is already in the caller's record before any click, so the vector has to outlive
    // the form.
    EXPECT_EQ(items[size_t(row)].Direction, expected[row]);
    EXPECT_EQ(form.Choice(row), expected[row]);
  }
  // The second line begins with language text 186 and the rest of it is left unchecked. A side
  // without a time has no second line, hence the exact comparison for row 3.
  EXPECT_TRUE(Cell(form, 0, TSynchrForm::colItem1).startsWith("Newer there\nT186 "));
  EXPECT_TRUE(Cell(form, 0, TSynchrForm::colItem2).startsWith("Newer there (phone)\nT186 "));
  EXPECT_EQ(Cell(form, 3, TSynchrForm::colItem2), "No time there (phone)") << "the title alone";
}

TEST_F(SynchrFormTest, ThreeArrowClicksComeBackToTheStartAndOtherColumnsChangeNothing)
{
  std::vector<TSyncItems> items{Conflict("Note", 1.0)};
  TSynchrForm form(items);
  form.show();
  QApplication::processEvents();
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i)
  {
    // The start is 1, as the other side is a day newer, and the clicks take it through 2 and 0
    // back to 1.
    form.SyncItemsLVClick(0, TSynchrForm::colArrow);
    seen.push_back(items[0].Direction);
  }
  EXPECT_EQ(seen, (std::vector<int>{2, 0, 1}));
  form.SyncItemsLVClick(0, TSynchrForm::colItem1);
  EXPECT_EQ(items[0].Direction, 1);
}

TEST_F(SynchrFormTest, ADoubleClickSoonAfterAnArrowClickOpensNoPreview)
{
  std::vector<TSyncItems> items{Conflict("Note", 0.0)};
  TSynchrForm form(items);
  QStringList previews;
  // Replaces the preview with a recorder that joins both texts with a bar, so each call leaves one
  // string.
  form.FShowPreview = [&](const QString& a, const QString& b) { previews << a + "|" + b; };
  form.show();
  QApplication::processEvents();

  form.SyncItemsLVClick(0, TSynchrForm::colArrow);
  // The limit itself still counts as too soon: at exactly DoubleClickGuardMs after the arrow click
  // nothing opens, and one millisecond later the preview does.
  FClock.Advance(TSynchrForm::DoubleClickGuardMs);
  form.SyncItemsLVDblClick();
  EXPECT_TRUE(previews.isEmpty());

  FClock.Advance(1);
  form.SyncItemsLVDblClick();
  ASSERT_EQ(previews.size(), 1);
  EXPECT_EQ(previews.first(), FList.Get(0)->GetFullText() + "|phone text of Note")
    << "no second item: the other side's text";
}

TEST_F(SynchrFormTest, CancelAnswersFalseAndKeepsTheChoicesInTheRecords)
{
  std::vector<TSyncItems> items{Conflict("Note", 1.0), Conflict("Task", -1.0)};
  bool answered = true;
  // Queued before the call, since SynchrItems blocks in its own event loop and the timer can fire
  // only there.
  QTimer::singleShot(0,
                     [&]
                     {
                       auto* form = qobject_cast<TSynchrForm*>(QApplication::activeModalWidget());
                       ASSERT_NE(form, nullptr);
                       EXPECT_EQ(form->TextLab->text(), "Two versions");
                       // Captions are split at the carriage returns and go to the columns in
                       // order, so three captions fill columns 0 to 2 and leave column 3 empty.
                       EXPECT_EQ(form->SyncItemsLV->model()->headerData(1, Qt::Horizontal).toString(), "Here");
                       EXPECT_EQ(form->SyncItemsLV->model()->headerData(3, Qt::Horizontal).toString(), "")
                         << "a missing caption stays empty";
                       form->SyncItemsLVClick(1, TSynchrForm::colArrow);
                       form->CancelBtn->click();
                     });
  answered = SynchrItems(items, "Kind\rHere\rChoice", "Two versions");
  EXPECT_FALSE(answered);
  // Cancel does not roll back: row 0 keeps its first choice of 1, and row 1 keeps the click that
  // took it from 0 to 1. A caller has to look at the answer before using the records.
  EXPECT_EQ(items[0].Direction, 1);
  EXPECT_EQ(items[1].Direction, 1);
}

TEST_F(SynchrFormTest, AVaultClosingWhileTheListIsOpenEndsItAsCancel)
{
  std::vector<TSyncItems> items{Conflict("Note", 1.0)};
  // Nobody presses a button here, so the event alone has to end the modal loop for the call to
  // return.
  QTimer::singleShot(0, [] { TDBEvents::DoEvent(dbeBeforeClose); });
  EXPECT_FALSE(SynchrItems(items, QString(), QString()));
}

TEST_F(SynchrFormTest, TheListOpensWithTheSizeItWasLeftAt)
{
  // The rectangle is global to the process, so it is put back at the end to keep this size from
  // reaching other tests.
  const TRect before = Params::MainForm.SynchrForm;
  std::vector<TSyncItems> items{Conflict("Note", 1.0)};
  {
    // The inner block destroys the form before the stored size is read.
    TSynchrForm form(items);
    form.show();
    QApplication::processEvents();
    form.resize(500, 333);
    QApplication::processEvents();
  }
  EXPECT_EQ(Params::MainForm.SynchrForm.Width(), 500);
  EXPECT_EQ(Params::MainForm.SynchrForm.Height(), 333);
  TSynchrForm again(items);
  again.show();
  QApplication::processEvents();
  EXPECT_EQ(again.size(), QSize(500, 333));
  Params::MainForm.SynchrForm = before;
}

TEST_F(SynchrFormTest, Screenshot)
{
  std::vector<TSyncItems> items{Conflict("Bank login", 1.0), Conflict("Mail account", std::nullopt)};
  TSynchrForm form(items);
  form.SetColumnCaptions("\rThis computer\r\rPhone");
  form.TextLab->setText("These items were changed on both sides since the last sync.");
  // Row 1 has no time and starts at 0. This click and the one after show take it to 2, so the
  // picture has two different arrows.
  form.SyncItemsLVClick(1, TSynchrForm::colArrow);
  form.show();
  QApplication::processEvents();
  form.SyncItemsLVClick(1, TSynchrForm::colArrow);
  QApplication::processEvents();
  const qreal scale = form.devicePixelRatioF();
  EXPECT_TRUE(form.grab().save(
    ArtifactPath(scale == 1 ? QString("sync-items.png") : QString("sync-items@%1x.png").arg(scale))));
}
}  // namespace
