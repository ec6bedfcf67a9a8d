/*
 * Keeps an ordered list of pages and derives the tabs from it: a change to a page leads to
 * Rebuild, which fills the tab list again from the pages whose tab is visible. Page numbers count
 * all pages and tab numbers only those with a visible tab, so the two must be converted through
 * TabIndex and PageForTab. Selecting a tab goes through Changing, which swaps the pages by
 * ChangeActivePage once the change is allowed. FInitActivePage mutes these notifications while a
 * first page is set up.
 */
#include "controls/tabs/PageControl.h"

#include "controls/tabs/TabControlError.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

// --- Sheet ---

TZELKTabSheet::TZELKTabSheet(TZELKPageControl* pageControl) : QWidget(pageControl)
{
  // Qt shows children together with their parent unless they were hidden explicitly, so a page
  // stays hidden until it is made active.
  QWidget::setVisible(false);
  SetPageControl(pageControl);
}

TZELKTabSheet::~TZELKTabSheet()
{
  if (FPageControl)
    FPageControl->RemovePage(this);
}

void TZELKTabSheet::Changed()
{
  if (FPageControl)
    FPageControl->Rebuild();
}

void TZELKTabSheet::SetCaption(const QString& value)
{
  if (value == FCaption)
    return;
  FCaption = value;
  Changed();
}

void TZELKTabSheet::SetColor(TColor value)
{
  if (value == FColor)
    return;
  // A page colour that differs from the control's turns coloured tabs on. The engine's setter is
  // enough here, as the override adds only the recolouring done when they are turned off.
  if (FPageControl && !FPageControl->UseColoredTabs() && value != FPageControl->Color())
    FPageControl->TZELKCustomTabControl::SetUseColoredTabs(true);
  FColor = value;
  update();
  Changed();
}

void TZELKTabSheet::SetImageIndex(int value)
{
  if (value == FImageIndex)
    return;
  FImageIndex = value;
  Changed();
}

void TZELKTabSheet::SetDisabledIndex(int value)
{
  if (value == FDisabledIndex)
    return;
  FDisabledIndex = value;
  Changed();
}

void TZELKTabSheet::SetHint(const QString& value)
{
  if (value == FHint)
    return;
  FHint = value;
  Changed();
}

void TZELKTabSheet::SetTabEnabled(bool value)
{
  if (value == FTabEnabled)
    return;
  FTabEnabled = value;
  Changed();
}

void TZELKTabSheet::SetTabVisible(bool value)
{
  if (value == FTabVisible)
    return;
  FTabVisible = value;
  Changed();
}

void TZELKTabSheet::SetPageControl(TZELKPageControl* value)
{
  if (value == FPageControl)
    return;
  // The page leaves its old control before it joins the new one, so it is never in two lists. With
  // null it only leaves and keeps its Qt parent.
  if (FPageControl)
    FPageControl->RemovePage(this);
  if (value)
  {
    setParent(value);
    QWidget::setVisible(false);
    value->InsertPage(this);
  }
}

int TZELKTabSheet::PageIndex() const
{
  return FPageControl ? static_cast<int>(FPageControl->FPages.indexOf(this)) : -1;
}

void TZELKTabSheet::SetPageIndex(int value)
{
  if (!FPageControl)
    return;
  // With 3 pages the valid range is 0 to 2; anything else throws before the list is touched.
  const int last = FPageControl->PageCount() - 1;
  if (value > last || value < 0)
    throw EZELKTabControlError(
      QStringLiteral("%1 is an invalid PageIndex value. PageIndex must be between 0 and %2").arg(value).arg(last));
  FPageControl->MovePage(this, value);
}

// Counts the visible tabs in front of this page. With pages A, B and C and B hidden, C has page
// number 2 but tab number 1, and B has -1.
int TZELKTabSheet::TabIndex() const
{
  if (!FTabVisible || !FPageControl)
    return -1;
  int result = 0;
  for (TZELKTabSheet* page : FPageControl->FPages)
  {
    if (page == this)
      return result;
    result += page->FTabVisible;
  }
  return -1;
}

