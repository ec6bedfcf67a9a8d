/*
 * Builds a palette of checkable buttons from the toolbar's item list and reports each change
 * through one callback while the palette is still open. SelectToolBarItems creates and places the
 * dialog, then waits in exec until it closes; GPalette tells whether one is open. An event filter
 * on the whole application, in place from constructor to destructor, closes the palette on a press
 * outside it.
 */
#include "controls/SelTBItemsDialog.h"

#include "controls/FormatToolbar.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/LangControls.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
constexpr int CaptionText = /*lang*/ 540;
constexpr int ExplainText = /*lang*/ 541;
constexpr int RowsLabelText = /*lang*/ 553;
constexpr int RowsText = /*lang*/ 3612;
constexpr int StyleBoxText = /*lang*/ 696;
// Negative as a tag, positive in text: the callback gets -696, while the hidden list and the
// object name use 696.
constexpr int StyleBoxTag = -696;
// The toggles of one palette make one group.
constexpr int ToggleGroup = -2;

// Becomes null by itself when the dialog is deleted, so no code has to reset it on close.
QPointer<TSelTBItemsDialog> GPalette;

// Sizes are given for 96 dpi: 16 pixels become 24 at 144 dpi.
int Scaled(const QWidget* widget, int pixels)
{
  return qRound(pixels * widget->logicalDpiX() / 96.0);
}
}  // namespace

