/*
 * Finds the tab control a page stands in and lets a plain QTabWidget answer through IPageTabs.
 * PageTabsOf takes the parent itself when it implements the interface; otherwise it looks for a
 * QTabWidget around the parent and hands out an adapter that forwards each call to it.
 */
#include "foundation/ui/PageTabs.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>

namespace
{
// A QTabWidget seen through the interface; lives as a child of the tab widget.
class TTabWidgetPages : public QObject, public IPageTabs
{
public:
  // The tab widget is the QObject parent, so it deletes the adapter with itself.
  explicit TTabWidgetPages(QTabWidget* tabs) : QObject(tabs), FTabs(tabs) { setObjectName(Name); }
  static constexpr const char* Name = "ZelkPageTabs";
  QWidget* TabsWidget() override { return FTabs; }
  int PageCountOf() const override { return FTabs->count(); }
  QWidget* PageAt(int index) const override { return FTabs->widget(index); }
  int PageIndexOf(const QWidget* page) const override { return FTabs->indexOf(page); }
  QWidget* CurrentPage() const override { return FTabs->currentWidget(); }
  void SetCurrentPage(QWidget* page) override { FTabs->setCurrentWidget(page); }
  void SetPageCaption(QWidget* page, const QString& caption) override
  {
    FTabs->setTabText(FTabs->indexOf(page), caption);
  }
  bool PageTabVisible(const QWidget* page) const override { return FTabs->isTabVisible(FTabs->indexOf(page)); }
  void SetPageTabVisible(QWidget* page, bool visible) override
  {
    FTabs->setTabVisible(FTabs->indexOf(page), visible);
  }
  void SetTabsShown(bool shown) override { FTabs->tabBar()->setVisible(shown); }

private:
  QTabWidget* FTabs;
};
}  // namespace

IPageTabs* PageTabsOf(QWidget* page)
{
  QWidget* parent = page ? page->parentWidget() : nullptr;
  if (!parent)
    return nullptr;
  if (auto* tabs = dynamic_cast<IPageTabs*>(parent))
    return tabs->PageIndexOf(page) >= 0 ? tabs : nullptr;
  // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
  // grandparent.
  auto* stack = qobject_cast<QStackedWidget*>(parent);
  auto* tabWidget = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
  if (!tabWidget || tabWidget->indexOf(page) < 0)
    return nullptr;
  // An adapter made earlier is found by its name. Direct children only: a tab widget nested in a
  // page has its own.
  auto* adapter = dynamic_cast<TTabWidgetPages*>(
    tabWidget->findChild<QObject*>(QLatin1String(TTabWidgetPages::Name), Qt::FindDirectChildrenOnly));
  return adapter ? adapter : new TTabWidgetPages(tabWidget);
}
