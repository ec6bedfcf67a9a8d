#pragma once

#include <QString>

class QWidget;

// What windows and frames ask of the tab control their page stands in, whichever kind it is
// (the program's page control or a plain QTabWidget), by page.
class IPageTabs
{
public:
  virtual ~IPageTabs() = default;
  // The tab control itself (drops are registered on it).
  virtual QWidget* TabsWidget() = 0;
  virtual int PageCountOf() const = 0;
  virtual QWidget* PageAt(int index) const = 0;
  // -1 when the widget is none of its pages.
  virtual int PageIndexOf(const QWidget* page) const = 0;
  virtual QWidget* CurrentPage() const = 0;
  virtual void SetCurrentPage(QWidget* page) = 0;
  virtual void SetPageCaption(QWidget* page, const QString& caption) = 0;
  virtual bool PageTabVisible(const QWidget* page) const = 0;
  virtual void SetPageTabVisible(QWidget* page, bool visible) = 0;
  // Shows or hides the strip of tabs itself (a single tab is no choice).
  virtual void SetTabsShown(bool shown) = 0;
};

// The tab control whose page the widget is, or null (also for no widget).
IPageTabs* PageTabsOf(QWidget* page);
