// The tab strip windows: selection with its veto, the scroller's auto-repeat on a timer the
// test fires, the row-count grip, and the page control's pages.
#include "controls/tabs/PageControl.h"

#include "TabStripFixture.h"
#include "TestSupport.h"
#include "controls/tabs/CollectionTabControl.h"
#include "controls/tabs/TabControlError.h"
#include "controls/tabs/TabScroller.h"

#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace
{
// Fired by the test; remembers its interval.
class TManualTimer : public ITabTimer
{
public:
  // The constructor and destructor keep the shared list to the live timers in creation order, so a
  // test can count the timers that exist and take the newest with back(). A pointer taken from the
  // list dangles once its owner destroys the timer.
  explicit TManualTimer(std::vector<TManualTimer*>& all) : FAll(all) { FAll.push_back(this); }
  ~TManualTimer() override { std::erase(FAll, this); }
  // A second Start overwrites the interval, so Interval() gives the delay last asked for, which is
  // how the tests see a first delay turn into the repeat delay.
  void Start(int interval) override
  {
    FInterval = interval;
    FActive = true;
  }
  void Stop() override { FActive = false; }
  bool Active() const override { return FActive; }
  int Interval() const override { return FInterval; }
  // Does nothing on a stopped timer or one without a handler. Firing leaves FActive as it was, so
  // the timer repeats until its owner calls Stop.
  void Fire()
  {
    if (FActive && OnTimer)
      OnTimer();
  }

private:
  // Refers to the list in TStrip, which must outlive the timers because their destructors still
  // write to it.
  std::vector<TManualTimer*>& FAll;
  int FInterval = 0;
  bool FActive = false;
};

// A template, so that it takes the plain strip, the collection control and the page control alike.
// The font size is in pixels, which keeps it independent of the screen's DPI, and the measurer is
// replaced so that tab widths come from the test's own one.
template <class T>
void Configure(T& strip, int width, int height)
{
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(16);
  strip.setFont(font);
  strip.SetMeasurer(std::make_shared<ZelkTest::TFixedWidthMeasurer>());
  strip.SetShowShadow(false);
  strip.resize(width, height);
}

struct TStrip
{
  // Declared before widget and therefore destroyed after it: timers that die with the widget still
  // erase themselves from this list.
  std::vector<TManualTimer*> timers;
  TZELKCustomTabWidget widget;
  int changes = 0;
  int clicks = 0;
  // Read by the OnChanging handler at the moment of each call, so a test may flip it after
  // construction.
  bool veto = false;

  // The timer factory goes in first, before anything can ask for a timer. The handlers go in after
  // Rebuild, so nothing reported while the strip is being built is counted. They capture this, so
  // a TStrip must stay where it was constructed.
  explicit TStrip(const QStringList& captions, int width = 300, int height = 100)
  {
    widget.SetTimerFactory([this] { return std::make_unique<TManualTimer>(timers); });
    Configure(widget, width, height);
    for (const QString& caption : captions)
      widget.TabDataList().Add().Caption = caption;
    // The captions were written straight into the tab data, and Rebuild makes the strip take them
    // up.
    widget.Rebuild();
    widget.OnChange = [this](TZELKCustomTabControl&) { ++changes; };
    widget.OnTabClick = [this](TZELKCustomTabControl&) { ++clicks; };
    widget.OnChanging = [this](TZELKCustomTabControl&, int, bool& allow) { allow = !veto; };
  }
  // Asks for the rectangle afresh at each call, since scrolling or a changed look moves the tabs.
  QPoint Centre(int tab) { return widget.CalcMappedTabRect(tab).center(); }
};

// Runs four ways of selecting a tab, each with and without the veto. Starting from tab 1 of three,
// the click, Right, End and the accelerator all aim at tab 2, so one pair of expectations serves
// them all: index 2 and one change, or index 1 and none.
TEST(TabWidgetSelection, AVetoHoldsTheSelectionOnEveryPath)
{
  struct TCase
  {
    const char* name;
    std::function<void(TStrip&)> act;
  };
  const TCase cases[] = {
    {"click", [](TStrip& s) { QTest::mouseClick(&s.widget, Qt::LeftButton, {}, s.Centre(2)); }},
    {"arrow", [](TStrip& s) { QTest::keyClick(&s.widget, Qt::Key_Right); }},
    {"end", [](TStrip& s) { QTest::keyClick(&s.widget, Qt::Key_End); }},
    {"accelerator", [](TStrip& s) { EXPECT_TRUE(s.widget.DialogChar(u'c')); }},
  };
  for (const TCase& c : cases)
    for (const bool veto : {false, true})
    {
      SCOPED_TRACE(std::string(c.name) + (veto ? " vetoed" : " allowed"));
      TStrip s({"&One", "&Two", "&Cee"});
      s.widget.show();
      s.widget.activateWindow();
      s.widget.setFocus();
      // Done while veto is still false, otherwise the starting tab could not be reached.
      s.widget.SetTabIndex(1);
      // Drops what the starting selection reported, so that only the action under test is counted.
      s.changes = s.clicks = 0;
      s.veto = veto;
      c.act(s);
      EXPECT_EQ(s.widget.TabIndex(), veto ? 1 : 2);
      EXPECT_EQ(s.changes, veto ? 0 : 1);
    }
}

// From the last tab, Right wraps to 0 and Left wraps back to 2. A wrapped move still counts as a
// click.
TEST(TabWidgetSelection, ArrowsWrapAndSkipWhatCannotBeSelected)
{
  TStrip s({"One", "Two", "Three"});
  s.widget.SetTabIndex(2);
  QTest::keyClick(&s.widget, Qt::Key_Right);
  EXPECT_EQ(s.widget.TabIndex(), 0);
  EXPECT_EQ(s.clicks, 1);
  QTest::keyClick(&s.widget, Qt::Key_Left);
  EXPECT_EQ(s.widget.TabIndex(), 2);

  // With every other tab disabled the arrows stay put and click nothing.
  s.widget.TabDataList()[0].Enabled = false;
  s.widget.TabDataList()[1].Enabled = false;
  // The two arrow presses above may have counted clicks; from here the expected number is zero.
  s.clicks = 0;
  QTest::keyClick(&s.widget, Qt::Key_Right);
  // Home aims at tab 0, which is disabled, and tab 1 after it is disabled too, so the selection
  // has nowhere to go.
  QTest::keyClick(&s.widget, Qt::Key_Home);
  EXPECT_EQ(s.widget.TabIndex(), 2);
  EXPECT_EQ(s.clicks, 0);

  // A press on a disabled tab selects nothing.
  QTest::mouseClick(&s.widget, Qt::LeftButton, {}, s.Centre(0));
  EXPECT_EQ(s.widget.TabIndex(), 2);
}

// With three tabs, index 5 is neither clamped to 2 nor ignored: the selection becomes -1, and
// OnChange is not called for it.
TEST(TabWidgetSelection, AnIndexOutOfRangeClearsTheSelectionSilently)
{
  TStrip s({"One", "Two", "Three"});
  s.widget.SetTabIndex(1);
  s.changes = 0;
  s.widget.SetTabIndex(5);
  EXPECT_EQ(s.widget.TabIndex(), -1);
  EXPECT_EQ(s.changes, 0);
}

// The looks the program uses, set alike on a window and on a bare engine.
void TopStrip(TZELKCustomTabControl&) {}

// Nine captions in a 300 pixel strip need three rows, one more than the limit of two set here, so
// this look also brings up the row scroll bar. The add-button handler draws nothing and leaves its
// bool argument as it came.
void BottomRows(TZELKCustomTabControl& strip)
{
  strip.SetNewLook(true);
  strip.SetTabOrientation(toBottom);
  strip.SetMultiLine(true);
  strip.SetMaxLines(2);
  strip.SetOnPaintAddButton([](TZELKCustomTabControl&, QPainter&, int, const QRect&, bool&) {});
}

// SetImages is given the address of this list, so it is a function static that is built on the
// first call and outlives the strips using it. Pictures 0 to 2 are solid opaque colours, which
// makes a swapped or shifted icon show up in the pixel comparison.
const TZELKTabImageList& Icons()
{
  static const TZELKTabImageList images = [] {
    TZELKTabImageList list(QSize(24, 24));
    for (const QColor& colour : {QColor(200, 60, 0), QColor(0, 90, 200), QColor(0, 150, 60)})
    {
      QImage picture(24, 24, QImage::Format_ARGB32);
      picture.fill(colour);
      list.Add(picture);
    }
    return list;
  }();
  return images;
}

// Must run after the tabs exist, because the loop goes by TabCount. It is applied to a window and
// to a bare engine; for a strip that is not a collection control the cast gives null and the
// picture index goes straight into the tab data.
void LeftIcons(TZELKCustomTabControl& strip)
{
  strip.SetNewLook(true);
  strip.SetTabOrientation(toLeft);
  strip.SetTabHeight(36);
  strip.SetTabWidth(38);
  strip.SetImages(&Icons());
  // A collection strip takes its tabs' pictures from its items.
  auto* collection = dynamic_cast<TZELKCollectionTabControl*>(&strip);
  for (int i = 0; i < strip.TabCount(); ++i)
    if (collection)
      collection->Tabs().Items(i).SetImageIndex(i);
    else
      strip.TabDataList()[i].ImageIndex = i;
}

// Each window next to the engine drawing the same strip: the window adds nothing of its own
// (its children, the pages, the scroller and the scroll bar, are left out of the comparison).
// The grabs are saved for a look, at 150 % when the run has QT_SCALE_FACTOR=1.5.
TEST(TabWidgetPaint, TheWindowsShowTheEngineImagesUnchanged)
{
  // One strip to draw twice: make builds the window, while configure is run on both the window and
  // the engine so that the two cannot differ in their settings.
  struct TCase
  {
    const char* name;
    QSize size;
    QStringList captions;
    int selected;
    void (*configure)(TZELKCustomTabControl&);
    std::function<std::unique_ptr<TZELKCustomTabWidget>(const QStringList&)> make;
  };
  // The sheets are children of the control, which deletes them, so the bare new needs no owner
  // here. Loaded is called once all sheets exist. The move turns the pointer into one to the base
  // class that the table expects.
  auto pageControl = [](const QStringList& captions) {
    auto control = std::make_unique<TZELKPageControl>();
    for (const QString& caption : captions)
      (new TZELKTabSheet(control.get()))->SetCaption(caption);
    control->Loaded();
    return std::unique_ptr<TZELKCustomTabWidget>(std::move(control));
  };
  auto collection = [](const QStringList& captions) {
    auto control = std::make_unique<TZELKTabControl>();
    for (const QString& caption : captions)
      control->Tabs().Add().SetCaption(caption);
    return std::unique_ptr<TZELKCustomTabWidget>(std::move(control));
  };
  const QStringList many = {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel", "India"};
  const TCase cases[] = {
    {"top-pages", {300, 120}, {"First", "Second", "Third"}, 1, TopStrip, pageControl},
    {"bottom-rows", {300, 200}, many, 4, BottomRows, collection},
    {"left-icons", {160, 160}, {"", "", ""}, 0, LeftIcons, collection},
  };
  // Used in the names of the saved pictures only; the comparison takes its ratio from the grabbed
  // image itself.
  const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
  for (const TCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TZELKCustomTabWidget> widget = c.make(c.captions);
    Configure(*widget, c.size.width(), c.size.height());
    c.configure(*widget);
    widget->SetTabIndex(c.selected);
    widget->show();
    // Brought to the same pixel format as the engine's image, so that both go through the same
    // rounding before pixels are compared.
    const QImage grabbed = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    grabbed.save(ZelkTest::ArtifactPath(QStringLiteral("tab-widget-%1-x%2.png").arg(c.name, scale)));
    if (std::string(c.name) == "bottom-rows")
    {
      ASSERT_NE(widget->VScrollBar(), nullptr);
      EXPECT_TRUE(widget->VScrollBar()->isVisible());
      // RowCount gives all the rows the tabs need, not the two that the limit lets show.
      EXPECT_EQ(widget->RowCount(), 3);
    }

    auto engine = ZelkTest::MakeTabStrip(c.size.width(), c.size.height(), c.captions);
    // The engine has no scroll bar widget to measure. Without the style's width it would reserve a
    // different space for the bar and lay out its rows differently from the window.
    engine->SetVScrollBarWidth(widget->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    c.configure(*engine);
    engine->SetTabIndex(c.selected);
    // Sized in device pixels like the grab and given the same ratio, so the engine paints in
    // logical coordinates and its pixels line up one to one, at a scale of 1.5 as well.
    QImage drawn(grabbed.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(grabbed.devicePixelRatio());
    // Pixels the engine never touches keep alpha 0, and the comparison below leaves them out.
    drawn.fill(Qt::transparent);
    {
      // The inner block ends the painter before the image is read pixel by pixel.
      QPainter canvas(&drawn);
      engine->Paint(canvas);
    }
    // The area of the visible direct children in device pixels. Deeper children are clipped to
    // their parents and need no entry of their own.
    QRegion children;
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (child->isVisible())
      {
        const QRect r = child->geometry();
        const qreal ratio = grabbed.devicePixelRatio();
        // Rounded outwards so that partly covered pixels are left out too. At a ratio of 1.5 a
        // child at x 3 with width 5 spans 4.5 to 12; the floor gives 4 and the width 8 + 1 = 9,
        // which covers pixels 4 to 12.
        children += QRect(qFloor(r.x() * ratio), qFloor(r.y() * ratio), qCeil(r.width() * ratio) + 1,
                          qCeil(r.height() * ratio) + 1);
      }
    int differing = 0;
    // Compares fully opaque pixels only. Where the engine paints translucently, the grab has the
    // window's background blended in and would differ without a fault in the strip.
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x)
        if (qAlpha(drawn.pixel(x, y)) == 255 && !children.contains(QPoint(x, y)) && drawn.pixel(x, y) != grabbed.pixel(x, y))
          ++differing;
    EXPECT_EQ(differing, 0) << c.name;
    // The engine's picture is written only on a mismatch, to be laid beside the grab saved above.
    if (differing)
      drawn.save(ZelkTest::ArtifactPath(QStringLiteral("tab-engine-%1-x%2.png").arg(c.name, scale)));
  }
}

// The press itself scrolls nothing; the first firing after 400 ms does, and the interval then
// drops to 100 ms for the repeats. At the end the button becomes disabled and a further firing
// leaves the first tab in view where it is.
TEST(TabScroller, HoldingTheRightArrowRepeatsUntilTheEnd)
{
  TStrip s({"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"}, 260, 60);
  s.widget.show();
  s.widget.grab();
  ASSERT_TRUE(s.widget.ScrollerNeeded());
  TZELKTabScroller* scroller = s.widget.Scroller();
  ASSERT_NE(scroller, nullptr);
  int scrolled = 0;
  s.widget.OnScrolledTabs = [&](TZELKCustomTabControl&) { ++scrolled; };
  // Three pixels in from the right edge and at half height, which lies on the up/right button.
  const QPoint right(scroller->width() - 3, scroller->height() / 2);
  ASSERT_TRUE(scroller->ButtonEnabled(sbUpRight));
  QTest::mousePress(scroller, Qt::LeftButton, {}, right);
  ASSERT_EQ(s.timers.size(), 1u);
  TManualTimer& timer = *s.timers.front();
  EXPECT_EQ(timer.Interval(), 400);
  EXPECT_EQ(scrolled, 0);
  timer.Fire();
  EXPECT_EQ(scrolled, 1);
  EXPECT_EQ(s.widget.FirstInView(), 1);
  EXPECT_EQ(timer.Interval(), 100);
  // The count of 20 ends the loop if the button never becomes disabled, so a failure shows in the
  // expectation below instead of hanging the run.
  for (int i = 0; i < 20 && scroller->ButtonEnabled(sbUpRight); ++i)
    timer.Fire();
  EXPECT_FALSE(scroller->ButtonEnabled(sbUpRight));
  EXPECT_TRUE(s.widget.TabInView(5, true));
  const int atEnd = s.widget.FirstInView();
  timer.Fire();
  EXPECT_EQ(s.widget.FirstInView(), atEnd);

  // Released outside the button: no click.
  QTest::mouseRelease(scroller, Qt::LeftButton, {}, right);
  // The strip stands at its end, so the left button has room to scroll and an unchanged position
  // really means that no click was taken.
  QTest::mousePress(scroller, Qt::LeftButton, {}, QPoint(2, scroller->height() / 2));
  // Taken after the press, so just the move and the release are judged.
  const int before = scrolled;
  QTest::mouseMove(scroller, QPoint(scroller->width() + 30, scroller->height() / 2));
  QTest::mouseRelease(scroller, Qt::LeftButton, {}, QPoint(scroller->width() + 30, scroller->height() / 2));
  EXPECT_EQ(scrolled, before);
  EXPECT_EQ(s.widget.FirstInView(), atEnd);
}

// The strip starts at a limit of two rows, so dragging to three and then to one makes exactly two
// changes.
TEST(TabGrip, DraggingTheBoundarySetsTheRowLimit)
{
  TStrip s({"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel"}, 200, 300);
  s.widget.SetNewLook(true);
  s.widget.SetMultiLine(true);
  s.widget.SetTabOrientation(toBottom);
  s.widget.SetMaxLines(2);
  s.widget.show();
  s.widget.grab();
  int changed = 0;
  // Set after the strip is shown, so the count holds the drags and not the setup.
  s.widget.OnMaxLinesChanged = [&](TZELKCustomTabControl&) { ++changed; };
  const QRect grip = s.widget.GripArea();
  ASSERT_FALSE(grip.isEmpty());
  QTest::mousePress(&s.widget, Qt::LeftButton, {}, grip.center());
  TChangeMaxLineControl* overlay = s.widget.Grip();
  ASSERT_NE(overlay, nullptr);
  const int fd = s.widget.FixedDim();
  const int h = overlay->height();
  // The limit follows the distance from the bottom edge in row heights, rounded up. With a row of
  // 20 pixels this point is 50 above the bottom, or 2.5 rows, which gives 3; one pixel above the
  // bottom gives 1.
  QTest::mouseMove(overlay, QPoint(10, h - fd * 5 / 2));
  EXPECT_EQ(s.widget.MaxLines(), 3);
  QTest::mouseMove(overlay, QPoint(10, h - 1));
  EXPECT_EQ(s.widget.MaxLines(), 1);
  EXPECT_EQ(changed, 2);
  QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(10, h - 1));
  // The release takes the overlay away, so the overlay pointer must not be used from here on.
  EXPECT_EQ(s.widget.Grip(), nullptr);

  // A control lower than one row keeps a limit of one row through a resize.
  s.widget.resize(200, fd / 2);
  EXPECT_EQ(s.widget.MaxLines(), 1);
}

// --- Page control ---

struct TPages
{
  // Owns the control, and through it the sheets and their edits, as Qt parent; the pointers below
  // are plain references into that tree.
  QWidget window;
  TZELKPageControl* control;
  QList<TZELKTabSheet*> pages;
  int changes = 0;
  int pageChanges = 0;

  // Loaded is called when the three sheets are in place and leaves the first one active. The
  // counters are hooked up after it, so that first selection is not counted.
  TPages()
  {
    auto* layout = new QVBoxLayout(&window);
    control = new TZELKPageControl(&window);
    Configure(*control, 300, 200);
    layout->addWidget(control);
    for (const char* caption : {"First", "Second", "Third"})
    {
      auto* page = new TZELKTabSheet(control);
      page->SetCaption(QString::fromLatin1(caption));
      auto* edit = new QLineEdit(page);
      edit->setObjectName(QString::fromLatin1(caption));
      pages << page;
    }
    control->Loaded();
    control->OnChange = [this](TZELKCustomTabControl&) { ++changes; };
    control->OnPageChange = [this](TZELKCustomTabControl&) { ++pageChanges; };
    window.resize(320, 240);
  }
};

TEST(PageControl, SelectingATabShowsItsPage)
{
  TPages p;
  p.window.show();
  EXPECT_EQ(p.control->ActivePage(), p.pages[0]);
  EXPECT_TRUE(p.pages[0]->isVisible());
  p.control->SetTabIndex(1);
  EXPECT_EQ(p.control->ActivePage(), p.pages[1]);
  EXPECT_TRUE(p.pages[1]->isVisible());
  EXPECT_FALSE(p.pages[0]->isVisible());
  EXPECT_EQ(p.changes, 1);
  // The page fills the display rectangle.
  const QRect display = p.control->DisplayRect();
  EXPECT_EQ(p.pages[1]->geometry().topLeft(), display.topLeft());
}

// With three pages the index may run from 0 to 2. Visibility belongs to the page control: setting
// it on a sheet directly throws, whereas SetTabVisible and the selection are the ways in that the
// other tests use.
TEST(PageControl, APageIndexPastTheLastPageOrAPageMadeVisibleDirectlyThrows)
{
  TPages p;
  try
  {
    p.pages[0]->SetPageIndex(3);
    FAIL() << "no error";
  }
  catch (const EZELKTabControlError& error)
  {
    EXPECT_EQ(error.Message(), QStringLiteral("3 is an invalid PageIndex value. PageIndex must be between 0 and 2"));
  }
  EXPECT_THROW(p.pages[1]->SetVisible(false), EZELKTabControlError);
  int moved = -1;
  // Packs both positions into one number: a move from 0 to 2 gives 2, the reverse would give 20,
  // and -1 means the event never came.
  p.control->OnTabOrderChange = [&](TZELKCustomTabControl&, int from, int to) { moved = from * 10 + to; };
  p.pages[0]->SetPageIndex(2);
  EXPECT_EQ(p.control->Pages(2), p.pages[0]);
  EXPECT_EQ(moved, 2);
}

// The active page and the selected tab are separate: hiding the tab sets TabIndex to -1 while
// ActivePage stays. Tab indexes count visible tabs only, so the third page's tab goes from 2 to 1
// while the second is hidden.
TEST(PageControl, HidingTheActiveTabLeavesNoSelectionAndShowingReselects)
{
  TPages p;
  p.control->SetActivePage(p.pages[1]);
  p.pages[1]->SetTabVisible(false);
  EXPECT_EQ(p.control->TabIndex(), -1);
  EXPECT_EQ(p.control->ActivePage(), p.pages[1]);
  EXPECT_EQ(p.pages[2]->TabIndex(), 1);
  p.pages[1]->SetTabVisible(true);
  EXPECT_EQ(p.control->TabIndex(), 1);

  // A page whose tab is hidden is shown all the same, with no tab selected.
  p.pages[2]->SetTabVisible(false);
  p.pageChanges = 0;
  p.control->SetActivePage(p.pages[2]);
  EXPECT_EQ(p.control->ActivePage(), p.pages[2]);
  EXPECT_EQ(p.control->TabIndex(), -1);
  EXPECT_GE(p.pageChanges, 1);
}

TEST(PageControl, TheDefaultPageWinsAfterLoading)
{
  TPages p;
  p.control->SetActivePage(p.pages[1]);
  p.control->SetActivePageDefault(p.pages[2]);
  // A second load on purpose: the default page must then replace the page that was made active by
  // hand.
  p.control->Loaded();
  EXPECT_EQ(p.control->ActivePage(), p.pages[2]);
  EXPECT_EQ(p.control->TabIndex(), 2);
  // The window is never shown here, so isVisible would be false for every page. isVisibleTo asks
  // whether the page would show if the control did.
  EXPECT_FALSE(p.pages[1]->isVisibleTo(p.control));
}

TEST(PageControl, CtrlTabCyclesPagesOnlyWithTheFocusInside)
{
  TPages p;
  auto* outside = new QLineEdit(&p.window);
  p.window.layout()->addWidget(outside);
  p.window.show();
  p.window.activateWindow();
  // Without an active window QApplication::focusWidget() is null, and the key presses below would
  // have no target.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&p.window));
  auto* inside = p.pages[0]->findChild<QLineEdit*>();
  inside->setFocus();
  QTest::keyClick(inside, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(p.control->ActivePage(), p.pages[1]);
  // Changing the page can move the focus, so the key goes to whichever widget holds it now.
  // Shift+Tab reaches Qt widgets as Key_Backtab.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(p.control->ActivePage(), p.pages[0]);
  // From the first page the step back wraps around to the last one.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(p.control->ActivePage(), p.pages[2]);

  outside->setFocus();
  QTest::keyClick(outside, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(p.control->ActivePage(), p.pages[2]);
}
}  // namespace

namespace
{
// Four captions at 200 pixels take two rows and the limit is one, so the bar runs from 0 to 2 - 1
// = 1. A second notch down stays at 1.
TEST(TabRowScrollBar, ALimitedStripScrollsItsRowsWithBarAndWheel)
{
  TStrip s({"Alpha", "Bravo", "Charlie", "Delta"}, 200, 200);
  s.widget.SetNewLook(true);
  s.widget.SetMultiLine(true);
  s.widget.SetTabOrientation(toBottom);
  s.widget.SetMaxLines(1);
  s.widget.show();
  s.widget.grab();
  ASSERT_EQ(s.widget.RowExtent(), 2);
  ASSERT_NE(s.widget.VScrollBar(), nullptr);
  EXPECT_TRUE(s.widget.VScrollBar()->isVisible());
  EXPECT_EQ(s.widget.VScrollBar()->maximum(), 1);
  const QPoint at = s.widget.rect().center();
  // A delta of 120 is one notch of an ordinary wheel, negative for down. sendEvent delivers at
  // once, so the position can be read straight after the call.
  auto wheel = [&](int delta) {
    QWheelEvent event(at, s.widget.mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&s.widget, &event);
  };
  wheel(-120);
  EXPECT_EQ(s.widget.VScrollBarPos(), 1);
  wheel(-120);
  EXPECT_EQ(s.widget.VScrollBarPos(), 1);
  wheel(120);
  EXPECT_EQ(s.widget.VScrollBarPos(), 0);
  // The bar itself moves the rows too.
  s.widget.VScrollBar()->setValue(1);
  EXPECT_EQ(s.widget.VScrollBarPos(), 1);
}

// A disabled button still takes the click and raises OnScrolledTabs, though the first tab in view
// stays 0. Handlers must not take the event as proof of movement.
TEST(TabScroller, TheButtonTowardAnEndAlreadyReachedStillReportsTheScroll)
{
  TStrip s({"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"}, 260, 60);
  s.widget.show();
  s.widget.grab();
  TZELKTabScroller* scroller = s.widget.Scroller();
  ASSERT_NE(scroller, nullptr);
  EXPECT_FALSE(scroller->ButtonEnabled(sbDownLeft));
  int scrolled = 0;
  s.widget.OnScrolledTabs = [&](TZELKCustomTabControl&) { ++scrolled; };
  QTest::mouseClick(scroller, Qt::LeftButton, {}, QPoint(2, scroller->height() / 2));
  EXPECT_EQ(scrolled, 1);
  EXPECT_EQ(s.widget.FirstInView(), 0);
}

// Three zones give three answers: over a tab its own hint, over the empty part of the strip no
// hint and no hot tab, and below the strip the hint of the control.
TEST(TabHints, TheEmptyStripShowsNoHintAndTheControlsOwnHintComesBack)
{
  TStrip s({"One", "Two"});
  s.widget.SetTabHints(true);
  s.widget.TabDataList()[0].Hint = QStringLiteral("first tab");
  s.widget.SetHint(QStringLiteral("the strip"));
  s.widget.show();
  s.widget.grab();
  const QRect index = s.widget.GetIndexRect();
  QTest::mouseMove(&s.widget, s.Centre(0));
  EXPECT_EQ(s.widget.toolTip(), QStringLiteral("first tab"));
  EXPECT_EQ(s.widget.HotTrackIndex(), 0);
  // Two short captions leave the right end of the strip free, so five pixels in from its edge
  // there is no tab.
  QTest::mouseMove(&s.widget, QPoint(index.right() - 5, index.center().y()));
  EXPECT_EQ(s.widget.toolTip(), QString());
  EXPECT_EQ(s.widget.HotTrackIndex(), -1);
  QTest::mouseMove(&s.widget, QPoint(index.center().x(), s.widget.height() - 5));
  EXPECT_EQ(s.widget.toolTip(), QStringLiteral("the strip"));
}

TEST(TabDragging, ATabDroppedOnAnotherMovesItsPage)
{
  TPages p;
  p.control->SetAllowTabDragging(true);
  p.window.show();
  p.control->grab();
  int moved = -1;
  p.control->OnTabOrderChange = [&](TZELKCustomTabControl&, int from, int to) { moved = from * 10 + to; };
  const QPoint first = p.control->CalcMappedTabRect(0).center();
  const QPoint third = p.control->CalcMappedTabRect(2).center();
  QTest::mousePress(p.control, Qt::LeftButton, {}, first);
  // A move made while the button is held: no button caused the event, but the left one is listed
  // as down, which is how the control can tell a drag from hovering.
  QMouseEvent move(QEvent::MouseMove, third, p.control->mapToGlobal(third), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(p.control, &move);
  QTest::mouseRelease(p.control, Qt::LeftButton, {}, third);
  EXPECT_EQ(moved, 2);
  EXPECT_EQ(p.control->Pages(2), p.pages[0]);
  // The dragged page stays the active one, and the tab index follows it from 0 to 2.
  EXPECT_EQ(p.control->ActivePage(), p.pages[0]);
  EXPECT_EQ(p.control->TabIndex(), 2);

  // A press without moving is a click: nothing moves.
  moved = -1;
  QTest::mouseClick(p.control, Qt::LeftButton, {}, p.control->CalcMappedTabRect(1).center());
  EXPECT_EQ(moved, -1);
}

// Giving a page a colour is not enough: one equal to the control's own leaves coloured tabs off,
// and a different one turns them on.
TEST(PageControl, APageInAnotherColourTurnsColouredTabsOn)
{
  TPages p;
  EXPECT_FALSE(p.control->UseColoredTabs());
  p.pages[1]->SetColor(p.control->Color());
  EXPECT_FALSE(p.control->UseColoredTabs());
  p.pages[1]->SetColor(0x0080FF);
  EXPECT_TRUE(p.control->UseColoredTabs());
}
}  // namespace

namespace
{
// Sends a move with the left button listed as down. It arrives before the call returns, so the
// result can be checked on the next line.
void DragTo(QWidget& widget, QPoint to)
{
  QMouseEvent move(QEvent::MouseMove, to, widget.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &move);
}

TEST(TabDragging, ATabDraggedPastTheEndScrollsTheStripOnATimer)
{
  TStrip s({"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"}, 260, 60);
  s.widget.SetAllowTabDragging(true);
  s.widget.show();
  s.widget.grab();
  ASSERT_TRUE(s.widget.ScrollerNeeded());
  QTest::mousePress(&s.widget, Qt::LeftButton, {}, s.Centre(0));
  DragTo(s.widget, s.Centre(0) + QPoint(20, 0));
  // Counted once the drag is under way, so timers that already exist, such as one of the
  // scroller's, are not taken for the drag timer. The new one is then the last in the list.
  const size_t before = s.timers.size();
  DragTo(s.widget, QPoint(s.widget.width() + 10, s.Centre(0).y()));
  ASSERT_EQ(s.timers.size(), before + 1) << "no drag-scroll timer";
  TManualTimer& timer = *s.timers.back();
  EXPECT_EQ(timer.Interval(), 400);
  timer.Fire();
  EXPECT_EQ(s.widget.FirstInView(), 1);
  // The first step waits 400 ms and the following ones 300, slower than the scroller's own repeat.
  EXPECT_EQ(timer.Interval(), 300);
  // Left of the control it scrolls back.
  DragTo(s.widget, QPoint(-10, s.Centre(0).y()));
  timer.Fire();
  EXPECT_EQ(s.widget.FirstInView(), 0);
  QTest::mouseRelease(&s.widget, Qt::LeftButton, {}, QPoint(-10, s.Centre(0).y()));
  // The timer is read after the drop, so the control must stop it and keep it; a timer destroyed
  // on release would leave this reference dangling.
  EXPECT_FALSE(timer.Active());
}

// The pointer shows what a drop will do: a move, or a copy while Ctrl is held on a strip that
// copies; after the drop the control's own cursor is back.
TEST(TabDragging, TheCursorShowsAMoveOrACopyAndIsGivenBackAfterTheDrop)
{
  // Copies decides whether OnDropCopy gets a handler. Having one is what makes a strip copy, and
  // Ctrl without it still means a move.
  struct TCase
  {
    const char* What;
    bool Copies;
    Qt::KeyboardModifiers Keys;
    Qt::CursorShape Shown;
  };
  const TCase Cases[] = {
    {"a move", true, Qt::NoModifier, Qt::DragMoveCursor},
    {"a copy with Ctrl", true, Qt::ControlModifier, Qt::DragCopyCursor},
    {"Ctrl on a strip that only moves", false, Qt::ControlModifier, Qt::DragMoveCursor},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.What);
    TZELKTabControl control;
    Configure(control, 400, 100);
    for (const char* caption : {"One", "Two", "Three"})
      control.Tabs().Add().SetCaption(QString::fromLatin1(caption));
    control.SetAllowTabDragging(true);
    if (Case.Copies)
      control.OnDropCopy = [](TZELKCustomTabControl&) {};
    // A shape other than the default arrow, so that restoring the control's cursor can be told
    // from merely resetting it.
    control.setCursor(Qt::PointingHandCursor);
    control.show();
    control.grab();
    const QPoint third = control.CalcMappedTabRect(2).center();
    QTest::mousePress(&control, Qt::LeftButton, {}, control.CalcMappedTabRect(0).center());
    EXPECT_EQ(control.cursor().shape(), Qt::PointingHandCursor) << "a press alone is no drag";
    // Built here and not through DragTo, because the move has to carry the case's modifier keys.
    QMouseEvent move(QEvent::MouseMove, third, control.mapToGlobal(third), Qt::NoButton, Qt::LeftButton, Case.Keys);
    QApplication::sendEvent(&control, &move);
    EXPECT_EQ(control.cursor().shape(), Case.Shown);
    QTest::mouseRelease(&control, Qt::LeftButton, Case.Keys, third);
    EXPECT_EQ(control.cursor().shape(), Qt::PointingHandCursor);
  }
}

// The drop moves the item inside the collection, not just the drawn tab, and the selection travels
// with the item from 0 to 2.
TEST(TabDragging, ACollectionTabDroppedOnAnotherMovesItsItemAndStaysSelected)
{
  TZELKTabControl control;
  Configure(control, 400, 100);
  for (const char* caption : {"One", "Two", "Three"})
    control.Tabs().Add().SetCaption(QString::fromLatin1(caption));
  control.SetAllowTabDragging(true);
  control.SetTabIndex(0);
  control.show();
  control.grab();
  int moved = -1;
  control.OnTabOrderChange = [&](TZELKCustomTabControl&, int from, int to) { moved = from * 10 + to; };
  const QPoint third = control.CalcMappedTabRect(2).center();
  QTest::mousePress(&control, Qt::LeftButton, {}, control.CalcMappedTabRect(0).center());
  DragTo(control, third);
  QTest::mouseRelease(&control, Qt::LeftButton, {}, third);
  EXPECT_EQ(moved, 2);
  EXPECT_EQ(control.Tabs().Items(2).Caption(), QStringLiteral("One"));
  EXPECT_EQ(control.TabIndex(), 2);
}
}  // namespace

namespace
{
TEST(TabAccelerators, AltAndATabsAcceleratorSelectItFromAnywhereInTheWindow)
{
  TPages p;
  // The caption changes after loading, so the accelerator has to come from the current caption.
  p.pages[1]->SetCaption(QStringLiteral("&Second"));
  auto* outside = new QLineEdit(&p.window);
  p.window.layout()->addWidget(outside);
  p.window.show();
  p.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&p.window));
  p.control->grab();
  // The focus starts in a field beside the page control, so Alt+S has to reach the strip through
  // the window. Besides selecting the page it moves the focus to the control.
  outside->setFocus();
  QTest::keyClick(outside, Qt::Key_S, Qt::AltModifier);
  EXPECT_EQ(p.control->ActivePage(), p.pages[1]);
  EXPECT_TRUE(p.control->hasFocus());
}
}  // namespace
