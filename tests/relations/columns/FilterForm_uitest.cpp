/*
 * Tests the filter pop-up from its inputs to the list it hands back in FNotSelected. A form gets
 * its values, its mode and the previous filter, then Loaded builds either a checkable list or a
 * date tree. Tests change check states or the search text and call the OK handler, which fills
 * FNotSelected and emits Closed. The list ends in "~INCLUDE~" when it names the chosen values and
 * is empty when nothing is filtered out.
 */
#include "relations/columns/FilterForm.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

#include "TestLanguage.h"
#include "foundation/text/DateTexts.h"

using namespace ZelkTest;

// The column filter pop-up: what its value list and date tree start with, which results OK
// writes in the include form, and that a click elsewhere ends it without one.
namespace
{
// Opens prepared forms and reads or sets the check marks of their value list by text.
class FilterFormTest : public ::testing::Test
{
protected:
  // All inputs are set before Loaded, which builds the rows from them. Previous names the excluded
  // values, unless it holds "~INCLUDE~", in which case it names the chosen ones.
  std::unique_ptr<TFilterForm> Open(const QStringList& values, const QStringList& previous, bool dates = false,
                                    bool andVisible = false)
  {
    auto form = std::make_unique<TFilterForm>();
    form->Dates = dates;
    form->AndVisible = andVisible;
    form->FVariants = values;
    form->SetPreviousFilter(previous);
    form->Loaded();
    return form;
  }
  static QStringList Checked(const TFilterForm& form)
  {
    QStringList texts;
    // Starts at 1 because row 0 is the select-all row, not a value.
    for (int i = 1; i < form.VariantsLB->count(); ++i)
      if (form.VariantsLB->item(i)->checkState() == Qt::Checked)
        texts << form.VariantsLB->item(i)->text();
    return texts;
  }
  static void SetChecked(TFilterForm& form, const QString& text, bool checked)
  {
    auto found = form.VariantsLB->findItems(text, Qt::MatchExactly);
    // A failed ASSERT leaves this helper but not the calling test, which goes on with the value
    // unchanged.
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    found.first()->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  }

  // A date as the user's short date form writes it.
  static QString Day(int year, int month, int day)
  {
    // Uses the same format settings for inputs and expected texts, so the tests do not depend on
    // one date notation.
    return DateForm(DefaultFormatSettings().ShortDateFormat, EncodeDateTime(year, month, day, 0, 0, 0, 0));
  }

