#include "relations/report/PageSettings.h"

#include <QPageSetupDialog>
#include <QPrinter>
#include <cmath>
#include <gtest/gtest.h>

namespace
{
// The default locale for one test.
class TScopedLocale
{
public:
  explicit TScopedLocale(const QLocale& Locale) { QLocale::setDefault(Locale); }
  ~TScopedLocale() { QLocale::setDefault(FOld); }

private:
  QLocale FOld;
};

const QLocale US(QLocale::English, QLocale::UnitedStates);
const QLocale German(QLocale::German, QLocale::Germany);

class PageSettingsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Saved = PageSettings();
    PageSettings() = {1000, 1000, 1000, 1000, 29700, 21000, 9, 0};
    ReportPrinter().setPageOrientation(QPageLayout::Portrait);
  }
  void TearDown() override
  {
    PageSettings() = Saved;
    RunPageSetupDialog = [](QPageSetupDialog& Dialog) { return Dialog.exec(); };
  }

  // The page setup answered by Answer after it edited the printer's page.
  bool Run(const std::function<void(QPrinter&)>& Edit, int Answer, QPrinter* Page = nullptr,
           const std::function<void()>& Prepare = {})
  {
    RunPageSetupDialog = [&](QPageSetupDialog& Dialog) {
      Shown = Dialog.printer()->pageLayout();
      Edit(*Dialog.printer());
      return Answer;
    };
    return ShowPageSetup(nullptr, Page, Prepare);
  }

  TPageSettings Saved;
  QPageLayout Shown;
};

void SetPage(QPrinter& Printer, double Width, double Height, QPageLayout::Orientation Orientation)
{
  Printer.setPageLayout(QPageLayout(QPageSize(QSizeF(Width, Height), QPageSize::Millimeter), Orientation,
                                    QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
}
}

TEST(PageUnitsTest, ConvertBetweenHundredthsOfAMillimetreAndTheDialogUnits)
{
  struct TCase
  {
    TMeasure Measure;
    int MM;
    int Units;
    int Back;
  };
  const TCase Cases[] = {
    {TMeasure::Metric, 1000, 1000, 1000},
    {TMeasure::Metric, 1234, 1234, 1234},
    {TMeasure::US, 1000, 394, 1000},     // 10 mm = 0.394 in
    {TMeasure::US, 21000, 8268, 21000},  // A4's width survives the round trip
    {TMeasure::US, 27940, 11000, 27940}, // Letter's height
    {TMeasure::US, 1234, 486, 1230},     // to a tenth of a millimetre
  };
  for (const TCase& Case : Cases)
  {
    EXPECT_EQ(MMToUnits(Case.MM, Case.Measure), Case.Units) << Case.MM;
    EXPECT_EQ(UnitsToMM(Case.Units, Case.Measure), Case.Back) << Case.Units;
  }
  EXPECT_EQ(LocaleMeasure(US), TMeasure::US);
  EXPECT_EQ(LocaleMeasure(German), TMeasure::Metric);
}

TEST(PageUnitsTest, FindPaperSizeNamesTheFirstMatchingPaper)
{
  EXPECT_EQ(FindPaperSize(29700, 21000), 9);   // A4, before A4 small
  EXPECT_EQ(FindPaperSize(27940, 21590), 1);   // Letter, before Letter small and Note
  EXPECT_EQ(FindPaperSize(21000, 29700), 256); // A4 turned is no paper of its own
  EXPECT_EQ(FindPaperSize(15000, 10000), 256);
  EXPECT_EQ(FindPaperSize(0, 0), 256);
}

// In landscape the page is stored with the code of the paper it is turned from.
TEST_F(PageSettingsTest, LandscapeA4IsStoredWithTheA4Code)
{
  ASSERT_TRUE(Run([](QPrinter& P) { SetPage(P, 210, 297, QPageLayout::Landscape); }, QDialog::Accepted));
  const TPageSettings& S = PageSettings();
  EXPECT_EQ(S.PaperSize, 9);
  EXPECT_EQ(S.PaperWidth, 29700);
  EXPECT_EQ(S.PaperHeight, 21000);
  EXPECT_EQ(S.Orientation, 1);
  // The printer the dialog edited is back in its own orientation.
  EXPECT_EQ(ReportPrinter().pageLayout().orientation(), QPageLayout::Portrait);
}

// A size that is no standard paper is stored as custom and reaches the page through its size.
TEST_F(PageSettingsTest, ACustomSizeIsAppliedThroughTheStoredSize)
{
  QPrinter Page;
  int Prepared = 0;
  ASSERT_TRUE(Run([](QPrinter& P) { SetPage(P, 100, 150, QPageLayout::Portrait); }, QDialog::Accepted, &Page,
                  [&Prepared] { ++Prepared; }));
  EXPECT_EQ(PageSettings().PaperSize, 256);
  EXPECT_EQ(PageSettings().PaperWidth, 10000);
  EXPECT_EQ(PageSettings().PaperHeight, 15000);
  EXPECT_EQ(Prepared, 1);
  const QSizeF Size = Page.pageLayout().pageSize().size(QPageSize::Millimeter);
  EXPECT_NEAR(Size.width(), 100, 0.01);
  EXPECT_NEAR(Size.height(), 150, 0.01);

  QPrinter Later;
  SetPageDefaults(Later);
  EXPECT_NEAR(Later.pageLayout().fullRect(QPageLayout::Millimeter).width(), 100, 0.01);
}

TEST_F(PageSettingsTest, CancelLeavesTheSettingsAndTheOrientation)
{
  const TPageSettings Before = PageSettings();
  int Prepared = 0;
  EXPECT_FALSE(Run([](QPrinter& P) { SetPage(P, 100, 150, QPageLayout::Landscape); }, QDialog::Rejected, nullptr,
                   [&Prepared] { ++Prepared; }));
  EXPECT_EQ(PageSettings(), Before);
  EXPECT_EQ(Prepared, 0);
  EXPECT_EQ(ReportPrinter().pageLayout().orientation(), QPageLayout::Portrait);
}

// Under the U.S. system the dialog works in thousandths of an inch: 10 mm margins show as
// 0.394 in and come back as 10 mm.
TEST_F(PageSettingsTest, USMarginsRoundTripThroughInches)
{
  TScopedLocale Locale(US);
  ASSERT_TRUE(Run([](QPrinter&) {}, QDialog::Accepted));
  EXPECT_NEAR(Shown.margins(QPageLayout::Millimeter).left() / 25.4 * 1000, 394, 0.05);
  EXPECT_EQ(PageSettings().MarginLeft, 1000);
  EXPECT_EQ(PageSettings().MarginBottom, 1000);
  EXPECT_EQ(PageSettings().PaperSize, 9);
}

// The page setup starts from the page it was given, not from the stored settings.
TEST_F(PageSettingsTest, TheDialogStartsFromTheGivenPage)
{
  QPrinter Page;
  SetPage(Page, 148, 210, QPageLayout::Landscape);
  EXPECT_FALSE(Run([](QPrinter&) {}, QDialog::Rejected, &Page));
  EXPECT_EQ(Shown.orientation(), QPageLayout::Landscape);
  EXPECT_NEAR(Shown.pageSize().size(QPageSize::Millimeter).width(), 148, 0.01);
}
