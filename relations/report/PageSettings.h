#pragma once

#include <QLocale>
#include <functional>

class QPageSetupDialog;
class QPrinter;
class QWidget;

// The page of printed lists, kept for the program run: a page setup made in any preview
// applies to every later list and page setup. Sizes in hundredths of a millimetre.
struct TPageSettings
{
  int MarginLeft = 0;
  int MarginTop = 0;
  int MarginRight = 0;
  int MarginBottom = 0;
  int PaperHeight = 0;
  int PaperWidth = 0;
  // 1 to 255 a standard paper (FindPaperSize), 256 a custom size, 0 before any page setup of
  // the run: then the locale's paper with 10 mm margins.
  int PaperSize = 0;
  int Orientation = 0;  // 0 portrait, 1 landscape

  static constexpr int CustomPaper = 256;
  bool operator==(const TPageSettings&) const = default;
};

TPageSettings& PageSettings();

// The units the page setup shows: hundredths of a millimetre, or thousandths of an inch.
enum class TMeasure
{
  Metric,
  US
};
TMeasure LocaleMeasure(const QLocale& Locale = QLocale());

// Hundredths of a millimetre to the page setup's units, and back (U.S.: to a tenth of a
// millimetre).
int MMToUnits(int Value, TMeasure Measure);
int UnitsToMM(int Value, TMeasure Measure);

// The standard paper of a code: width and height in millimetres, portrait; false for a code
// that names no paper.
bool GetPaperDimensions(int Code, double& Width, double& Height);
// The code of the first standard paper whose height and width, in hundredths of a
// millimetre, equal the given ones; 256 when none does.
int FindPaperSize(int Height, int Width);

// Gives the printer the stored page: orientation, margins and paper.
void SetPageDefaults(QPrinter& Page);

// Runs the page setup from Page's layout (none: from the stored settings). On OK the result is
// stored, Page takes it and Prepare (when given) builds the report again. The printer the
// dialog edits keeps its orientation, whatever happens. True on OK.
bool ShowPageSetup(QWidget* Owner, QPrinter* Page, const std::function<void()>& Prepare = {});

// The printer the page setup edits (the program's default printer).
QPrinter& ReportPrinter();

// Runs the dialog; QDialog::Accepted on OK. The dialog's own exec unless a test puts another
// here.
extern std::function<int(QPageSetupDialog& Dialog)> RunPageSetupDialog;