  // The listed ids yield texts such as "T1980", which the tests compare with; 2027 gets its own
  // text.
  TTestLanguage FLanguage{{1980, 1981, 2025, 2026}, {{2027, "Any|All"}}};
};

TEST_F(FilterFormTest, OKWritesTheIncludeFormOrNothingWhenEveryValueIsChosen)
{
  struct TCase
  {
    const char* name;
    QStringList previous;
    bool andVisible;
    int logic;
    QStringList uncheck;
    QStringList result;
  };
  const QStringList values{"Bank", "Mail", "Shop"};
  // For the first case, excluding Mail from three values leaves Bank and Shop, followed by the
  // marker. With all values chosen the result is empty, meaning no filter. "~AND~" is written when
  // the second logic entry is chosen, but dropped while AndVisible is false, even if the previous
  // filter had it.
  const TCase cases[] = {
    {"exclude form in, include form out", {"Mail"}, false, 0, {}, {"Bank", "Shop", "~INCLUDE~"}},
    {"include form kept", {"Mail", "~INCLUDE~"}, false, 0, {}, {"Mail", "~INCLUDE~"}},
    {"every value chosen", {}, false, 0, {}, {}},
    {"all values logic shown", {"Bank", "~INCLUDE~", "~AND~"}, true, 1, {}, {"Bank", "~AND~", "~INCLUDE~"}},
    {"all values logic not shown", {"Bank", "~INCLUDE~", "~AND~"}, false, 1, {}, {"Bank", "~INCLUDE~"}},
    {"an unticked value", {}, false, 0, {"Shop"}, {"Bank", "Mail", "~INCLUDE~"}},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto form = Open(values, c.previous, false, c.andVisible);
    form->LogicCB->setCurrentIndex(c.logic);
    for (const QString& text : c.uncheck)
      SetChecked(*form, text, false);
    // Neither result code is expected to be -1, so it shows that the signal has not arrived.
    int closedWith = -1;
    QObject::connect(form.get(), &TFilterForm::Closed, [&](int result) { closedWith = result; });
    ASSERT_TRUE(form->OKBtn->isEnabled());
    form->OKBtnClick();
    EXPECT_EQ(closedWith, TFilterForm::mrOK);
    EXPECT_EQ(form->FNotSelected, c.result);
  }
}

TEST_F(FilterFormTest, TheSelectAllRowFollowsTheValuesAndUncheckingAllDisablesOK)
{
  auto form = Open({"", "Bank", "Mail"}, {"Mail", "~INCLUDE~"});
  // Three values and the select-all row make four. The empty value is first in the input but last
  // in the list, under a text of its own.
  ASSERT_EQ(form->VariantsLB->count(), 4);
  EXPECT_EQ(form->VariantsLB->item(0)->text(), "T1980");
  EXPECT_EQ(form->VariantsLB->item(3)->text(), "T1981") << "the empty value comes last";
  EXPECT_EQ(form->VariantsLB->item(0)->checkState(), Qt::PartiallyChecked);
  // Changing the row's check state is passed on to all value rows, as a user's click on it would
  // be.
  form->VariantsLB->item(0)->setCheckState(Qt::Checked);
  EXPECT_EQ(Checked(*form), (QStringList{"Bank", "Mail", "T1981"}));
  form->VariantsLB->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_TRUE(Checked(*form).isEmpty());
  EXPECT_FALSE(form->OKBtn->isEnabled());
}

TEST_F(FilterFormTest, ASearchNarrowedSelectAllChecksOnlyTheShownRowsAndOKKeepsOnlyThose)
{
  auto form = Open({"Bank", "Bankers", "Mail", "Shop"}, {"Shop", "~INCLUDE~"});
  form->SetSearchText("bank");
  // The select-all row plus Bank and Bankers, matched without regard to case. The row's text also
  // changes while a search is active.
  ASSERT_EQ(form->VariantsLB->count(), 3);
  EXPECT_EQ(form->VariantsLB->item(0)->text(), "T2025");
  form->VariantsLB->item(0)->setCheckState(Qt::Checked);
  form->SetSearchText(QString());
  // Shop was not shown during the search, so select-all did not touch its mark.
  EXPECT_EQ(Checked(*form), (QStringList{"Bank", "Bankers", "Shop"})) << "the search kept the earlier choice";
  // With a search active, OK writes the checked rows that are shown, so Shop is left out although
  // it is still ticked.
  form->SetSearchText("BANK");
  form->OKBtnClick();
  EXPECT_EQ(form->FNotSelected, (QStringList{"Bank", "Bankers", "~INCLUDE~"}));
}

TEST_F(FilterFormTest, TheDateTreeHoldsUnparsableValuesUnderTheNoDateNode)
{
  // The previous filter has no "~INCLUDE~", so 2 January 2020 is excluded and starts unticked. The
  // days of June are given as 15 and 3 to show that the tree sorts them.
  auto form = Open({Day(2021, 6, 15), "not a date", Day(2020, 1, 2), Day(2021, 6, 3)}, {Day(2020, 1, 2)}, true);
  QTreeWidgetItem* root = form->RootNode();
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->childCount(), 3) << "no date, 2020, 2021";
  EXPECT_EQ(root->child(0)->text(0), "T1981");
  EXPECT_EQ(root->child(1)->text(0), "2020");
  // Levels below the root are year, month and day, so this is June, the one month of 2021.
  EXPECT_EQ(root->child(2)->child(0)->childCount(), 2) << "two days of June 2021";
  EXPECT_EQ(root->child(2)->child(0)->child(0)->text(0), "03");
  EXPECT_EQ(root->child(1)->checkState(0), Qt::Unchecked) << "excluded before";
  EXPECT_EQ(root->checkState(0), Qt::PartiallyChecked);
  EXPECT_TRUE(form->OKBtn->isEnabled());

  form->OKBtnClick();
  QStringList expected{Day(2021, 6, 3), Day(2021, 6, 15), "not a date", "~INCLUDE~"};
  // The order of formatted dates depends on the date form, so the expected list is sorted instead
  // of written in a fixed order.
  expected.sort();
  EXPECT_EQ(form->FNotSelected, expected);

  auto cleared = Open({Day(2021, 6, 15)}, {}, true);
  cleared->RootNode()->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(cleared->OKBtn->isEnabled());
}

TEST_F(FilterFormTest, AClickOutsideClosesWithoutAResult)
{
  QWidget other;
  other.resize(300, 300);
  other.show();
  auto form = Open({"Bank", "Mail"}, {});
  int closedWith = -1;
  QObject::connect(form.get(), &TFilterForm::Closed, [&](int result) { closedWith = result; });
  form->move(10, 10);
  form->show();
  QApplication::processEvents();
  // Makes sure that the form is really open as a pop-up, or the click below would test nothing.
  ASSERT_EQ(QApplication::activePopupWidget(), form.get());
  // Sent to the window and not to the widget, so that it passes through Qt's pop-up handling,
  // which a direct widget event would skip.
  QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, QPoint(280, 280));
  QApplication::processEvents();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(closedWith, TFilterForm::mrCancel);
}

TEST_F(FilterFormTest, Screenshots)
{
  for (bool dates : {false, true})
  {
    auto form = dates ? Open({Day(2021, 6, 15), Day(2021, 7, 1), "x"}, {}, true)
                      : Open({"Bank", "Mail", "Shop", ""}, {"Mail", "~INCLUDE~"}, false, true);
    form->show();
    // Opens the first level below the root, so that the months show in the picture.
    if (dates)
      for (int i = 0; i < form->RootNode()->childCount(); ++i)
        form->RootNode()->child(i)->setExpanded(true);
    QApplication::processEvents();
    const qreal scale = form->devicePixelRatioF();
    const QString name = dates ? "filter-dates" : "filter-values";
    EXPECT_TRUE(form->grab().save(ArtifactPath(scale == 1 ? name + ".png" : name + QString("@%1x.png").arg(scale))));
    form->close();
  }
}
}  // namespace
