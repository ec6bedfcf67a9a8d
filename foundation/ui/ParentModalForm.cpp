#include "foundation/ui/ParentModalForm.h"

#include "foundation/core/Prompt.h"
#include "foundation/ui/AppWindowForm.h"
#include "foundation/ui/ItemHint.h"
#include "foundation/ui/MainForm.h"
#include "foundation/ui/ModalLoop.h"
#include "foundation/ui/ModalOwners.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/WindowFunctions.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QToolTip>

#include <algorithm>

namespace
{
// The owner chain reaches an item window: a dialog of its own then blocks only that chain.
bool InItemWindow(QWidget* owner)
{
  for (QWidget* w = owner; w; w = w->parentWidget())
    if (w->isWindow() && qobject_cast<TAppWindowForm*>(w))
      return true;
  return false;
}
}

TParentModalForm::TParentModalForm(QWidget* owner) : QDialog(owner) {}

int TParentModalForm::TitleWidth() const
{
  // The frame shows the program's display name after the title when the program set one, as Qt
  // names the window to the window manager; frame titles are commonly bold and a little larger
  // than the dialog's text.
  QString shown = windowTitle();
  const QString program = QGuiApplication::applicationDisplayName();
  if (program != QCoreApplication::applicationName() && shown != program)
    shown += QStringLiteral(" \u2014 ") + program;
  QFont title = font();
  title.setBold(true);
  if (title.pointSizeF() > 0)
    title.setPointSizeF(title.pointSizeF() * 1.1);
  return QFontMetrics(title).horizontalAdvance(shown) + SPix(this, 130);
}

void TParentModalForm::WidenForTitle()
{
  int needed = TitleWidth();
  if (const QScreen* shown = screen())
    needed = std::min(needed, shown->availableGeometry().width() * 9 / 10);
  if (!windowTitle().isEmpty() && width() < needed)
  {
    // A layout of fixed size sets the dialog's width from its contents at every change: the
    // title's width becomes one of them. Otherwise the dialog's own limits do.
    auto* box = qobject_cast<QBoxLayout*>(layout());
    if (box && box->sizeConstraint() == QLayout::SetFixedSize &&
        (box->direction() == QBoxLayout::TopToBottom || box->direction() == QBoxLayout::BottomToTop))
    {
      const QMargins margins = box->contentsMargins();
      box->addStrut(needed - margins.left() - margins.right());
      box->activate();
    }
    else
    {
      setMaximumWidth(std::max(maximumWidth(), needed));
      setMinimumWidth(needed);
      resize(needed, height());
    }
  }
}

void TParentModalForm::showEvent(QShowEvent* event)
{
  // A hint belongs to the window under the mouse, which the dialog now blocks: as a tool
  // window it would float above the dialog until its time ran out.
  CancelHint();
  QToolTip::hideText();
  WidenForTitle();
  KeepOnScreen();
  QDialog::showEvent(event);
}

void TParentModalForm::KeepOnScreen()
{
  // Centred on a large owner, or sized for a smaller scale, the dialog may reach beyond the
  // screen: it comes back onto it, frame and title bar included.
  if (const QScreen* shown = screen())
  {
    const QRect fitted = FitOnScreen(geometry(), shown->availableGeometry(), WindowFrameMargins(this));
    if (fitted != geometry())
      setGeometry(fitted);
  }
}

void TParentModalForm::reject()
{
  done(IDCANCEL);
}

int TParentModalForm::ShowParentModal(bool DoNotCentre)
{
  QWidget* owner = parentWidget();
  QPointer<QWidget> ownerForm = owner ? owner->window() : nullptr;
  const TModalOwnerEntry listed(ownerForm);

  QWidget* mainForm = ApplicationMainForm();
  const bool ownerOnly = InItemWindow(owner) || (ownerForm && ownerForm == mainForm);
  QWidget* centreOn = ownerOnly ? ownerForm.data() : mainForm;
  ensurePolished();
  if (!testAttribute(Qt::WA_Resized))
    adjustSize();
  // A size the dialog's code gave may be less than its contents need: the layout, activated
  // when it shows, would widen it after it was centred.
  if (layout())
    layout()->activate();
  WidenForTitle();
  if (!DoNotCentre && centreOn)
  {
    CentreOnWindow(this, centreOn);
    // Moved before it is mapped: the window manager may not take a move while it maps it.
    KeepOnScreen();
  }
  else if (DoNotCentre)
    setAttribute(Qt::WA_Moved);  // keeps the dialog where it is instead of over its owner

  QPointer<TParentModalForm> self = this;
  // Restores the owner on every way out: answered, closed, thrown out of, destroyed.
  struct TRestore
  {
    QPointer<TParentModalForm>& Self;
    QPointer<QWidget>& Owner;
    ~TRestore()
    {
      if (Self)
        Self->hide();
      if (Owner)
      {
        Owner->raise();
        Owner->activateWindow();
      }
    }
  } restore{self, ownerForm};

  setWindowModality(ownerOnly ? Qt::WindowModal : Qt::ApplicationModal);
  setResult(0);
  show();
  RunModalLoop(this);
  if (!self)
    return IDCANCEL;
  return result();
}
