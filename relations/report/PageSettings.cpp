/*
 * Keeps the page setup of printed reports and converts it between stored values, dialog units and
 * printer layouts. Sizes and margins are stored in hundredths of a millimetre, while Qt layouts
 * here take millimetres. The setup dialog works on one shared printer: its layout is filled from a
 * given page or the stored settings, the dialog edits it, and an accepted result is read back into
 * the settings. Only then is the given page updated from those settings and the caller's
 * preparation run, so both see the new values.
 */
#include "relations/report/PageSettings.h"

#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrinter>
#include <cmath>
#include <memory>

namespace
{
struct TPaper
{
  int Code;
  double Width;  // millimetres, portrait
  double Height;
};

// The standard papers by their common printer codes; a code missing here names no paper.
constexpr TPaper Papers[] = {
  {1, 215.9, 279.4},   {2, 215.9, 279.4},   {3, 279.4, 431.8},   {4, 431.8, 279.4},  {5, 215.9, 355.6},
  {6, 139.7, 215.9},   {7, 184.2, 266.7},   {8, 297, 420},       {9, 210, 297},      {10, 210, 297},
  {11, 148, 210},      {12, 257, 364},      {13, 182, 257},      {14, 215.9, 330.2}, {15, 215, 275},
  {16, 254, 355.6},    {17, 279.4, 431.8},  {18, 215.9, 279.4},  {19, 98.4, 225.4},  {20, 104.8, 241.3},
  {21, 114.3, 263.5},  {22, 120.7, 279.4},  {23, 127, 292.1},    {24, 431.8, 558.8}, {25, 558.8, 863.6},
  {26, 863.6, 1117.6}, {27, 110, 220},      {28, 162, 229},      {29, 324, 458},     {30, 229, 324},
  {31, 114, 162},      {32, 114, 229},      {33, 250, 353},      {34, 176, 250},     {35, 176, 125},
  {36, 110, 230},      {37, 98.4, 190.5},   {38, 92.1, 165.1},   {39, 377.8, 279.4}, {40, 215.9, 304.8},
  {41, 215.9, 330.2},  {66, 420, 594},      {70, 105, 148},
};

constexpr double DefaultMargin = 10;  // millimetres, before any page setup of the run

// A value in hundredths of a millimetre as the dialog shows it, in millimetres.
double DialogMM(int Value, TMeasure Measure)
{
  // Going through whole units gives the value the dialog can show: 1000 in US units is 394
  // thousandths of an inch, so 10.0076 mm.
  const int Units = MMToUnits(Value, Measure);
  return Measure == TMeasure::Metric ? Units / 100.0 : Units * 0.0254;
}

// A value the dialog gave, in millimetres, as it is stored.
int StoredMM(double MM, TMeasure Measure)
{
  // The round trip removes the dialog's fractions: 10.0076 mm becomes 1001, then 394 units, then
  // 1000 again.
  return UnitsToMM(MMToUnits(static_cast<int>(std::lround(MM * 100)), Measure), Measure);
}

QPageLayout::Orientation ToOrientation(int Value)
{
  return Value == 1 ? QPageLayout::Landscape : QPageLayout::Portrait;
}
}

// Held in a variable, so the way the dialog is run can be replaced by assignment.
std::function<int(QPageSetupDialog& Dialog)> RunPageSetupDialog = [](QPageSetupDialog& Dialog) {
  return Dialog.exec();
};

TPageSettings& PageSettings()
{
  static TPageSettings Settings;
  return Settings;
}

TMeasure LocaleMeasure(const QLocale& Locale)
{
  // Both imperial systems that Qt distinguishes count as US here.
  return Locale.measurementSystem() == QLocale::MetricSystem ? TMeasure::Metric : TMeasure::US;
}

int MMToUnits(int Value, TMeasure Measure)
{
  return Measure == TMeasure::Metric ? Value : static_cast<int>(std::lround(Value / 2.54));
}

int UnitsToMM(int Value, TMeasure Measure)
{
  // US units come back in steps of a tenth of a millimetre, the precision of the paper table, so
  // that sizes can match it exactly: 8500 units give 2159 tenths, stored as 21590.
  return Measure == TMeasure::Metric ? Value : static_cast<int>(std::lround(Value * 0.254)) * 10;
}

// For an unknown code Width and Height stay as the caller set them.
bool GetPaperDimensions(int Code, double& Width, double& Height)
{
  for (const TPaper& Paper : Papers)
    if (Paper.Code == Code)
    {
      Width = Paper.Width;
      Height = Paper.Height;
      return true;
    }
  return false;
}

int FindPaperSize(int Height, int Width)
{
  // The lowest code wins where papers share a size: 29700 by 21000 gives 9, although 10 measures
  // the same. Codes missing from the table are passed over.
  for (int Code = 1; Code < TPageSettings::CustomPaper; ++Code)
  {
    double W = 0, H = 0;
    if (GetPaperDimensions(Code, W, H) && std::lround(H * 100) == Height && std::lround(W * 100) == Width)
      return Code;
  }
  return TPageSettings::CustomPaper;
}

