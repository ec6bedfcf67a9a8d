#pragma once

#include "controls/tabs/CustomTabWidget.h"
#include "foundation/ui/PageTabs.h"

class TZELKPageControl;

// A page of the page control: its tab's caption, colour, images and state.
class TZELKTabSheet : public QWidget
{
public:
  explicit TZELKTabSheet(TZELKPageControl* pageControl = nullptr);
  ~TZELKTabSheet() override;

  QString Caption() const { return FCaption; }
  void SetCaption(const QString& value);
  TColor Color() const { return FColor; }
  // A colour other than the control's turns its coloured tabs on.
  void SetColor(TColor value);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int value);
  int DisabledIndex() const { return FDisabledIndex; }
  void SetDisabledIndex(int value);
  QString Hint() const { return FHint; }
  void SetHint(const QString& value);
  bool TabEnabled() const { return FTabEnabled; }
  void SetTabEnabled(bool value);
  bool TabVisible() const { return FTabVisible; }
  void SetTabVisible(bool value);
  TZELKPageControl* PageControl() const { return FPageControl; }
  void SetPageControl(TZELKPageControl* value);
  int PageIndex() const;
  // Throws EZELKTabControlError for an index past the last page.
  void SetPageIndex(int value);
  // -1 while the tab is hidden, else the number of pages before it with a visible tab.
  int TabIndex() const;
  // Pages are shown and hidden by their control only: always throws EZELKTabControlError.
  [[noreturn]] void SetVisible(bool value);
  void AssignTo(TZELKTabData& tab) const;

  TZELKPaintBackgroundEvent OnPaintBackground;
  std::function<void()> OnShow;
  std::function<void()> OnHide;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  friend class TZELKPageControl;
  void Changed();
  // Shown and hidden by the page control only.
  void SetShowing(bool showing);

  QString FCaption;
  TColor FColor = clBtnFace;
  int FImageIndex = -1;
  int FDisabledIndex = -1;
  QString FHint;
  bool FTabEnabled = true;
  bool FTabVisible = true;
  TZELKPageControl* FPageControl = nullptr;
};

// A tab strip whose tabs stand for pages: selecting a tab shows its page in the display
// rectangle. Ctrl+Tab and Ctrl+Shift+Tab cycle the pages while the focus is inside.
class TZELKPageControl : public TZELKCustomTabWidget, public IPageTabs
{
public:
  explicit TZELKPageControl(QWidget* parent = nullptr);
  ~TZELKPageControl() override;

  int PageCount() const { return static_cast<int>(FPages.size()); }
  TZELKTabSheet* Pages(int index) const { return FPages.at(index); }
  TZELKTabSheet* ActivePage() const { return FActivePage; }
  void SetActivePage(TZELKTabSheet* page);
  int ActivePageIndex() const;
  void SetActivePageIndex(int index);
  TZELKTabSheet* ActivePageDefault() const { return FActivePageDefault; }
  void SetActivePageDefault(TZELKTabSheet* page) { FActivePageDefault = page; }
  // The host has built its pages: the default page (or the chosen one) becomes active.
  void Loaded();

  TZELKTabSheet* FindNextPage(TZELKTabSheet* curPage, bool goForward, bool checkTabVisible) const;
  void SelectNextPage(bool goForward);
  TZELKTabSheet* PageForTab(int tabIndex) const;
  // The page that is or holds the control becomes active (page 0 when none does).
  void MakeControlVisible(QWidget* control);
  void HideAllTabs();
  void ShowAllTabs();

  void Rebuild() override;
  void Changing(int newIndex, bool& allowChange) override;
  void Change() override;
  void PageChange() override;
  void SetUseColoredTabs(bool value);

  // IPageTabs
  QWidget* TabsWidget() override { return this; }
  int PageCountOf() const override { return PageCount(); }
  QWidget* PageAt(int index) const override { return FPages.value(index); }
  int PageIndexOf(const QWidget* page) const override;
  QWidget* CurrentPage() const override { return FActivePage; }
  void SetCurrentPage(QWidget* page) override;
  void SetPageCaption(QWidget* page, const QString& caption) override;
  bool PageTabVisible(const QWidget* page) const override;
  void SetPageTabVisible(QWidget* page, bool visible) override;
  void SetTabsShown(bool shown) override;
  bool TabsShown() const { return FTabsShown && !FNoTabs; }
  // Without a tab line no tab is there for a caption's key to reach: the window's own controls
  // keep those keys.
  bool ShowAccelerators() const override { return TabsShown(); }
  // A page control whose pages are chosen elsewhere never shows its tabs.
  void SetNoTabs(bool value);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void AlignControls(const QRect& display) override;
  void ActiveTabMoved(int newIndex) override;
  void PaintCardBackground(QPainter& canvas, int row, const QRect& rect, bool& handled) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

private:
  friend class TZELKTabSheet;
  void InsertPage(TZELKTabSheet* page);
  void RemovePage(TZELKTabSheet* page);
  void MovePage(TZELKTabSheet* page, int newIndex);
  void ChangeActivePage(TZELKTabSheet* page);
  QRect PageRect() const;
  // What the strip and the frame take around the pages.
  QSize Chrome() const;

  QList<TZELKTabSheet*> FPages;
  TZELKTabSheet* FActivePage = nullptr;
  TZELKTabSheet* FActivePageDefault = nullptr;
  bool FInitActivePage = false;
  bool FTabsShown = true;
  bool FNoTabs = false;
  QRect FDisplay;
};