void TZELKTabSheet::SetVisible(bool)
{
  // Only the page control decides which page shows, through SetShowing.
  throw EZELKTabControlError(QStringLiteral("You cannot change the Visible property of a page"));
}

void TZELKTabSheet::AssignTo(TZELKTabData& tab) const
{
  tab.Caption = FCaption;
  tab.Color = FColor;
  tab.Enabled = FTabEnabled;
  tab.Visible = FTabVisible;
  tab.Hint = FHint;
  tab.ImageIndex = FImageIndex;
  tab.DisabledIndex = FDisabledIndex;
}

void TZELKTabSheet::SetShowing(bool showing)
{
  // Visibility is asked relative to the parent, so a page counts as shown even while the control
  // itself is still hidden, and OnShow does not fire twice.
  if (showing == isVisibleTo(parentWidget()))
    return;
  QWidget::setVisible(showing);
  const auto& handler = showing ? OnShow : OnHide;
  if (!handler)
    return;
  try
  {
    handler();
  }
  catch (const std::exception& error)
  {
    // A failing handler is only logged, so that ChangeActivePage can finish the swap and not stop
    // with both pages showing.
    qWarning("%s", error.what());
  }
}

void TZELKTabSheet::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  bool handled = false;
  // The handler may paint the background itself and set handled, which leaves out the plain fill.
  if (OnPaintBackground && FPageControl)
    OnPaintBackground(*FPageControl, painter, rect(), handled);
  if (!handled)
    painter.fillRect(rect(), ColorToQColor(FColor));
}

// --- Page control ---

TZELKPageControl::TZELKPageControl(QWidget* parent) : TZELKCustomTabWidget(parent)
{
  resize(width(), 150);
}

TZELKPageControl::~TZELKPageControl()
{
  // Qt deletes the child pages after this destructor. Without the back pointer they do not call
  // RemovePage on a control that is already gone.
  for (TZELKTabSheet* page : std::exchange(FPages, {}))
    page->FPageControl = nullptr;
  FActivePage = nullptr;
}

void TZELKPageControl::InsertPage(TZELKTabSheet* page)
{
  FPages << page;
  page->FPageControl = this;
  page->setGeometry(PageRect());
  // The first page shows until the host chooses another.
  if (!FActivePage && !Loading())
  {
    // Notifications stay off while the first page goes in, and Rebuild then selects its tab.
    // During loading the choice is left to Loaded.
    FInitActivePage = true;
    ChangeActivePage(page);
    Rebuild();
    FInitActivePage = false;
  }
  else
    Rebuild();
  // The size hints depend on the pages, so layouts must ask again.
  updateGeometry();
}

// Gives the space needed around a page: a strip of 20 adds 24 to the height, or to the width for
// side tabs, and 4 to the other side.
QSize TZELKPageControl::Chrome() const
{
  // The strip's size is worked out on demand, which changes the object, so a const method has to
  // cast to bring it up to date.
  auto& self = const_cast<TZELKPageControl&>(*this);
  self.CheckCalcNeeded();
  const int strip = GetIndexHeight();
  return IsSide() ? QSize(strip + 4, 4) : QSize(4, strip + 4);
}

QSize TZELKPageControl::sizeHint() const
{
  // All pages count, hidden ones too, so the preferred size stays the same when another page is
  // selected.
  QSize pages(0, 0);
  for (TZELKTabSheet* page : FPages)
    pages = pages.expandedTo(page->sizeHint());
  return pages + Chrome();
}

QSize TZELKPageControl::minimumSizeHint() const
{
  QSize pages(0, 0);
  for (TZELKTabSheet* page : FPages)
    pages = pages.expandedTo(page->minimumSizeHint());
  return pages + Chrome();
}

