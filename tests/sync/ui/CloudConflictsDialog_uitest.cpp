#include <gtest/gtest.h>

#include <QPushButton>
#include <QTreeWidget>

#include "TestLanguage.h"
#include "TestSupport.h"
#include "sync/ui/CloudConflictsDialog.h"

using namespace ZelkTest;

// The list of a run's conflicts: a row per conflict with its kind, item and the version kept.
TEST(CloudConflictsDialogTest, ARowPerConflictWithItsKindItemAndTheVersionKept)
{
  const TTestLanguage Language({128, 220, 41}, {{4355, "T4355 %s"}, {4356, "Kind|Item|Kept"}});
  const std::vector<TCloudChange> Conflicts = {
    {TCloudChange::Conflict, false, "PassEntry", "Bank", "Password: the cloud's version kept"},
    {TCloudChange::Conflict, true, "PassGroup", "Money", "deleted here, kept"},
  };
  TCloudConflictsDialog Dialog("Cloud", Conflicts);
  EXPECT_EQ(Dialog.windowTitle(), "T4355 Cloud");
  ASSERT_EQ(Dialog.ConflictsVT->topLevelItemCount(), 2);
  EXPECT_EQ(Dialog.ConflictsVT->headerItem()->text(2), "Kept");
  const QTreeWidgetItem* Entry = Dialog.ConflictsVT->topLevelItem(0);
  EXPECT_EQ(Entry->text(0), "T128");
  EXPECT_EQ(Entry->text(1), "Bank");
  EXPECT_EQ(Entry->text(2), "Password: the cloud's version kept");
  EXPECT_EQ(Dialog.ConflictsVT->topLevelItem(1)->text(0), "T220");
  EXPECT_EQ(Dialog.CloseBtn->text(), "T41");
  Dialog.show();
  Dialog.grab().save(ArtifactPath("cloud-conflicts.png"));
}

// The list keeps its frame on every side at 100 % and 150 %. At 150 % the style's line on the
// right and bottom edges fell on the device pixel the rows and the header paint last, so the list
// ran open into the dialog there. Read along the middle of each side from outside: the first
// pixel that is not the dialog's own is the frame, never the white of the rows.
TEST(CloudConflictsDialogTest, TheListKeepsItsFrameOnEverySideAtFractionalScales)
{
  const TTestLanguage Language({128, 220, 41, 4355}, {{4356, "Kind|Item|Kept"}});
  TCloudConflictsDialog Dialog("Cloud", {{TCloudChange::Conflict, false, "PassEntry", "Bank", "kept"}});
  Dialog.show();
  const QColor Window = Dialog.palette().color(QPalette::Window);
  const QColor Rows = Dialog.ConflictsVT->palette().color(QPalette::Base);
  const QRect Tree = Dialog.ConflictsVT->geometry();
  for (const qreal Scale : {1.0, 1.25, 1.5, 1.75})
  {
    SCOPED_TRACE(Scale);
    QImage Image((QSizeF(Dialog.size()) * Scale).toSize(), QImage::Format_RGB32);
    Image.setDevicePixelRatio(Scale);
    Image.fill(Window);
    Dialog.render(&Image);
    const auto At = [&](qreal X, qreal Y) { return QPoint(int(X * Scale), int(Y * Scale)); };
    const struct
    {
      const char* Side;
      QPoint From;  // just outside the list, in device pixels
      QPoint Step;  // inward
    } Sides[] = {
      {"left", At(Tree.left() - 3, Tree.center().y()), {1, 0}},
      {"right", At(Tree.right() + 4, Tree.center().y()), {-1, 0}},
      {"bottom", At(Tree.center().x(), Tree.bottom() + 4), {0, -1}},
    };
    for (const auto& Side : Sides)
    {
      QPoint P = Side.From;
      for (int I = 0; I < 12 && QColor(Image.pixel(P)) == Window; ++I)
        P += Side.Step;
      EXPECT_NE(QColor(Image.pixel(P)), Rows) << Side.Side << " side open at " << P.x() << "," << P.y();
      EXPECT_NE(QColor(Image.pixel(P)), Window) << Side.Side << " side: no list found";
    }
    Image.save(ArtifactPath(QString("cloud-conflicts-frame@%1x.png").arg(Scale)));
  }
}
