/*
 * Shows a modal progress window for a long main-thread operation and turns attempts to close it
 * into cancel requests. TStatusWindow owns the form: OpenWindow replaces an earlier one and wires
 * its OnCancel to CancelMainThread, the text and bar calls pass through to it, and CloseWindow
 * deletes it and reactivates the window that was active before. The form is held in a QPointer, so
 * text and bar calls without one do nothing.
 */
#include "foundation/ui/StatusForm.h"

#include "foundation/settings/Params.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MainForm.h"
#include "foundation/ui/Scaling.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <cmath>

namespace
{
// Becomes null by itself when the form is deleted, so closing needs no reset here.
QPointer<TStatusForm> GVisibleForm;

constexpr int CancelTextId = 11;
}

TStatusForm::TStatusForm(QWidget* parent, const QString& Title, const QString& Text, int StepCount, bool CanCancel)
  : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                      (CanCancel ? Qt::WindowCloseButtonHint : Qt::WindowType(0))),
    FCanCancel(CanCancel)
{
  StatusLab = new QLabel(Text, this);
  StatusLab->setObjectName("StatusLab");
  StatusLab->setWordWrap(true);
  StatusLab->setTextFormat(Qt::PlainText);
  StatusLab->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setTextVisible(false);
  CancelBtn = new QPushButton(this);
  CancelBtn->setObjectName("CancelBtn");
  SetTag(CancelBtn, -CancelTextId);
  connect(CancelBtn, &QPushButton::clicked, this, &TStatusForm::Cancel);
  SetLangStr(this);

  setWindowTitle(Title.isEmpty() ? Params::ProductInfo[Params::piProductName] : Title);
  // A running text wins over StepCount; the range 0 to 0 makes Qt show a busy bar. Otherwise 5
  // steps give a range of 0 to 500, and 0 or fewer hide the bar.
  if (IsRunningStatusText(Text))
  {
    ProgressBar1->setRange(0, 0);
    ProgressBar1->show();
  }
  else if (StepCount > 0)
    SetBarRange(StepCount * 100);
  else
    ProgressBar1->hide();
  CancelBtn->setVisible(CanCancel);
  CancelBtn->setDefault(CanCancel);
  // Without a Cancel button the window does not keep the empty row the button would take.
  const int buttonRow = CanCancel ? 0 : 25 + 12;
  // Before scaling, a StepCount of -1 without Cancel gives 76 - 37 = 39 pixels, and a bar with
  // Cancel gives 100.
  setFixedSize(SPix(this, 257), SPix(this, (StepCount < 0 && ProgressBar1->isHidden() ? 76 : 100) - buttonRow));
  PlaceControls();
}

void TStatusForm::PlaceControls()
{
  const int margin = SPix(this, 12);
  const int width = this->width() - 2 * margin;
  const QSize button(std::max(SPix(this, 75), CancelBtn->sizeHint().width()), SPix(this, 25));
  CancelBtn->setGeometry(this->width() - margin - button.width(), height() - margin - button.height(), button.width(),
                         button.height());
  // The form is not on screen yet when the constructor calls this, so isVisible would be false for
  // its children; isVisibleTo tells whether they will show with it.
  int textBottom = (CancelBtn->isVisibleTo(this) ? CancelBtn->y() : height()) - SPix(this, 4);
  if (ProgressBar1->isVisibleTo(this))
  {
    // The bar sits below the text however many lines it takes.
    const QRect text = StatusLab->fontMetrics().boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap,
                                                             StatusLab->text() + QLatin1Char(' '));
    ProgressBar1->setGeometry(margin, margin + text.height() + SPix(this, 8), width, SPix(this, 16));
    textBottom = ProgressBar1->y() - SPix(this, 4);
  }
  // At least one line of text stays, however little room is left.
  StatusLab->setGeometry(margin, margin, width, std::max(textBottom - margin, StatusLab->fontMetrics().height()));
}

void TStatusForm::SetText(const QString& Text)
{
  StatusLab->setText(Text);
  // Paints at once, because the running operation may keep the event loop from doing it.
  StatusLab->repaint();
}

void TStatusForm::SetBarRange(int Maximum)
{
  ProgressBar1->setRange(0, Maximum);
  ProgressBar1->setValue(0);
  ProgressBar1->show();
}

void TStatusForm::SetBar(int Position)
{
  ProgressBar1->setValue(Position);
}

void TStatusForm::Cancel()
{
  if (FCanCancel && OnCancel)
    OnCancel();
}

void TStatusForm::closeEvent(QCloseEvent* event)
{
  // An accepted close would hide the window while the operation still runs.
  event->ignore();
  Cancel();
}

void TStatusForm::reject()
{
  // QDialog calls this for Escape; leaving out the base call keeps the dialog open.
  Cancel();
}

TStatusWindow::~TStatusWindow()
{
  delete FForm;
}

void TStatusWindow::OpenWindow(const TStatus& Entry, bool CanCancel)
{
  // Read before the form takes the activation, so that CloseWindow can give it back.
  FActive = QApplication::activeWindow();
  delete FForm;
  QWidget* parent = Params::IsZELKDarkTheme() ? nullptr : FActive.data();
  FForm = new TStatusForm(parent, Entry.Title(), Entry.Text(), Entry.ProgressCount, CanCancel);
  FForm->OnCancel = [this] { CancelMainThread(); };
  FForm->setWindowModality(Qt::ApplicationModal);
  if (QWidget* over = ApplicationMainForm() ? ApplicationMainForm() : FActive.data())
    CentreOnWindow(FForm, over);
  FForm->show();
  FForm->raise();
  FForm->activateWindow();
  GVisibleForm = FForm;
  // Lets the new window appear before the operation goes on.
  ProcessMessages();
}

void TStatusWindow::SetWindowText(const QString& Text)
{
  if (FForm)
    FForm->SetText(Text);
}

void TStatusWindow::SetBarRange(int Maximum)
{
  if (FForm)
    FForm->SetBarRange(Maximum);
}

void TStatusWindow::SetBar(int Position)
{
  if (FForm)
    FForm->SetBar(Position);
}

void TStatusWindow::CloseWindow()
{
  // Deleted rather than closed, since closeEvent refuses to close.
  delete FForm;
  if (FActive)
    FActive->activateWindow();
}

void TStatusWindow::ProcessMessages()
{
  // A waiting click on Cancel is handled in here, so OnCancel can run during this call.
  QCoreApplication::processEvents();
}

bool IsStatusVisible()
{
  return GVisibleForm && GVisibleForm->isVisible();
}