void TZELKPageControl::RemovePage(TZELKTabSheet* page)
{
  // Both pointers are cleared before Rebuild, which would otherwise work with a page that is on
  // its way out. No other page is made active here.
  if (FActivePage == page)
    FActivePage = nullptr;
  if (FActivePageDefault == page)
    FActivePageDefault = nullptr;
  FPages.removeOne(page);
  Rebuild();
  page->FPageControl = nullptr;
}

void TZELKPageControl::MovePage(TZELKTabSheet* page, int newIndex)
{
  const int old = static_cast<int>(FPages.indexOf(page));
  if (old < 0 || old == newIndex)
    return;
  // Moving 0 to 2 turns A, B, C into B, C, A. The event follows Rebuild, so its handler sees the
  // new order, and the numbers it gets are page numbers.
  FPages.move(old, newIndex);
  Rebuild();
  TabOrderChange(old, newIndex);
}

QRect TZELKPageControl::PageRect() const
{
  // The display rectangle's right and bottom are exclusive edges.
  return QRect(FDisplay.topLeft(), QSize(FDisplay.right() - FDisplay.left(), FDisplay.bottom() - FDisplay.top()));
}

void TZELKPageControl::AlignControls(const QRect& display)
{
  // The rectangle is kept so that pages inserted or activated later get the same place.
  FDisplay = display;
  for (TZELKTabSheet* page : FPages)
    page->setGeometry(PageRect());
}

void TZELKPageControl::Rebuild()
{
  TZELKTabDataList& tabs = TabDataList();
  tabs.Clear();
  for (TZELKTabSheet* page : FPages)
    if (page->TabVisible())
      page->AssignTo(tabs.Add());
  if (FActivePage)
  {
    // The selection follows the active page, not the number: when a tab in front of it is hidden,
    // its tab goes from 2 to 1 while the page stays. If its own tab is hidden, no tab is selected.
    const int t = FActivePage->TabIndex();
    if (t < 0)
      TZELKCustomTabControl::SetTabIndex(-1);
    else if (t != TabIndex())
    {
      SetChangingDone(true);
      TZELKCustomTabControl::SetTabIndex(t);
      SetChangingDone(false);
    }
  }
  TZELKCustomTabWidget::Rebuild();
  if (!FInitActivePage)
    TZELKCustomTabControl::PageChange();
}

void TZELKPageControl::Changing(int newIndex, bool& allowChange)
{
  if (FInitActivePage)
    return;
  TZELKCustomTabWidget::Changing(newIndex, allowChange);
  // The pages are swapped only after the base class has allowed the change, so a refusal leaves
  // the old page showing. No tab means no page.
  if (allowChange)
    ChangeActivePage(PageForTab(newIndex));
}

void TZELKPageControl::Change()
{
  if (!FInitActivePage)
    TZELKCustomTabWidget::Change();
}

void TZELKPageControl::PageChange()
{
  if (!FInitActivePage)
    TZELKCustomTabWidget::PageChange();
}

// Shows the new page before it hides the old one, so the card is not empty in between. FActivePage
// changes last, so OnShow and OnHide handlers still find the old page there.
void TZELKPageControl::ChangeActivePage(TZELKTabSheet* page)
{
  if (page == FActivePage)
    return;
  QWidget* focus = QApplication::focusWidget();
  const bool focusOnOld = FActivePage && focus && FActivePage->isAncestorOf(focus);
  if (page)
  {
    page->setGeometry(PageRect());
    page->raise();
    page->SetShowing(true);
  }
  // The focus must leave the old page before it is hidden, or Qt would pick the next widget
  // itself.
  if (focusOnOld)
  {
    if (page && page->focusPolicy() != Qt::NoFocus)
      page->setFocus();
    else
      setFocus();
  }
  if (FActivePage)
    FActivePage->SetShowing(false);
  FActivePage = page;
  // Goes on from the page to the next widget in the tab chain, and only when the focus was in the
  // old page, so that a change by code does not steal it.
  if (page && focusOnOld)
    page->focusNextChild();
}

