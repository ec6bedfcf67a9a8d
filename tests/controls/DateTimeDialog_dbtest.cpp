#include "controls/DateTimeDialog.h"

#include "DialogDriver.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "foundation/core/Prompt.h"
#include "model/ModelTestVault.h"
#include "model/items/ParamStore.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

// The vault's list of date and time formats: written at the first insert with the locale's
// formats in place of the shorthands, edited, reset and trimmed through the dialog.
namespace
{
const QDateTime Moment(QDate(2026, 3, 5), QTime(14, 7, 9));

class DateTimeDialogStore : public ::testing::Test
{
protected:
  DateTimeDialogStore() : SavedIndex(DefaultDTFormatIndex()), SavedLocale(QLocale())
  {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    DefaultDTFormatIndex() = 0;
  }
  ~DateTimeDialogStore() override
  {
    DefaultDTFormatIndex() = SavedIndex;
    QLocale::setDefault(SavedLocale);
  }
  TDB& DB() { return Vault.DB(); }
  QStringList Stored() { return DateTimeFormatsFromText(LoadParam(DB(), "NotesDTFormats")); }
  // The dialog, acted on and ended with OK; the text it gives.
  QString WithDialog(std::function<void(TDateTimeDialog*)> act)
  {
    ZelkTest::WhenShown<TDateTimeDialog>([&act](TDateTimeDialog* Dialog) {
      act(Dialog);
      Dialog->OKBtn->click();
    });
    return SelectDateTimeStr(nullptr, true, &DB());
  }

  const int SavedIndex;
  const QLocale SavedLocale;
  ZelkTest::TTestLanguage Language{{2507, 3651, 3652, 65, 57, 10, 11}, {{6429, "&Default"}, {3655, "%1 / %2"}}};
  ZelkTest::TTestClock Clock{Moment};
  ZelkTest::TModelTestVault Vault;
};
}

TEST_F(DateTimeDialogStore, TheFirstInsertStoresTheDefaultsForTheLocale)
{
  const TFormatSettings Settings = DefaultFormatSettings();
  EXPECT_TRUE(LoadParam(DB(), "NotesDTFormats").isEmpty());
  EXPECT_EQ(SelectDateTimeStr(nullptr, false, &DB()), Settings.Locale.toString(Moment, Settings.ShortTimeFormat));
  const QStringList Formats = Stored();
  ASSERT_EQ(Formats.size(), 13);
  for (qsizetype i = 0; i < Formats.size(); ++i)
    EXPECT_EQ(Formats[i], ExpandDateTimeShorthand(TDateTimeDialog::DefaultFormats[i], Settings)) << i;
  // The long date holds a comma: it is stored quoted and comes back as one entry.
  EXPECT_TRUE(Formats[2].contains(u',')) << Formats[2].toStdString();
  EXPECT_TRUE(LoadParam(DB(), "NotesDTFormats").contains(u'"' + Formats[2] + u'"'));
  // A second insert reads the list it stored.
  EXPECT_EQ(SelectDateTimeStr(nullptr, false, &DB()), Settings.Locale.toString(Moment, Settings.ShortTimeFormat));
  EXPECT_EQ(Stored(), Formats);
}

// A typed picture changes the selected entry and what is inserted; Cancel keeps the vault's
// list as it was, edits and reset alike.
TEST_F(DateTimeDialogStore, ATypedPictureIsInsertedAndKeptUnlessCancelled)
{
  EXPECT_EQ(WithDialog([](TDateTimeDialog* Dialog) {
              Dialog->FormatsLB->setCurrentRow(3);
              EXPECT_EQ(Dialog->CustomEd->text(), "dd.MM.yy");
              Dialog->CustomEd->selectAll();
              Dialog->CustomEd->insert("dd.MM.yyyy HH:mm");
              EXPECT_EQ(Dialog->FormatsLB->item(3)->text(), "05.03.2026 HH:07");
            }),
            "05.03.2026 HH:07");
  EXPECT_EQ(Stored().value(3), "dd'.'mm'.'yyyy' HH:'nn");

  ZelkTest::WhenShown<TDateTimeDialog>([](TDateTimeDialog* Dialog) {
    Dialog->ResetMI->trigger();
    Dialog->FormatsLB->setCurrentRow(0);
    Dialog->CustomEd->selectAll();
    Dialog->CustomEd->insert("yyyy");
    Dialog->CancelBtn->click();
  });
  EXPECT_EQ(SelectDateTimeStr(nullptr, true, &DB()), "");
  EXPECT_EQ(Stored().value(3), "dd'.'mm'.'yyyy' HH:'nn");

  // Reset brings the defaults back, for the locale.
  WithDialog([](TDateTimeDialog* Dialog) { Dialog->ResetMI->trigger(); });
  EXPECT_EQ(Stored().value(3), "dd.mm.yy");
  EXPECT_EQ(Stored().size(), 13);
}

// An emptied entry inserts nothing and leaves the list; the 13th made the default stays the
// last one when entries go.
TEST_F(DateTimeDialogStore, EmptiedEntriesGoAndTheDefaultFallsToTheLast)
{
  WithDialog([](TDateTimeDialog* Dialog) {
    Dialog->FormatsLB->setCurrentRow(12);
    Dialog->SetDefaultBtn->click();
    EXPECT_EQ(Dialog->FormatsLB->currentRow(), 12);
    EXPECT_TRUE(Dialog->FormatsLB->item(12)->text().endsWith(" (Default)"));
  });
  EXPECT_EQ(DefaultDTFormatIndex(), 12);

  EXPECT_EQ(WithDialog([](TDateTimeDialog* Dialog) {
              for (int Row : {12, 11, 10})
              {
                Dialog->FormatsLB->setCurrentRow(Row);
                Dialog->CustomEd->selectAll();
                Dialog->CustomEd->del();
                EXPECT_EQ(Dialog->FormatsLB->item(Row)->text(), Row == 12 ? " (Default)" : "") << Row;
              }
              Dialog->FormatsLB->setCurrentRow(12);
            }),
            "");
  EXPECT_EQ(Stored().size(), 10);

  QString Selected;
  WithDialog([&Selected](TDateTimeDialog* Dialog) {
    ASSERT_EQ(Dialog->FormatsLB->count(), 10);
    EXPECT_EQ(Dialog->FormatsLB->currentRow(), 9);
    Selected = Dialog->FormatsLB->item(9)->text();
  });
  EXPECT_TRUE(Selected.endsWith(" (Default)")) << Selected.toStdString();
  EXPECT_EQ(SelectDateTimeStr(nullptr, false, &DB()), "März 26");
}
