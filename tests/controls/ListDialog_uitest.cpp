#include "controls/ListDialog.h"

#include "DialogDriver.h"
#include "TestLanguage.h"
#include "richtext/RichDocument.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <gtest/gtest.h>

namespace
{
// Three lines, the first two selected; the caret's list as the dialog opens on it.
struct TLines
{
  TRichDocument Document;
  QTextCursor Cursor{&Document};
  TLines()
  {
    Cursor.insertText("milk\neggs\nbread");
    Cursor.setPosition(1);
    Cursor.setPosition(6, QTextCursor::KeepAnchor);
  }
  // Each line's list: "-" none, else its style's number and its level.
  QString Lists() const
  {
    QStringList lines;
    for (QTextBlock block = Document.begin(); block.isValid(); block = block.next())
      lines << (block.textList() ? QStringLiteral("%1/%2").arg(-block.textList()->format().style()).arg(
                                     block.textList()->format().indent())
                                 : QStringLiteral("-"));
    return lines.join(' ');
  }
};
}

// The dialog opens on the caret's list and gives the selected lines the list chosen: bullets or
// numbers of a look at a level, all in one list, or none; Cancel changes nothing.
TEST(ListDialog, TheSelectedLinesTakeTheListChosen)
{
  ZelkTest::TTestLanguage language({}, {{3619, "disc|circle|square"}, {3620, "1|a|A|i|I"}});
  const struct
  {
    const char* Name;
    std::function<void(TListDialog&)> Act;
    bool Ok;
    const char* Lists;
  } Steps[] = {
    {"numbers", [](TListDialog& d) { d.NumbersRB->setChecked(true); }, true, "4/1 4/1 -"},
    {"lower roman at level 2",
     [](TListDialog& d) {
       d.StyleCB->setCurrentIndex(3);
       d.LevelUD->setValue(2);
     },
     true, "7/2 7/2 -"},
    {"squares",
     [](TListDialog& d) {
       d.BulletsRB->setChecked(true);
       d.StyleCB->setCurrentIndex(2);
     },
     true, "3/2 3/2 -"},
    {"cancelled", [](TListDialog& d) { d.NoneRB->setChecked(true); }, false, "3/2 3/2 -"},
    {"none", [](TListDialog& d) { d.NoneRB->setChecked(true); }, true, "- - -"},
  };
  TLines lines;
  TListChoice shown;
  for (const auto& step : Steps)
  {
    ZelkTest::WhenShown<TListDialog>([&](TListDialog* dialog) {
      shown = dialog->Choice();
      step.Act(*dialog);
      (step.Ok ? dialog->OKBtn : dialog->CancelBtn)->click();
    });
    QTextCursor cursor = lines.Cursor;
    EXPECT_EQ(EditList(nullptr, cursor), step.Ok) << step.Name;
    EXPECT_EQ(lines.Lists(), step.Lists) << step.Name;
    EXPECT_EQ(lines.Document.toPlainText(), "milk\neggs\nbread") << step.Name;
  }
  EXPECT_EQ(shown.Kind, TListChoice::lkBullets) << "the dialog opened on the caret's list";
  EXPECT_EQ(shown.Style, QTextListFormat::ListSquare);
  EXPECT_EQ(shown.Level, 2);
  // Each change was one step to undo.
  lines.Document.undo();
  EXPECT_EQ(lines.Lists(), "3/2 3/2 -");
}