void TZELKPageControl::SetActivePage(TZELKTabSheet* page)
{
  // A page of another control is ignored; null is allowed and means no page.
  if (page && page->PageControl() != this)
    return;
  if (Loading())
  {
    // While loading, the page is only remembered; Loaded shows it.
    FActivePage = page;
    return;
  }
  const int t = page ? page->TabIndex() : -1;
  // A page without a visible tab cannot be reached by selecting one, so it is swapped in directly
  // and the change is reported here.
  if (t < 0)
  {
    ChangeActivePage(page);
    PageChange();
  }
  SetTabIndex(t);
}

int TZELKPageControl::ActivePageIndex() const
{
  return FActivePage ? FActivePage->PageIndex() : -1;
}

void TZELKPageControl::SetActivePageIndex(int index)
{
  // A number outside the range clears the selection, unlike SetPageIndex, which throws.
  if (index < 0 || index >= PageCount())
    SetTabIndex(-1);
  else
    SetActivePage(FPages[index]);
}

// Settles the first page after loading, with notifications off: the default page wins over the
// remembered one, and the first page is used when there is neither.
void TZELKPageControl::Loaded()
{
  FInitActivePage = true;
  CheckCalcNeeded();
  TZELKCustomTabControl::SetTabIndex(-1);
  TZELKTabSheet* chosen = FActivePage;
  if (FActivePageDefault && FActivePageDefault != FActivePage)
  {
    // The remembered page has to be hidden here, since FActivePage is cleared below and
    // ChangeActivePage would no longer know of it.
    if (FActivePage)
      FActivePage->SetShowing(false);
    chosen = FActivePageDefault;
  }
  // Cleared so that ChangeActivePage does not return early when the chosen page is the remembered
  // one.
  FActivePage = nullptr;
  Rebuild();
  if (!chosen && !FPages.isEmpty())
    chosen = FPages.first();
  if (chosen)
  {
    const int t = chosen->TabIndex();
    ChangeActivePage(chosen);
    if (t >= 0)
      TZELKCustomTabControl::SetTabIndex(t);
  }
  FInitActivePage = false;
}

// Searches in a circle and tries the given page last, so it can return that same page when no
// other fits, or null when none does.
TZELKTabSheet* TZELKPageControl::FindNextPage(TZELKTabSheet* curPage, bool goForward, bool checkTabVisible) const
{
  const int count = PageCount();
  if (count == 0)
    return nullptr;
  int start = static_cast<int>(FPages.indexOf(curPage));
  // An unknown page starts at the far end, so the first one tried is page 0 going forward and the
  // last page going back.
  if (start < 0)
    start = goForward ? count - 1 : 0;
  int i = start;
  do
  {
    i = goForward ? (i + 1) % count : (i - 1 + count) % count;
    if (!checkTabVisible || FPages[i]->TabVisible())
      return FPages[i];
  } while (i != start);
  return nullptr;
}

void TZELKPageControl::SelectNextPage(bool goForward)
{
  TZELKTabSheet* page = FindNextPage(FActivePage, goForward, true);
  if (page && page != FActivePage)
    SetActivePage(page);
}

TZELKTabSheet* TZELKPageControl::PageForTab(int tabIndex) const
{
  if (tabIndex < 0)
    return nullptr;
  for (TZELKTabSheet* page : FPages)
    if (page->TabIndex() == tabIndex)
      return page;
  return nullptr;
}

void TZELKPageControl::MakeControlVisible(QWidget* control)
{
  // A control that lies in none of the pages leads to the first page, and value(0) gives null when
  // there are no pages.
  TZELKTabSheet* target = FPages.value(0);
  for (TZELKTabSheet* page : FPages)
    if (page == control || page->isAncestorOf(control))
    {
      target = page;
      break;
    }
  if (target && target != FActivePage)
    SetActivePage(target);
}