void SetPageDefaults(QPrinter& Page)
{
  const TPageSettings& S = PageSettings();
  const QPageLayout::Orientation Orientation = ToOrientation(S.Orientation);
  QSizeF Size;  // millimetres, portrait
  QMarginsF Margins(DefaultMargin, DefaultMargin, DefaultMargin, DefaultMargin);
  double W = 0, H = 0;
  // A custom size is stored as oriented, so the shorter side becomes the width here: 29700 wide
  // and 21000 high gives 210 by 297, and the orientation is applied separately below.
  if (S.PaperSize == TPageSettings::CustomPaper && S.PaperWidth > 0 && S.PaperHeight > 0)
    Size = QSizeF(std::min(S.PaperWidth, S.PaperHeight) / 100.0, std::max(S.PaperWidth, S.PaperHeight) / 100.0);
  else if (GetPaperDimensions(S.PaperSize, W, H))
    Size = QSizeF(W, H);
  // Size 0 means that no setup was stored, so the default margins hold; after one, a margin of 0
  // is taken as meant.
  if (S.PaperSize != 0)
    Margins = QMarginsF(S.MarginLeft / 100.0, S.MarginTop / 100.0, S.MarginRight / 100.0, S.MarginBottom / 100.0);
  // The exact match keeps a custom size from turning into a standard paper of nearly the same
  // size.
  QPageSize PageSize = Size.isValid()
                         ? QPageSize(Size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch)
                         : QPageSize(LocaleMeasure() == TMeasure::Metric ? QPageSize::A4 : QPageSize::Letter);
  Page.setFullPage(false);
  Page.setPageLayout(QPageLayout(PageSize, Orientation, Margins, QPageLayout::Millimeter));
}

QPrinter& ReportPrinter()
{
  static std::unique_ptr<QPrinter> Printer = std::make_unique<QPrinter>();
  return *Printer;
}

bool ShowPageSetup(QWidget* Owner, QPrinter* Page, const std::function<void()>& Prepare)
{
  QPrinter& Printer = ReportPrinter();
  const TMeasure Measure = LocaleMeasure();
  // The printer is shared, so its orientation is put back on every way out, a cancelled dialog
  // included. This happens after Prepare has run.
  struct TOrientationKeeper
  {
    QPrinter& Printer;
    QPageLayout::Orientation Old;
    ~TOrientationKeeper() { Printer.setPageOrientation(Old); }
  } Keeper{Printer, Printer.pageLayout().orientation()};

  // The dialog starts from the page, or from the stored settings, in its own units.
  QPageLayout From;
  if (Page)
    From = Page->pageLayout();
  else
  {
    // A temporary printer takes the stored settings, so their layout can be read without touching
    // the shared one.
    QPrinter Stored;
    SetPageDefaults(Stored);
    From = Stored.pageLayout();
  }
  const auto Show = [Measure](double MM) { return DialogMM(static_cast<int>(std::lround(MM * 100)), Measure); };
  // The page size does not turn with the orientation, which is therefore passed on separately.
  const QSizeF Portrait = From.pageSize().size(QPageSize::Millimeter);
  const QMarginsF M = From.margins(QPageLayout::Millimeter);
  // The fuzzy match absorbs the unit rounding: a width of 210 mm becomes 210.0072 in US units and
  // should still be recognised as its standard paper.
  Printer.setPageLayout(QPageLayout(
    QPageSize(QSizeF(Show(Portrait.width()), Show(Portrait.height())), QPageSize::Millimeter, QString(),
              QPageSize::FuzzyMatch),
    From.orientation(), QMarginsF(Show(M.left()), Show(M.top()), Show(M.right()), Show(M.bottom())),
    QPageLayout::Millimeter));

  QPageSetupDialog Dialog(&Printer, Owner);
  if (RunPageSetupDialog(Dialog) != QDialog::Accepted)
    return false;

  // The accepted dialog has written its choices into the printer, so the result is read from
  // there.
  const QPageLayout Result = Printer.pageLayout();
  const QRectF Full = Result.fullRect(QPageLayout::Millimeter);  // as oriented
  const QMarginsF Margins = Result.margins(QPageLayout::Millimeter);
  TPageSettings& S = PageSettings();
  S.PaperHeight = StoredMM(Full.height(), Measure);
  S.PaperWidth = StoredMM(Full.width(), Measure);
  S.Orientation = Result.orientation() == QPageLayout::Landscape ? 1 : 0;
  // The stored sides are as oriented, but the table is mostly upright: 29700 wide and 21000 high
  // is looked up turned and gives 9. Papers listed wider than high, such as 39 with 377.8 by
  // 279.4, are found only by the second try with the sides as they stand.
  if (S.Orientation == 1)
  {
    S.PaperSize = FindPaperSize(S.PaperWidth, S.PaperHeight);
    if (S.PaperSize == TPageSettings::CustomPaper)
      S.PaperSize = FindPaperSize(S.PaperHeight, S.PaperWidth);
  }
  else
    S.PaperSize = FindPaperSize(S.PaperHeight, S.PaperWidth);
  S.MarginLeft = StoredMM(Margins.left(), Measure);
  S.MarginTop = StoredMM(Margins.top(), Measure);
  S.MarginRight = StoredMM(Margins.right(), Measure);
  S.MarginBottom = StoredMM(Margins.bottom(), Measure);
  // The page is set from the stored values instead of the dialog's layout, so it gets the rounded
  // sizes a later call would give.
  if (Page)
    SetPageDefaults(*Page);
  if (Prepare)
    Prepare();
  return true;
}