// The multiline pointer is kept and written to later, so its target must outlive the dialog; null
// makes the row choice without effect. The hidden list is read only here.
TSelTBItemsDialog::TSelTBItemsDialog(QWidget* parent, const TFormatToolbar& source, const QStringList* hidden,
                                     bool* multiline, TSelectClick onSelectClick)
  : QDialog(parent, Qt::Tool), FOnSelectClick(std::move(onSelectClick)), FMultiline(multiline)
{
  setObjectName("SelTBItemsDialog");
  SetLangTag(this, CaptionText);
  auto* layout = new QVBoxLayout(this);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setWordWrap(true);
  SetLangTag(Label1, ExplainText);
  layout->addWidget(Label1);

  // Every toggle shows at once: the palette wraps its toggles into rows.
  ItemsTB = new QWidget(this);
  ItemsTB->setObjectName("ItemsTB");
  QWidget* grid = ItemsTB;
  const QSize iconSize(Scaled(this, 16), Scaled(this, 16));
  auto* rows = new QVBoxLayout(grid);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  QHBoxLayout* row = nullptr;
  int inRow = 0;
  constexpr int PerRow = 14;
  for (const TFormatToolbar::TItem& item : source.Items())
  {
    if (item.Marker == tmOverflow || item.Marker == tmLastOverflow || item.Separator)
      continue;
    // Null for a widget that is no tool button. The style box passes the next test even so, which
    // is why button is read only in the branch for other tags.
    auto* button = qobject_cast<QToolButton*>(item.Widget);
    // The font and size boxes always stay: they have no toggle.
    if ((!button || !button->defaultAction()) && item.Tag != StyleBoxTag)
      continue;
    auto* toggle = new QToolButton(grid);
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    toggle->setProperty("tag", item.Tag);
    toggle->setProperty("group", ToggleGroup);
    toggle->setObjectName(QStringLiteral("Toggle%1").arg(-item.Tag));
    // Without a list the toolbar's present state counts. isHidden is true only for an item hidden
    // itself, not for one that is merely unseen because its parent is.
    toggle->setChecked(hidden ? !hidden->contains(QString::number(-item.Tag)) : !item.Widget->isHidden());
    if (item.Tag == StyleBoxTag)
    {
      toggle->setText(GetLangStr(StyleBoxText));
      toggle->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    else
    {
      toggle->setIcon(button->defaultAction()->icon());
      toggle->setIconSize(iconSize);
      toggle->setToolTip(button->defaultAction()->text().remove(u'&'));
    }
    // Connected after setChecked, so setting the initial state calls nothing back.
    connect(toggle, &QToolButton::toggled, this, [this, toggle](bool on) {
      if (FOnSelectClick)
        FOnSelectClick(toggle->property("tag").toInt(), on);
    });
    // A row is opened only when a toggle is there to fill it, so none stays empty: 30 toggles give
    // rows of 14, 14 and 2.
    if (!row || inRow == PerRow)
    {
      row = new QHBoxLayout;
      row->setSpacing(0);
      rows->addLayout(row);
      inRow = 0;
    }
    row->addWidget(toggle);
    ++inRow;
  }
  if (row)
    row->addStretch();
  layout->addWidget(ItemsTB);

  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  auto* panel = new QHBoxLayout(Panel1);
  panel->setContentsMargins(0, 0, 0, 0);
  Label2 = new QLabel(Panel1);
  Label2->setObjectName("Label2");
  SetLangTag(Label2, RowsLabelText);
  NumRowsCB = new QComboBox(Panel1);
  NumRowsCB->setObjectName("NumRowsCB");
  // The language text's parts are its lines.
  QStringList choices = GetLangStr(RowsText).split(u'\r');
  // One row, or as many rows as the items need.
  if (choices.size() >= 4)
  {
    // The higher index goes first, since removing 1 would shift the other: A, B, C, D leaves A and
    // D, and index 1 then means wrapped rows.
    choices.removeAt(2);
    choices.removeAt(1);
  }
  NumRowsCB->addItems(choices);
  NumRowsCB->setCurrentIndex(FMultiline && *FMultiline ? 1 : 0);
  panel->addWidget(Label2);
  panel->addSpacing(Scaled(this, 12));
  panel->addWidget(NumRowsCB);
  panel->addStretch();
  layout->addWidget(Panel1);
  // activated comes only from the user, so the preset index above reports nothing. It also comes
  // when the current entry is picked again, which NumRowsCBClick filters out.
  connect(NumRowsCB, &QComboBox::activated, this, [this](int index) { NumRowsCBClick(index); });
  qApp->installEventFilter(this);
}

TSelTBItemsDialog::~TSelTBItemsDialog()
{
  qApp->removeEventFilter(this);
}

void TSelTBItemsDialog::NumRowsCBClick(int index)
{
  if (!FMultiline || (index == 1) == *FMultiline)
    return;
  *FMultiline = index == 1;
  if (FOnSelectClick)
    FOnSelectClick(0, false);
}

bool TSelTBItemsDialog::eventFilter(QObject* watched, QEvent* event)
{
  // A press of any button outside the palette closes it, unless the row list is open.
  if (event->type() == QEvent::MouseButtonPress && isVisible() && !NumRowsCB->view()->isVisible())
  {
    // Compared in screen coordinates, because the watched object can belong to another window. The
    // frame counts as inside, so the title bar can be used without closing the palette.
    const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    if (!frameGeometry().contains(at))
    {
      reject();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void SelectToolBarItems(int x, int y, const TFormatToolbar& source, const QStringList* hidden, bool* multiline,
                        TSelTBItemsDialog::TSelectClick onClick, QWidget* parent)
{
  if (GPalette)
    return;
  // Not touched after exec returns: WA_DeleteOnClose has deleted it by then.
  auto* palette = new TSelTBItemsDialog(parent, source, hidden, multiline, std::move(onClick));
  GPalette = palette;
  palette->setAttribute(Qt::WA_DeleteOnClose);
  palette->adjustSize();
  QRect bounds(QPoint(x, y), palette->size());
  // Within the desktop.
  if (const QScreen* screen = QGuiApplication::screenAt(QPoint(x, y)))
  {
    const QRect desktop = screen->availableGeometry();
    // Right and bottom come first, so that left and top win when the palette is larger than the
    // desktop. With a desktop of 0 to 1919, a palette 300 wide at x 1800 ends at 2099 and moves to
    // 1620.
    bounds.moveRight(std::min(bounds.right(), desktop.right()));
    bounds.moveBottom(std::min(bounds.bottom(), desktop.bottom()));
    bounds.moveLeft(std::max(bounds.left(), desktop.left()));
    bounds.moveTop(std::max(bounds.top(), desktop.top()));
  }
  palette->move(bounds.topLeft());
  palette->exec();
}

TSelTBItemsDialog* OpenToolBarItemsPalette()
{
  return GPalette;
}