void TZELKPageControl::HideAllTabs()
{
  for (TZELKTabSheet* page : FPages)
    page->SetTabVisible(false);
}

void TZELKPageControl::ShowAllTabs()
{
  for (TZELKTabSheet* page : FPages)
    page->SetTabVisible(true);
}

void TZELKPageControl::SetUseColoredTabs(bool value)
{
  TZELKCustomTabControl::SetUseColoredTabs(value);
  if (!value)
    for (TZELKTabSheet* page : FPages)
      page->SetColor(Color());
}

// The drop gives a tab number, but pages move by page number. With A, hidden B, C and D, dropping
// A on tab 1 means C, which is page 2, and the order becomes B, C, A, D.
void TZELKPageControl::ActiveTabMoved(int newIndex)
{
  if (FActivePage)
    if (TZELKTabSheet* target = PageForTab(newIndex))
      FActivePage->SetPageIndex(target->PageIndex());
}

void TZELKPageControl::PaintCardBackground(QPainter& canvas, int row, const QRect& rect, bool& handled)
{
  TZELKCustomTabWidget::PaintCardBackground(canvas, row, rect, handled);
  // Only the card of row 0 takes the active page's colour, and only if the base class has not
  // painted it already.
  if (handled || row != 0 || TabIndex() < 0 || !FActivePage)
    return;
  canvas.fillRect(rect, ColorToQColor(FActivePage->Color()));
  handled = true;
}

void TZELKPageControl::keyPressEvent(QKeyEvent* event)
{
  // Reached only while the focus is on the control or inside one of its pages.
  if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) && (event->modifiers() & Qt::ControlModifier))
  {
    // Shift with Tab usually arrives as Backtab, so either sign of it means going back.
    SelectNextPage(!(event->modifiers() & Qt::ShiftModifier) && event->key() == Qt::Key_Tab);
    event->accept();
    return;
  }
  TZELKCustomTabWidget::keyPressEvent(event);
}

void TZELKPageControl::focusInEvent(QFocusEvent* event)
{
  TZELKCustomTabWidget::focusInEvent(event);
  // With no tab to show the focus, it goes into the page.
  if (FActivePage && !FActivePage->TabVisible())
    FActivePage->focusNextChild();
}

// Compares addresses only, so any widget may be passed. The methods below do nothing for one that
// is not a page here.
int TZELKPageControl::PageIndexOf(const QWidget* page) const
{
  for (int i = 0; i < PageCount(); ++i)
    if (FPages[i] == page)
      return i;
  return -1;
}

void TZELKPageControl::SetCurrentPage(QWidget* page)
{
  const int index = PageIndexOf(page);
  if (index >= 0)
    SetActivePage(FPages[index]);
}

void TZELKPageControl::SetPageCaption(QWidget* page, const QString& caption)
{
  if (const int index = PageIndexOf(page); index >= 0)
    FPages[index]->SetCaption(caption);
}

bool TZELKPageControl::PageTabVisible(const QWidget* page) const
{
  const int index = PageIndexOf(page);
  return index >= 0 && FPages[index]->TabVisible();
}

void TZELKPageControl::SetPageTabVisible(QWidget* page, bool visible)
{
  if (const int index = PageIndexOf(page); index >= 0)
    FPages[index]->SetTabVisible(visible);
}

void TZELKPageControl::SetTabsShown(bool shown)
{
  // The request is stored as given, while the height follows TabsShown(), so the layout must be
  // told each time.
  FTabsShown = shown;
  SetTabHeight(TabsShown() ? 0 : -1);
  updateGeometry();
}

void TZELKPageControl::SetNoTabs(bool value)
{
  FNoTabs = value;
  // Passing the stored request again applies the tab height anew without losing what SetTabsShown
  // was last told.
  SetTabsShown(FTabsShown);
}
