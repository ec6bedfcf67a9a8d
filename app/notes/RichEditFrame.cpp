#include "app/notes/RichEditFrame.h"

#include "app/notes/InlinePdf.h"
#include "app/notes/LineNumberGutter.h"
#include "app/notes/PagePictures.h"

#include "controls/AttachmentsFrame.h"
#include "controls/DropForm.h"
#include "controls/PopListForm.h"
#include "controls/PageRuler.h"
#include "controls/RulerItemSelector.h"
#include "controls/SpellDriver.h"
#include "controls/tabs/CollectionTabControl.h"
#include "platform/core/Exception.h"
#include "foundation/core/DateTime.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/ItemType.h"
#include "foundation/db/DB.h"
#include "foundation/db/Database.h"
#include "foundation/db/Logs.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/ui/MessageDialog.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/Colors.h"
#include "foundation/text/StringUtils.h"
#include "foundation/ui/Scaling.h"
#include "model/types/Note.h"
#include "model/items/Attachment.h"
#include "model/items/ItemSearch.h"
#include "model/types/NoteTab.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"
#include "controls/FormatToolbar.h"
#include "richtext/CheckBoxes.h"
#include "richtext/ClipboardPaste.h"
#include "richtext/NoteTabContent.h"
#include "richtext/RTFUnits.h"
#include "richtext/RaisedText.h"
#include "richtext/RichDocument.h"
#include "richtext/TableBackgrounds.h"
#include "richtext/TableCommands.h"
#include "app/notes/RVItemProp.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QDragEnterEvent>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QComboBox>
#include <QFontDatabase>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPointer>
#include <QTextBlock>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextFrame>
#include <QTimer>
#include <QSlider>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
constexpr int ZoomInText = /*lang*/ 3502;
constexpr int ZoomOutText = /*lang*/ 3503;
constexpr int UnreadableTabText = /*lang*/ 5106;
constexpr int PdfPasswordText = /*lang*/ 8911;
constexpr int InlineZoneText = /*lang*/ 6640;
constexpr int AttachZoneText = /*lang*/ 6641;
constexpr int LinkZoneText = /*lang*/ 6642;
constexpr int FileNotWrittenText = /*lang*/ 17290;
constexpr int MinZoom = 10;
constexpr int MaxZoom = 500;
constexpr int SliderRange = 1000;

// How long the page keeps its layout after the frame's size changed.
constexpr int ResizeRelayoutMs = 2000;

int GZoom = 100;
bool GNoteWordWrap = false;
bool GNoteRulers = false;
bool GNoteLineNumbers = false;
TRichEditFrame::TNoteMargins GMargins;
// Every frame shows the one zoom.
QList<TRichEditFrame*> GFrames;
// The tab-change alerts every frame has heard, by vault.
QHash<const TDB*, uint64_t> GTabAlerts;

// Files that count as pictures for the zones, by their extension.
bool IsPictureFile(const QString& file)
{
  static const QStringList extensions = {".bmp", ".dib", ".wmf", ".art", ".ico", ".jpg",
                                         ".jpeg", ".jpe", ".jfif", ".png", ".gif"};
  const QString name = file.toLower();
  return std::any_of(extensions.begin(), extensions.end(), [&](const QString& e) { return name.endsWith(e); });
}

bool IsPicture(const QTextCharFormat& format)
{
  return format.isImageFormat() && !IsCheckBoxFormat(format);
}

// The picture's tag, a new one when it has none yet.
QString TagPicture(QTextCharFormat& format)
{
  QString tag = format.stringProperty(rpPictureTag);
  if (tag.isEmpty() || tag == QStringLiteral("0"))
  {
    tag = QString::number(GetRandInt64() & INT64_MAX);
    format.setProperty(rpPictureTag, tag);
  }
  return tag;
}
}  // namespace

TRichEditFrame::TRichEditFrame(QWidget* parent) : QWidget(parent), FDocument(std::make_unique<TRichDocument>())
{
  setObjectName("RichEditFrame");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  NoticeLbl = new QLabel(this);
  NoticeLbl->setObjectName("NoticeLbl");
  NoticeLbl->setWordWrap(true);
  NoticeLbl->hide();
  layout->addWidget(NoticeLbl);

  RulerH = new TSclRVRuler(Qt::Horizontal, this);
  RulerH->setObjectName("RulerH");
  RulerH->hide();
  layout->addWidget(RulerH);
  auto* page = new QHBoxLayout;
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  RulerV = new TSclRVRuler(Qt::Vertical, this);
  RulerV->setObjectName("RulerV");
  RulerV->hide();
  Editor = new QTextEdit(this);
  Editor->setObjectName("RichEditor");
  RVLinesPB = new TLineNumberGutter(Editor, this);
  RVLinesPB->setVisible(GNoteLineNumbers);
  page->addWidget(RVLinesPB);
  page->addWidget(RulerV);
  Editor->setDocument(FDocument.get());
  // The page's width is set here, not by the editor at every step of a resize; the scroll bar
  // stays, so that the page's width does not change as the text grows past the window.
  Editor->setLineWrapMode(QTextEdit::FixedPixelWidth);
  Editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  page->addWidget(Editor, 1);
  layout->addLayout(page, 1);
  RulerSel = new TRVRulerItemSelector(this);
  RulerSel->setObjectName("RulerSel");
  RulerSel->hide();
  RulerSel->OnChange = [this] {
    GMargins.RulerItem = RulerSel->ActiveItem();
    RulerH->SetTabKind(RulerTabKind(GMargins.RulerItem));
  };
  RulerH->OnMarginChanged = [this] { RulerMarginChanged(); };
  RulerV->OnMarginChanged = [this] { RulerMarginChanged(); };
  RulerH->OnIndentChanged = [this] { RulerIndentChanged(); };
  RulerH->OnTabsChanged = [this] { RulerTabsChanged(); };
  connect(Editor, &QTextEdit::cursorPositionChanged, this, [this] {
    RichViewEditCaretMove();
    if (GNoteRulers)
      UpdateRulers();
  });
  connect(Editor->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { UpdateRulers(); });
  connect(Editor->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { UpdateRulers(); });
  FPictures = new TPagePictures(FResizedPictures, [] { return GNoteWordWrap; }, this);
  for (int kind = 0; kind < 3; ++kind)
  {
    // The right edge, the bottom edge and the corner between them.
    auto* handle = new TPictureHandle(kind != 1, kind != 0, Editor->viewport());
    handle->setObjectName(QStringLiteral("SizeHandle%1").arg(kind));
    handle->OnDragging = [this, handle](const QPoint& moved) {
      const QRectF picture = PictureRect(SelectedPicture());
      const QPointF corner(handle->FRight ? picture.right() + moved.x() : picture.center().x(),
                           handle->FBottom ? picture.bottom() + moved.y() : picture.center().y());
      handle->move((corner - QPointF(3, 3)).toPoint());
    };
    handle->OnDropped = [this, handle](const QPoint& moved) { ItemResize(*handle, moved); };
    SizeHandles[kind] = handle;
  }
  Editor->viewport()->installEventFilter(this);
  // Hints and the pointer follow the mouse also while no button is down.
  Editor->viewport()->setMouseTracking(true);
  HRPan = new QWidget(Editor->viewport());
  HRPan->setObjectName("HRPan");
  HRPan->setAutoFillBackground(true);
  {
    QPalette rule = HRPan->palette();
    rule.setColor(QPalette::Window, rule.color(QPalette::WindowText));
    HRPan->setPalette(rule);
  }
  HRPan->hide();
  connect(Editor->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { UpdatePDFPosAndVis(); });
  connect(Editor->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { UpdatePDFPosAndVis(); });
  Editor->installEventFilter(this);
  CreateToolbar();
  CreateTextCommands();
  CreateAnchorCommands();
  layout->insertWidget(0, TBXToolbar1);
  connect(Editor, &QTextEdit::selectionChanged, this, [this] { UpdateSizeHandles(); });
  connect(Editor->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { UpdateSizeHandles(); });
  connect(Editor->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { UpdateSizeHandles(); });
  ScaleUpdateTimer = new QTimer(this);
  ScaleUpdateTimer->setObjectName("ScaleUpdateTimer");
  ScaleUpdateTimer->setSingleShot(true);
  ScaleUpdateTimer->setInterval(ResizeRelayoutMs);
  connect(ScaleUpdateTimer, &QTimer::timeout, this, [this] { ScaleUpdateTimerTimer(); });

  // The zones take the drag's steps and its drop as the page does.
  FDropInlineForm = TDropForm::MakeZone(this, 0, GetLangStr(InlineZoneText));
  FDropInlineForm->setObjectName("DropInlineForm");
  FDropAttachForm = TDropForm::MakeZone(this, 1, GetLangStr(AttachZoneText));
  FDropAttachForm->setObjectName("DropAttachForm");
  FDropLinkForm = TDropForm::MakeZone(this, 2, GetLangStr(LinkZoneText));
  FDropLinkForm->setObjectName("DropLinkForm");

  AttachmFilesFrame1 = new TAttachmFrame2(this);
  AttachmFilesFrame1->setObjectName("AttachmFilesFrame1");
  AttachmFilesFrame1->RichEdFrame = this;
  layout->addWidget(AttachmFilesFrame1);

  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(0, 0, 0, 0);
  TabsTC = new TZELKTabControl(this);
  TabsTC->setObjectName("TabsTC");
  TabsTC->SetNewLook(true);
  TabsTC->SetTabOrientation(toBottom);
  TabsTC->SetMultiLine(true);
  TabsTC->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  TabsTC->setFixedHeight(TabsTC->fontMetrics().height() + 14);
  TabsTC->OnChange = [this](TZELKCustomTabControl&) {
    if (!FShowingTabs)
      SelectTab(TabsTC->TabIndex());
  };
  bottom->addWidget(TabsTC, 1);
  CreateTabCommands();

  ZoomPnl = new QWidget(this);
  ZoomPnl->setObjectName("ZoomPnl");
  auto* zoomLayout = new QHBoxLayout(ZoomPnl);
  zoomLayout->setContentsMargins(4, 0, 4, 0);
  ZoomLbl = new QLabel(ZoomPnl);
  ZoomLbl->setObjectName("ZoomLbl");
  ZoomLbl->setCursor(Qt::PointingHandCursor);
  ZoomLbl->installEventFilter(this);
  // A click on the percentage offers the usual sizes.
  ScalePM = new QMenu(this);
  ScalePM->setObjectName("ScalePM");
  for (const int percent : {75, 100, 200})
    connect(ScalePM->addAction(QStringLiteral("%1%").arg(percent)), &QAction::triggered, this,
            [this, percent] { SetZoom(percent); });
  ZoomOutBtn = new QToolButton(ZoomPnl);
  ZoomOutBtn->setObjectName("ZoomOutBtn");
  ZoomOutBtn->setText("-");
  ZoomOutBtn->setToolTip(GetLangStr(ZoomOutText));
  ZoomTB = new QSlider(Qt::Horizontal, ZoomPnl);
  ZoomTB->setObjectName("ZoomTB");
  ZoomTB->setRange(0, SliderRange);
  ZoomTB->setFixedWidth(110);
  ZoomInBtn = new QToolButton(ZoomPnl);
  ZoomInBtn->setObjectName("ZoomInBtn");
  ZoomInBtn->setText("+");
  ZoomInBtn->setToolTip(GetLangStr(ZoomInText));
  zoomLayout->addWidget(ZoomLbl);
  zoomLayout->addWidget(ZoomOutBtn);
  zoomLayout->addWidget(ZoomTB);
  zoomLayout->addWidget(ZoomInBtn);
  bottom->addWidget(ZoomPnl);
  layout->addLayout(bottom);

  connect(ZoomOutBtn, &QToolButton::clicked, this, [this] { SetZoom(ZoomStep(GZoom, false)); });
  connect(ZoomInBtn, &QToolButton::clicked, this, [this] { SetZoom(ZoomStep(GZoom, true)); });
  connect(ZoomTB, &QSlider::valueChanged, this, [this](int position) { SetZoom(ZoomOfSlider(position)); });

  GFrames << this;
  UpdateScaleControls();
  ScaleUpdate();
  setEnabled(false);
}

TRichEditFrame::~TRichEditFrame()
{
  GFrames.removeAll(this);
  FClosing = true;
  FinishBackgroundStores();
  // An open completion list tells the frame when it goes: it must go while the frame's members
  // are still there, not among the editor's children after them.
  delete FPopListForm.data();
  // The editor must not paint a document that goes before it.
  Editor->setDocument(nullptr);
}

TNoteTab* TRichEditFrame::CurrentTab() const
{
  if (!FNote || FTabIndex < 0 || FTabIndex >= FNote->GetTabs().Count())
    return nullptr;
  return FNote->GetTabs().Items(FTabIndex);
}

bool TRichEditFrame::Modified() const
{
  return FDocument->isModified();
}

void TRichEditFrame::Load(TNote* note)
{
  if (note == FNote && note)
    return;
  // The page of the note left is written while the next one shows.
  if (FNote)
  {
    delete FPopListForm.data();
    StoreInBackground();
    LetNoteGo();
  }
  FNote = note;
  // The emoji palette's pictures are read once per run, when a first page is shown (and again by
  // a later one if that read brought none).
  if (FNote)
    LoadEmoji();
  // The page listens for changes of tabs before it reads them: a change another connection (a
  // sync run's worker) commits after the read is then told, where one committed before the
  // listening began would be taken for part of what was already there, and never shown.
  if (FNote)
    ListenToTabChanges(FNote->GetDB());
  if (FNote && FNote->GetTabs().Count() == 0)
  {
    FNote->LoadTabs(true);
    MarkTabsCurrent();
  }
  else if (FNote)
    ReadTabsAgainIfStale();
  if (FNote)
    AttachmFilesFrame1->Load(FNote->GetDB(), FNote->GetidItem(), FNote->GetReadOnly(), false);
  if (!FColorsSet)
    SetLastColors(clWindowText, clNone, clNone, clNone);
  if (FontsCB->count() == 0)
  {
    const QSignalBlocker blocker(FontsCB);
    FontsCB->addItems(QFontDatabase::families());
  }
  ApplyShortCuts();
  UpdateToolbarItems();
  const int selected = std::max(0, FillStrip(FNote ? FNote->GetSelectedTab() : 0));
  FTabIndex = -1;
  ShowTab(FNote && FNote->GetTabs().Count() > 0 ? selected : -1);
}

void TRichEditFrame::SelectTab(int index)
{
  if (index == FTabIndex)
    return;
  // A tab that could not be stored stays on screen with what the user typed.
  if (!Store())
  {
    FShowingTabs = true;
    TabsTC->SetTabIndex(FTabIndex);
    FShowingTabs = false;
    return;
  }
  ShowTab(index);
}

void TRichEditFrame::ListenToTabChanges(TDB& db)
{
  // One handler for every frame; adding it again (each load, so a vault opened anew gets it
  // too) changes nothing.
  if (auto* database = dynamic_cast<TDatabase*>(&db))
    database->AddEventAlert(QStringLiteral("NOTETAB"), &GFrames, [database](const QString&) {
      ++GTabAlerts[database];
      const QList<TRichEditFrame*> frames = GFrames;
      for (TRichEditFrame* frame : frames)
        if (GFrames.contains(frame) && frame->FNote && &frame->FNote->GetDB() == database)
          frame->UpdateNoteTabs();
    });
}

void TRichEditFrame::MarkTabsCurrent()
{
  FTabsCurrentAt[{&FNote->GetDB(), FNote->GetidItem()}] = GTabAlerts.value(&FNote->GetDB());
}

bool TRichEditFrame::ReadTabs()
{
  try
  {
    FNote->LoadTabs(true);
  }
  catch (const Exception& error)
  {
    LogAdd("Note tabs not read: " + error.Message());
    return false;
  }
  MarkTabsCurrent();
  return true;
}

void TRichEditFrame::ReadTabsAgainIfStale()
{
  TDB& db = FNote->GetDB();
  const uint64_t heard = GTabAlerts.value(&db);
  const auto shown = FTabsCurrentAt.find({&db, FNote->GetidItem()});
  // Tabs the frame never showed are taken as they are: whoever put them in the note had them
  // as it wanted them.
  if (shown == FTabsCurrentAt.end())
  {
    MarkTabsCurrent();
    return;
  }
  if (shown->second == heard)
    return;
  // A store of the note still running writes what the note holds in memory, and a read now
  // would bring the vault's copy from before it: the tabs are read once the stores are over.
  if (FNotesStoring.count(FNote->GetidItem()) > 0)
  {
    FTabsChangedMeanwhile = true;
    return;
  }
  // A text of the note whose write failed is the user's still: the tabs stay as it was taken
  // from them, and it comes back when its tab shows.
  for (const auto& kept : FUnstored)
    if (kept.second.Record.idNote == FNote->GetidItem())
      return;
  ReadTabs();
}

int TRichEditFrame::FillStrip(int64_t idTab)
{
  int found = -1;
  FShowingTabs = true;
  TabsTC->Tabs().BeginUpdate();
  TabsTC->Tabs().Clear();
  if (FNote)
  {
    const TNoteTabList& tabs = FNote->GetTabs();
    for (int i = 0; i < tabs.Count(); ++i)
    {
      TZELKTabCollectionItem& item = TabsTC->Tabs().Add();
      item.SetCaption(tabs.Items(i)->GetShortText().section('\\', -1));
      // A tab without a colour has the strip's own.
      const uint32_t color = tabs.Items(i)->FColor;
      item.SetColor(color == NoteTabNoColor ? clWindow : TColor(color));
      if (idTab != 0 && tabs.Items(i)->GetidItem() == idTab)
        found = i;
    }
  }
  TabsTC->Tabs().EndUpdate();
  FShowingTabs = false;
  return found;
}

void TRichEditFrame::UpdateNoteTabs()
{
  if (!FNote)
    return;
  if (FStoresRunning > 0)
  {
    FTabsChangedMeanwhile = true;
    return;
  }
  const TNoteTab* shown = CurrentTab();
  const int64_t shownId = shown ? shown->GetidItem() : 0;
  const TDateTime shownChanged = shown ? shown->GetLastChanged() : TDateTime();
  const bool typed = FDocument->isModified() && !FReadOnly;
  QList<int64_t> before;
  for (int i = 0; i < FNote->GetTabs().Count(); ++i)
    before << FNote->GetTabs().Items(i)->GetidItem();
  if (!ReadTabs())
    return;
  TNoteTabList& tabs = FNote->GetTabs();
  // The tabs shown keep their places and tabs new to the page go after them, whatever order
  // the other connection's user keeps them in.
  std::vector<int> ranks;
  for (int i = 0; i < tabs.Count(); ++i)
  {
    const int known = int(before.indexOf(tabs.Items(i)->GetidItem()));
    ranks.push_back(known >= 0 ? known : int(before.size()) + i);
  }
  for (int i = 0; i < tabs.Count(); ++i)
  {
    const int first = int(std::min_element(ranks.begin() + i, ranks.end()) - ranks.begin());
    if (first == i)
      continue;
    tabs.Exchange(i, first);
    std::swap(ranks[size_t(i)], ranks[size_t(first)]);
  }
  const int index = FillStrip(shownId);
  if (index < 0)
  {
    // The tab shown went: the one in its place, or the last.
    ShowTab(tabs.Count() == 0 ? -1 : std::min(std::max(FTabIndex, 0), tabs.Count() - 1));
    return;
  }
  FTabIndex = index;
  SetRVBackColor();
  // Times are kept to the millisecond and read back within one: only a later change counts.
  const double newerMs = (tabs.Items(index)->GetLastChanged() - shownChanged) * TDateTime::MSecsPerDay;
  const bool keepPage = newerMs < 1.5 || (typed && (!OnKeepTyping || OnKeepTyping(*tabs.Items(index))));
  if (!keepPage)
  {
    ShowTab(index);
    return;
  }
  FShowingTabs = true;
  TabsTC->SetTabIndex(index);
  FShowingTabs = false;
  UpdateReadOnly();
  // The page the user kept goes over the other copy.
  if (typed && newerMs >= 1.5)
    Store();
}

void TRichEditFrame::ShowTab(int index)
{
  // A search's marks belong to the text they were found in.
  ClearMarks();
  FTabIndex = index;
  FUnreadable = false;
  TNoteTab* tab = CurrentTab();
  // The tab is read into a document of its own, which no layout follows yet: read into the
  // one on screen, every paragraph read would lay the page out again. The editor then lays out
  // what it shows first and the rest a part at a time while the user reads.
  auto document = std::make_unique<TRichDocument>();
  int caret = 0;
  // Text whose write failed after the page had moved on comes back as typing not stored.
  bool unstored = false;
  if (tab)
    if (const auto kept = FUnstored.find(tab->GetidItem()); kept != FUnstored.end())
    {
      tab->SetContent(kept->second.Record.Text, kept->second.Record.FormatedText);
      tab->SetCarPos(kept->second.Record.CarPos);
      FUnstored.erase(kept);
      unstored = true;
    }
  if (tab)
  {
    if (tab->GetFormatedText().data().isEmpty() && !tab->GetText().isEmpty())
      tab->LoadFormatedText();
    int32_t goToAnchor = 0;
    const TNoteTabLoad loaded = TNoteTabContent::Load(*tab, *document, goToAnchor);
    FUnreadable = !loaded.Readable;
    caret = std::clamp(loaded.Caret, 0, std::max(0, document->characterCount() - 1));
    // A value the tab does not hold leaves the one every page has.
    const std::array<int16_t, 4> stored = TNoteTabContent::Margins(*tab);
    int* const margins[4] = {&GMargins.Left, &GMargins.Right, &GMargins.Top, &GMargins.RulerItem};
    for (size_t side = 0; side < 4; ++side)
      if (stored[side] >= 0)
        *margins[side] = stored[side];
  }
  FContentWidth = MinimumContentWidth(*document);
  FResizedPictures.clear();
  if (tab)
    ProcessResizedIndexes(*document, tab->FResizedImages);
  // The margins are the page's, not an edit of the text.
  SetPageMargins(*document, GMargins.Left + PageInset, GMargins.Top);
  FitRaisedText(*document, 0, document->characterCount() - 1, false);
  document->clearUndoRedoStacks();
  document->setModified(unstored);
  SetLayoutZoom(*document);
  document->documentLayout()->registerHandler(QTextFormat::ImageObject, FPictures);
  document->documentLayout()->registerHandler(CheckBoxObjectType, FPictures);
  FPicturesWrap = GNoteWordWrap;
  connect(document->documentLayout(), &QAbstractTextDocumentLayout::update, this, [this] { UpdateSizeHandles(); });
  FEdits = 0;
  connect(document.get(), &QTextDocument::contentsChanged, this, [this] { ++FEdits; });
  connect(document.get(), &QTextDocument::contentsChange, this,
          [this](int position, int, int added) { ContentChanged(position, added); });
  connect(document.get(), &QTextDocument::contentsChange, this,
          [this](int position, int removed, int added) { RichViewEditItemTextEdit(position, removed, added); });
  // Raised text changed is given its room once the change is over, as part of its step to undo.
  connect(
      document.get(), &QTextDocument::contentsChange, this,
      [this, changed = QPointer<QTextDocument>(document.get())](int position, int, int added) {
        if (changed != FDocument.get())
          return;
        // The room is the page's, no change the user would store.
        const bool modified = FDocument->isModified();
        FitRaisedText(*FDocument, position, position + added, true);
        FDocument->setModified(modified);
      },
      Qt::QueuedConnection);
  FBaseBottomMargin = document->rootFrame()->frameFormat().bottomMargin();
  FAdditionalScroll = 0;
  Editor->setDocument(document.get());
  FDocument = std::move(document);
  ScaleUpdate();
  QTextCursor cursor(FDocument.get());
  cursor.setPosition(caret);
  Editor->setTextCursor(cursor);
  FShowingTabs = true;
  TabsTC->SetTabIndex(index);
  FShowingTabs = false;
  setEnabled(FNote != nullptr);
  UpdateReadOnly();
  SetRVBackColor();
  // Each tab is a document of its own: live spelling follows it there.
  if (tab && (Params::Options.SpellCheckModules & (1 << itNote)) != 0)
    if (TSpellDriver* driver = SpellDriver())
      driver->StartLiveSpelling(*Editor);
  AttachmFilesFrame1->NoteTabID = tab ? tab->GetidItem() : 0;
  if (AttachmFilesFrame)
  {
    AttachmFilesFrame->NoteTabID = AttachmFilesFrame1->NoteTabID;
    AttachmFilesFrame->RichEdFrame = this;
  }
  AttachmFilesFrame1->UpdateAttachments();
  UpdatePDFFrames();
  // The page colour's history belongs to the tab it was made on.
  FBCUndoStack.clear();
  FBCRedoStack.clear();
  RefreshStyleCB();
  RichViewEditCurTextStyleChanged();
  RichViewEditCurParaStyleChanged();
  CountWords();
  UpdateActions();
}

void TRichEditFrame::TabsTCChange()
{
  // What the user typed goes into the vault first: the tab is read from what is stored.
  if (CurrentTab() && Store())
    ShowTab(FTabIndex);
}

void TRichEditFrame::SetAdditionalScroll(int pixels)
{
  FAdditionalScroll = pixels;
  ApplyAdditionalScroll();
}

void TRichEditFrame::ApplyAdditionalScroll()
{
  // The room below the text is the page's bottom margin, in page pixels at the zoom; a page
  // without PDFs keeps the margin it was read with.
  QTextFrame* root = FDocument->rootFrame();
  QTextFrameFormat format = root->frameFormat();
  const double bottom = FBaseBottomMargin + FAdditionalScroll / PageScale();
  if (std::abs(format.bottomMargin() - bottom) < 0.01)
    return;
  const bool modified = FDocument->isModified();
  format.setBottomMargin(bottom);
  root->setFrameFormat(format);
  FDocument->setModified(modified);
}

void TRichEditFrame::UpdatePDFFrames()
{
  int scroll = 0;
  size_t shown = 0;
  const TNote* note = FNote;
  const TNoteTab* tab = CurrentTab();
  if (note && tab && CanShowPDF())
  {
    const QString ownCid = QStringLiteral("cid:") + QString::number(tab->GetidItem());
    TAttachmentList& attachments = FNote->GetAttachments();
    try
    {
      if (attachments.Count() == 0)
        attachments.Load(false);
    }
    catch (const Exception& error)
    {
      LogAdd("Note attachments not read: " + error.Message());
    }
    for (int a = 0; a < attachments.Count(); ++a)
    {
      TAttachment& attachment = *attachments.Get(a);
      const QString name = attachment.GetFileName();
      if ((!attachment.FCID.isEmpty() && attachment.FCID != ownCid) || !name.toLower().endsWith(QLatin1String(".pdf")) ||
          (attachment.IsLinked() && !QFileInfo::exists(name)))
        continue;
      const QString id = QString::number(attachment.FidAttachment);
      // A frame further down that shows it already moves up to this place.
      for (size_t later = shown + 1; later < FPDFFrames.size(); ++later)
        if (FPDFFrames[later].idAttachment == id)
        {
          std::swap(FPDFFrames[shown], FPDFFrames[later]);
          break;
        }
      CreateFrames(int(shown) + 1);
      TPdfEntry& entry = FPDFFrames[shown];
      TFramePdf& frame = *entry.Frame;
      if (entry.idAttachment != id)
      {
        const TPdfLoad load = LoadPdfAttachment(frame, attachment, logicalDpiY());
        // A load may have let the user switch notes meanwhile.
        if (FNote != note || CurrentTab() != tab)
          return;
        // A PDF that wants a password leaves its place to the next.
        if (load == TPdfLoad::Password)
        {
          entry.idAttachment.clear();
          if (NotePDFPasswordWarning)
            ShowMessage(FormatText(GetLangStr(PdfPasswordText), {name}), NotePDFPasswordWarning, false, 0);
          if (FNote != note || CurrentTab() != tab)
            return;
          continue;
        }
      }
      entry.idAttachment = id;
      frame.FTopOffs = scroll;
      scroll += frame.FInitHeight + 10;
      ++shown;
    }
  }
  HRPan->setVisible(scroll > 0);
  if (scroll > 0)
    scroll += qRound(30 * logicalDpiY() / 96.0);
  for (size_t rest = shown; rest < FPDFFrames.size(); ++rest)
  {
    TFramePdf& frame = *FPDFFrames[rest].Frame;
    frame.Viewer().Clear();
    frame.ClearMessage();
    frame.hide();
    frame.SetFileName(QString());
    frame.FTopOffs = -1;
    FPDFFrames[rest].idAttachment.clear();
  }
  SetAdditionalScroll(scroll);
  UpdatePDFPosAndVis();
}

void TRichEditFrame::CreateFrames(int count)
{
  while (int(FPDFFrames.size()) < count)
    FPDFFrames.push_back({QString(), new TFramePdf(Editor->viewport())});
}

bool TRichEditFrame::HasPDFFrames() const
{
  return std::any_of(FPDFFrames.begin(), FPDFFrames.end(),
                     [](const TPdfEntry& entry) { return entry.Frame->FTopOffs >= 0; });
}

void TRichEditFrame::HidePdfFrames(bool forget)
{
  SetAdditionalScroll(0);
  HRPan->hide();
  for (TPdfEntry& entry : FPDFFrames)
  {
    entry.Frame->FTopOffs = -1;
    if (forget)
      entry.idAttachment.clear();
  }
  UpdatePDFPosAndVis();
}

int TRichEditFrame::PdfLeft() const
{
  return qRound(FGeometry.Left * PageScale()) - Editor->horizontalScrollBar()->value() +
         qRound(PageInset * logicalDpiX() / 96.0);
}

void TRichEditFrame::UpdatePDFPosAndVis()
{
  if (FPDFFrames.empty())
    return;
  QWidget* view = Editor->viewport();
  const int scaled15 = qRound(PageInset * logicalDpiX() / 96.0);
  const int left = PdfLeft();
  // The end of the text on the view: the page's height less the room below it, less the scroll.
  const int end = qRound(FDocument->documentLayout()->documentSize().height()) - FAdditionalScroll -
                  Editor->verticalScrollBar()->value();
  const int room = std::max(0, view->width() - left - scaled15);
  if (HRPan->isVisible())
    HRPan->setGeometry(left, end, room, 1);
  for (const TPdfEntry& entry : FPDFFrames)
  {
    TFramePdf& frame = *entry.Frame;
    if (frame.FTopOffs < 0)
    {
      frame.hide();
      continue;
    }
    const int top = end + frame.FTopOffs + qRound(30 * logicalDpiY() / 96.0);
    frame.setGeometry(left, top, std::min(frame.FInitWidth, room), std::min(frame.FInitHeight, view->height() - top));
    frame.setVisible(top <= view->height() && top + frame.FInitHeight >= 0);
  }
}

void TRichEditFrame::SetRVBackColor()
{
  // The page's colour is the tab's, not the text's: the page paints it under the text.
  const TNoteTab* tab = CurrentTab();
  const TColor fallback = NoteDefaultPageColor();
  const QColor color = tab && tab->FBackColor != NoteTabNoColor ? ColorToQColor(TColor(tab->FBackColor))
                       : fallback != clNone                     ? ColorToQColor(fallback)
                                                                : QApplication::palette().color(QPalette::Base);
  QPalette page = Editor->palette();
  if (page.color(QPalette::Base) == color)
    return;
  page.setColor(QPalette::Base, color);
  Editor->setPalette(page);
}

TNoteTabStore TRichEditFrame::StoreState() const
{
  TNoteTabStore state;
  state.Modified = FDocument->isModified();
  state.Caret = Editor->textCursor().selectionStart();
  state.ResizedPictureTags = FResizedPictures;
  if (GNoteRulers)
    state.Margins = std::array<int16_t, 4>{int16_t(GMargins.Left), int16_t(GMargins.Right), int16_t(GMargins.Top),
                                           int16_t(GMargins.RulerItem)};
  return state;
}

bool TRichEditFrame::Store()
{
  // Stores still being written go first, so the vault takes the pages in the order they were
  // stored and holds this one when the call returns.
  FinishBackgroundStores();
  TNoteTab* tab = CurrentTab();
  if (!tab || FReadOnly)
    return true;
  TDB& db = tab->GetDB();
  const TNoteTabStore state = StoreState();
  // One tab has no choice to remember.
  const int64_t selectedTab = FNote->GetTabs().Count() > 1 ? tab->GetidItem() : 0;
  try
  {
    db.StartTransaction(1);
    TNoteTabContent::Store(*tab, *FDocument, state, true);
    if (selectedTab != 0 && FNote->GetSelectedTab() != selectedTab)
    {
      FNote->SetSelectedTab(selectedTab);
      FNote->Store(true);
    }
    db.CommitTransaction(1);
  }
  catch (const Exception& error)
  {
    // Nothing half-written stays, and the editor keeps the text for the next store.
    if (db.InTransaction(1))
      db.RollbackTransaction(1);
    LogAdd("Note tab not stored: " + error.Message());
    if (OnStoreError)
      OnStoreError(error.Message());
    return false;
  }
  FDocument->setModified(false);
  FUnstored.erase(tab->GetidItem());
  SaveStyles();
  return true;
}

void TRichEditFrame::Done()
{
  // A list's item search runs on a connection of the note's vault, which may close after this.
  delete FPopListForm.data();
  Store();
  LetNoteGo();
}

void TRichEditFrame::LetNoteGo()
{
  FNote = nullptr;
  FTabIndex = -1;
  FShowingTabs = true;
  TabsTC->Tabs().Clear();
  FShowingTabs = false;
  FDocument->clear();
  FDocument->setModified(false);
  setEnabled(false);
  UpdateReadOnly();
  AttachmFilesFrame1->NoteTabID = 0;
  if (AttachmFilesFrame)
    AttachmFilesFrame->NoteTabID = 0;
  AttachmFilesFrame1->Done();
  UpdatePDFFrames();
}

void TRichEditFrame::UpdateReadOnly()
{
  TNoteTab* tab = CurrentTab();
  FReadOnly = !tab || tab->GetReadOnly() || FUnreadable;
  Editor->setReadOnly(FReadOnly);
  // A read-only page still lets the user select and copy.
  Editor->setTextInteractionFlags(FReadOnly ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                            : Qt::TextEditorInteraction);
  NoticeLbl->setText(FUnreadable ? GetLangStr(UnreadableTabText) : QString());
  NoticeLbl->setVisible(FUnreadable);
}

bool TRichEditFrame::WordWrap()
{
  return GNoteWordWrap;
}

void TRichEditFrame::SetWordWrap(bool wrap)
{
  GNoteWordWrap = wrap;
  for (TRichEditFrame* frame : GFrames)
    frame->ScaleUpdate();
}

bool TRichEditFrame::Rulers()
{
  return GNoteRulers;
}

bool TRichEditFrame::LineNumbers()
{
  return GNoteLineNumbers;
}

void TRichEditFrame::LineNumbersExecute()
{
  GNoteLineNumbers = !GNoteLineNumbers;
  for (TRichEditFrame* frame : GFrames)
  {
    frame->RVLinesPB->setVisible(GNoteLineNumbers);
    // The rulers' corner follows the vertical ruler, which the gutter moves.
    frame->ScaleUpdate();
  }
}

void TRichEditFrame::ShowPDFExecute()
{
  NoteShowPDF = !NoteShowPDF;
  for (TRichEditFrame* frame : GFrames)
    frame->UpdatePDFFrames();
}

void TRichEditFrame::RulerExecute()
{
  GNoteRulers = !GNoteRulers;
  if (!GNoteRulers)
    GMargins = TNoteMargins();
  for (TRichEditFrame* frame : GFrames)
    frame->ScaleUpdate();
}

TRichEditFrame::TNoteMargins TRichEditFrame::Margins()
{
  return GMargins;
}

void TRichEditFrame::SetMargins(const TNoteMargins& margins)
{
  GMargins = margins;
}

TRichEditFrame::TPageGeometry TRichEditFrame::PageGeometry(int W, int M)
{
  TPageGeometry page;
  page.Top = GMargins.Top;
  page.Left = GMargins.Left + PageInset;
  page.MarginRight = GMargins.Right;
  // Without the rulers the right margin keeps its size on screen whatever the zoom.
  page.Right = GNoteWordWrap || !GNoteRulers ? qRound((GMargins.Right + PageInset) * 100.0 / GZoom) : PageInset;
  if (GNoteWordWrap)
  {
    page.PageWidth = W;
    return page;
  }
  if (GNoteRulers && GMargins.Right != 0)
  {
    // The text exactly as wide as the rulers set it, so that a drag of one margin leaves the
    // other where it was.
    page.PageWidth = std::max(GMargins.Right + page.Left + PageInset, W);
    page.Right = page.PageWidth - page.Left - GMargins.Right;
  }
  else
  {
    page.PageWidth = std::max(W, M + page.Left + page.Right);
    if (GNoteRulers)
      page.MarginRight = page.PageWidth - page.Left - page.Right;
  }
  page.HorizontalScroll = page.PageWidth > W;
  return page;
}

double TRichEditFrame::PageScale() const
{
  return GZoom / 100.0 * Editor->logicalDpiX() / 96.0;
}

void TRichEditFrame::SetPageMargins(QTextDocument& document, int left, int top)
{
  QTextFrame* root = document.rootFrame();
  QTextFrameFormat format = root->frameFormat();
  if (format.leftMargin() == left && format.topMargin() == top && format.rightMargin() == 0)
    return;
  // The page's margins are no change of the text the user would store.
  const bool modified = document.isModified();
  format.setLeftMargin(left);
  format.setTopMargin(top);
  format.setRightMargin(0);
  root->setFrameFormat(format);
  document.setModified(modified);
}

void TRichEditFrame::ScaleUpdate()
{
  ApplyZoom();
  if (FPicturesWrap != GNoteWordWrap)
  {
    // The pictures the user did not size change their size with the mode.
    FPicturesWrap = GNoteWordWrap;
    FDocument->markContentsDirty(0, FDocument->characterCount());
  }
  const double scale = PageScale();
  FLaidOutWidth = Editor->viewport()->width();
  const int W = qRound(Editor->viewport()->width() / scale);
  FGeometry = PageGeometry(W, FContentWidth);
  if (GNoteRulers)
    GMargins.Right = FGeometry.MarginRight;
  SetPageMargins(*FDocument, FGeometry.Left, FGeometry.Top);
  ApplyAdditionalScroll();
  // The text's width, from the page's left edge to its right margin; the margins within it grow
  // with the zoom as the text does.
  const int textWidth = qRound((FGeometry.PageWidth - FGeometry.Right) * scale);
  if (Editor->lineWrapColumnOrWidth() != textWidth)
    Editor->setLineWrapColumnOrWidth(textWidth);
  const Qt::ScrollBarPolicy sideways = FGeometry.HorizontalScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  if (Editor->horizontalScrollBarPolicy() != sideways)
    Editor->setHorizontalScrollBarPolicy(sideways);
  UpdateRulers();
  if (FNote)
    Editor->ensureCursorVisible();
}

void TRichEditFrame::ContentChanged(int position, int added)
{
  // Typed text needs no wider page; a picture or a table may.
  if (added <= 0)
    return;
  QTextCursor changed(FDocument.get());
  changed.setPosition(std::min(position + added, FDocument->characterCount() - 1));
  bool object = false;
  for (int at = position; at < position + added && !object; ++at)
    object = FDocument->characterAt(at) == QChar::ObjectReplacementCharacter;
  if (!object && !changed.currentTable())
    return;
  const int needed = MinimumContentWidth(*FDocument, position, position + added);
  if (needed <= FContentWidth)
    return;
  FContentWidth = needed;
  ScaleUpdate();
}

void TRichEditFrame::UpdateRulers()
{
  RulerH->setVisible(GNoteRulers);
  RulerV->setVisible(GNoteRulers);
  RulerSel->setVisible(GNoteRulers);
  if (!GNoteRulers)
    return;
  RulerSel->SetActiveItem(GMargins.RulerItem);
  // The rulers just shown are placed now, so that the corner is where they are.
  layout()->activate();
  RulerSel->move(RulerV->x() + SPix(this, 2), RulerH->y() + SPix(this, 2));
  RulerSel->raise();
  const double scale = PageScale();
  const QPoint origin = Editor->viewport()->mapTo(this, QPoint(0, 0));
  RulerH->SetView(scale, origin.x() - RulerH->x() - Editor->horizontalScrollBar()->value());
  RulerH->SetPage(FGeometry.PageWidth, FGeometry.Left, FGeometry.Right);
  RulerV->SetView(scale, origin.y() - RulerV->y() - Editor->verticalScrollBar()->value());
  RulerV->SetPage(0, FGeometry.Top, 0);
  const QTextBlockFormat paragraph = Editor->textCursor().blockFormat();
  RulerH->SetIndents(paragraph.leftMargin(), paragraph.textIndent(), paragraph.rightMargin());
  RulerH->SetTabs(paragraph.tabPositions());
  RulerH->SetTabKind(RulerTabKind(GMargins.RulerItem));
}

QTextOption::TabType TRichEditFrame::RulerTabKind(int item)
{
  switch (item)
  {
  case TRVRulerItemSelector::riCenterTab: return QTextOption::CenterTab;
  case TRVRulerItemSelector::riRightTab: return QTextOption::RightTab;
  case TRVRulerItemSelector::riDecimalTab: return QTextOption::DelimiterTab;
  default: return QTextOption::LeftTab;
  }
}

void TRichEditFrame::RulerTabsChanged()
{
  // A paragraph keeps no more stops than its RTF can carry, so that none is lost when stored.
  if (FReadOnly || RulerH->Tabs().size() > RTFUnits::MaxTabStops)
  {
    UpdateRulers();
    return;
  }
  // The stops go to every paragraph of the selection, as one step to undo.
  QTextBlockFormat tabs;
  tabs.setTabPositions(RulerH->Tabs());
  QTextCursor selection = Editor->textCursor();
  selection.mergeBlockFormat(tabs);
  UpdateRulers();
}

void TRichEditFrame::RulerIndentChanged()
{
  if (FReadOnly)
  {
    UpdateRulers();
    return;
  }
  // The indents go to every paragraph of the selection, as one step to undo.
  QTextBlockFormat indents;
  indents.setLeftMargin(std::round(RulerH->LeftIndent()));
  indents.setTextIndent(std::round(RulerH->FirstLineIndent()));
  indents.setRightMargin(std::round(RulerH->RightIndent()));
  QTextCursor selection = Editor->textCursor();
  selection.mergeBlockFormat(indents);
  UpdateRulers();
}

void TRichEditFrame::RulerMarginChanged()
{
  GMargins.Top = qRound(RulerV->StartMargin());
  GMargins.Left = std::max(0, int(qRound(RulerH->StartMargin())) - PageInset);
  // With the page as wide as the window the right margin is kept as it shows on screen, else
  // as the width of the text.
  GMargins.Right = GNoteWordWrap ? qRound(RulerH->EndMargin() * GZoom / 100.0) - PageInset
                                 : qRound(RulerH->PageLength() - RulerH->StartMargin() - RulerH->EndMargin());
  for (TRichEditFrame* frame : GFrames)
    frame->ScaleUpdate();
}

void TRichEditFrame::ProcessResizedIndexes(QTextDocument& document, const QString& list)
{
  FResizedPictures.clear();
  QSet<int> sized;
  for (const QString& number : list.split(u',', Qt::SkipEmptyParts))
    sized.insert(number.trimmed().toInt());
  int ordinal = 0;
  // Tags are given once the walk is over, as a new format would change the fragments walked.
  std::vector<std::pair<int, QTextCharFormat>> untagged;
  for (const auto& [position, format] : TNoteTabContent::OwnPictures(document))
  {
    QTextCharFormat tagged = format;
    const QString tag = TagPicture(tagged);
    if (tagged != format)
      untagged.emplace_back(position, tagged);
    if (sized.contains(ordinal++))
      FResizedPictures.insert(tag);
  }
  for (const auto& [position, format] : untagged)
  {
    QTextCursor picture(&document);
    picture.setPosition(position);
    picture.setPosition(position + 1, QTextCursor::KeepAnchor);
    picture.setCharFormat(format);
  }
}

int TRichEditFrame::SelectedPicture() const
{
  const QTextCursor cursor = Editor->textCursor();
  if (cursor.selectionEnd() - cursor.selectionStart() != 1)
    return -1;
  QTextCursor after(FDocument.get());
  after.setPosition(cursor.selectionEnd());
  return IsPicture(after.charFormat()) ? cursor.selectionStart() : -1;
}

int TRichEditFrame::PictureAtCaret() const
{
  if (const int selected = SelectedPicture(); selected >= 0)
    return selected;
  const QTextCursor cursor = Editor->textCursor();
  if (cursor.hasSelection())
    return -1;
  for (const int position : {cursor.position(), cursor.position() - 1})
  {
    if (position < 0)
      continue;
    QTextCursor after(FDocument.get());
    after.setPosition(position);
    if (!after.movePosition(QTextCursor::NextCharacter) || after.position() != position + 1)
      continue;
    if (IsPicture(after.charFormat()))
      return position;
  }
  return -1;
}

void TRichEditFrame::ImageSaveExecute()
{
  const int position = PictureAtCaret();
  if (position < 0)
    return;
  QTextCursor after(FDocument.get());
  after.setPosition(position + 1);
  QByteArray format;
  const QByteArray bytes = PictureFileData(*FDocument, after.charFormat().toImageFormat().name(), format);
  if (bytes.isEmpty())
    return;
  const bool jpeg = format == "jpeg";
  const QString proposed = jpeg ? QStringLiteral("picture.jpg") : QStringLiteral("picture.png");
  const QString filter = jpeg ? QStringLiteral("JPEG (*.jpg *.jpeg)") : QStringLiteral("PNG (*.png)");
  const QString fileName =
    OnChooseImageFile ? OnChooseImageFile(proposed, filter) : QFileDialog::getSaveFileName(window(), QString(), proposed, filter);
  if (fileName.isEmpty())
    return;
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    PromptMessageBox(GetLangStr(FileNotWrittenText).arg(fileName), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
}

void TRichEditFrame::InsImageExecute()
{
  if (!FNote || FReadOnly)
    return;
  const QString filter = QStringLiteral("All (*.png *.gif *.jpg *.jpeg *.bmp *.ico);;PNG (*.png);;GIF (*.gif);;"
                                        "JPEG (*.jpg *.jpeg);;BMP (*.bmp);;ICO (*.ico)");
  const QStringList files =
    OnChoosePictureFiles ? OnChoosePictureFiles(filter) : QFileDialog::getOpenFileNames(window(), QString(), QString(), filter);
  if (!files.isEmpty())
    InsertPictureFiles(files, Editor->textCursor());
}

void TRichEditFrame::ImagePropMIClick()
{
  const int position = PictureAtCaret();
  if (position < 0 || FReadOnly)
    return;
  QTextCursor item(FDocument.get());
  item.setPosition(position);
  item.setPosition(position + 1, QTextCursor::KeepAnchor);
  QTextImageFormat format = item.charFormat().toImageFormat();
  const QImage picture = FDocument->resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>();
  TfrmRVItemProp dialog(window());
  dialog.setWindowTitle(GetLangStr(/*lang*/ 8800));
  const int shownWidth = qRound(format.width()), shownHeight = qRound(format.height());
  dialog.SetGraphic(picture, shownWidth, shownHeight, false);
  if (dialog.ShowParentModal() != IDOK)
    return;
  const QString tag = TagPicture(format);
  int width = dialog.ImageWidthResult(), height = dialog.ImageHeightResult();
  if (const QImage replaced = dialog.ResultImage(); !replaced.isNull())
  {
    // The new picture goes into the text as its PNG; it shows at its own size.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    replaced.save(&buffer, "PNG");
    format.setName(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64()));
    width = height = 0;
  }
  if (width > 0)
    format.setWidth(width);
  else
    format.clearProperty(QTextFormat::ImageWidth);
  if (height > 0)
    format.setHeight(height);
  else
    format.clearProperty(QTextFormat::ImageHeight);
  // Sized by the user only while both sizes are the user's and one of them changed.
  if (width <= 0 || height <= 0)
    FResizedPictures.remove(tag);
  else if (width != shownWidth || height != shownHeight)
    FResizedPictures.insert(tag);
  item.setCharFormat(format);
  UpdateSizeHandles();
}

QRectF TRichEditFrame::PictureRect(int position) const
{
  if (position < 0)
    return QRectF();
  const QTextBlock block = FDocument->findBlock(position);
  const QTextLayout* layout = block.layout();
  const QTextLine line = layout->lineForTextPosition(position - block.position());
  if (!line.isValid())
    return QRectF();
  QTextCursor after(FDocument.get());
  after.setPosition(position + 1);
  const QSizeF size = FPictures->intrinsicSize(FDocument.get(), position, after.charFormat());
  const QPointF origin = layout->position() + QPointF(line.cursorToX(position - block.position()),
                                                      line.y() + line.ascent() - size.height());
  return QRectF(origin - QPointF(Editor->horizontalScrollBar()->value(), Editor->verticalScrollBar()->value()),
                size);
}

void TRichEditFrame::UpdateSizeHandles()
{
  const QRectF picture = FReadOnly ? QRectF() : PictureRect(SelectedPicture());
  for (TPictureHandle* handle : SizeHandles)
  {
    if (picture.isEmpty())
    {
      handle->hide();
      continue;
    }
    const QPointF at(handle->FRight ? picture.right() : picture.center().x(),
                     handle->FBottom ? picture.bottom() : picture.center().y());
    handle->move((at - QPointF(3, 3)).toPoint());
    handle->show();
    handle->raise();
  }
}

void TRichEditFrame::ItemResize(const TPictureHandle& handle, const QPoint& moved)
{
  const int position = SelectedPicture();
  if (position < 0 || FReadOnly)
    return;
  QTextCursor picture(FDocument.get());
  picture.setPosition(position);
  picture.setPosition(position + 1, QTextCursor::KeepAnchor);
  QTextImageFormat format = picture.charFormat().toImageFormat();
  const QSizeF before = FPictures->PageSize(*FDocument, position, format);
  if (before.isEmpty())
    return;
  const double scale = PageScale();
  double width = before.width() + (handle.FRight ? moved.x() / scale : 0);
  double height = before.height() + (handle.FBottom ? moved.y() / scale : 0);
  // The corner keeps the picture's shape.
  if (handle.FRight && handle.FBottom)
    height = width * before.height() / before.width();
  format.setWidth(std::max(8.0, std::round(width)));
  format.setHeight(std::max(8.0, std::round(height)));
  FResizedPictures.insert(TagPicture(format));
  picture.setCharFormat(format);
  Editor->setTextCursor(picture);
  UpdateSizeHandles();
}

bool TRichEditFrame::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == Editor && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress))
  {
    auto* key = static_cast<QKeyEvent*>(event);
    if (EditorShortcut(key, event->type() == QEvent::ShortcutOverride))
    {
      event->accept();
      return true;
    }
    // Tab and Shift+Tab go from cell to cell in a table; at its last cell Tab is typed.
    if (event->type() == QEvent::KeyPress &&
        ((key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) || key->key() == Qt::Key_Backtab))
    {
      QTextCursor cursor = Editor->textCursor();
      if (MoveToNextCell(cursor, key->key() == Qt::Key_Backtab))
      {
        Editor->setTextCursor(cursor);
        return true;
      }
    }
    if (event->type() == QEvent::KeyPress && RichViewEditKeyDown(key))
      return true;
    // Enter in a paragraph that begins with a check box owes the new paragraph one.
    if (event->type() == QEvent::KeyPress && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        key->modifiers() == Qt::NoModifier && !FReadOnly)
    {
      const QTextBlock block = Editor->textCursor().block();
      if (block.length() > 1 && RVItemIsCheckbox(*FDocument, block.position()))
        FAddCheckbox = true;
    }
  }
  if (watched == Editor && event->type() == QEvent::KeyRelease)
    RichViewEditKeyUp(static_cast<QKeyEvent*>(event));
  // Entering the page takes a search's marks away.
  if (watched == Editor && event->type() == QEvent::FocusIn)
    ClearMarks();
  if (watched == Editor->viewport())
  {
    switch (event->type())
    {
    case QEvent::MouseButtonPress: RichViewEditRVMouseDown(static_cast<QMouseEvent*>(event)); break;
    case QEvent::MouseButtonRelease:
      if (RichViewEditRVMouseUp(static_cast<QMouseEvent*>(event)))
        return true;
      break;
    case QEvent::MouseMove: RichViewEditMouseMove(static_cast<QMouseEvent*>(event)); break;
    case QEvent::Paint:
    {
      // Under the page's text, where the editor draws the document next.
      QPainter painter(Editor->viewport());
      const QScrollBar* across = Editor->horizontalScrollBar();
      const int left = Editor->isRightToLeft() ? across->maximum() - across->value() : across->value();
      PaintTableBackgrounds(painter, *Editor->document(), QPointF(-left, -Editor->verticalScrollBar()->value()),
                            static_cast<QPaintEvent*>(event)->rect());
      break;
    }
    case QEvent::Wheel:
      if (RichViewEditMouseWheel(static_cast<QWheelEvent*>(event)))
        return true;
      break;
    default: break;
    }
  }
  if (watched == FontsCB || (FontsCB && watched == FontsCB->lineEdit()))
  {
    if (event->type() == QEvent::FocusIn)
      FontsCBEnter();
    else if (event->type() == QEvent::FocusOut)
      FontsCBExit();
  }
  // A click with Ctrl or Alt, or with the middle button on a link, opens what the text links to.
  if (watched == Editor->viewport() && event->type() == QEvent::MouseButtonRelease && !CopyFormatOn())
  {
    const auto* release = static_cast<QMouseEvent*>(event);
    const QPoint point = release->position().toPoint();
    const bool modified = release->button() == Qt::LeftButton &&
                          (release->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if ((modified || (release->button() == Qt::MiddleButton && LinkUnder(point))) && JumpAt(point))
      return true;
  }
  // The format painter gives its format where the mouse lets go, with any button but the right.
  if (watched == Editor->viewport() && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() != Qt::RightButton && CopyFormatOn())
  {
    QTimer::singleShot(0, this, [this] { ApplyCopyFormat(); });
  }
  const bool zone = watched == FDropInlineForm || watched == FDropAttachForm || watched == FDropLinkForm;
  if (zone || watched == Editor->viewport())
  {
    switch (event->type())
    {
    case QEvent::DragEnter:
      if (zone)
      {
        // From the page onto a zone: the zones stay, and the one under the pointer lights.
        auto* drag = static_cast<QDragEnterEvent*>(event);
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        RichViewEditOleDragOver(drag);
        return true;
      }
      return RichViewEditOleDragEnter(static_cast<QDragEnterEvent*>(event));
    case QEvent::DragMove: return RichViewEditOleDragOver(static_cast<QDragMoveEvent*>(event));
    case QEvent::DragLeave:
      if (FDraggedFiles.isEmpty())
        break;
      RichViewEditOleDragLeave();
      return zone;
    case QEvent::Drop:
    {
      auto* drop = static_cast<QDropEvent*>(event);
      // A zone is no child of the page's view: through the screen.
      const QPoint point =
        Editor->viewport()->mapFromGlobal(static_cast<QWidget*>(watched)->mapToGlobal(drop->position().toPoint()));
      return RichViewEditOleDrop(drop, point);
    }
    default: break;
    }
  }
  if (watched == ZoomLbl && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
  {
    ScalePM->popup(ZoomLbl->mapToGlobal(QPoint(0, ZoomLbl->height())));
    return true;
  }
  // A click on a picture selects it, so that its size handles show.
  if (watched == Editor->viewport() && event->type() == QEvent::MouseButtonPress)
  {
    const auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() == Qt::LeftButton && press->modifiers() == Qt::NoModifier)
    {
      const QPointF point = press->position() + QPointF(Editor->horizontalScrollBar()->value(),
                                                        Editor->verticalScrollBar()->value());
      const int hit = FDocument->documentLayout()->hitTest(point, Qt::FuzzyHit);
      for (const int position : {hit, hit - 1})
      {
        if (position < 0)
          continue;
        QTextCursor picture(FDocument.get());
        picture.setPosition(position);
        picture.setPosition(position + 1, QTextCursor::KeepAnchor);
        if (IsPicture(picture.charFormat()) && PictureRect(position).contains(press->position()))
        {
          Editor->setTextCursor(picture);
          Editor->setFocus();
          return true;
        }
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool TRichEditFrame::RichViewEditOleDragEnter(QDragEnterEvent* event)
{
  GetFileListFromObj(event->mimeData(), FDraggedFiles);
  if (FDraggedFiles.isEmpty() || !FNote)
  {
    FDraggedFiles.clear();
    return false;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  // Pictures may go into the text only where it can be typed into.
  const bool pictures = !FReadOnly && std::all_of(FDraggedFiles.begin(), FDraggedFiles.end(), IsPictureFile);
  const QRect area = Editor->viewport()->rect().adjusted(SPix(this, 20), 0, -SPix(this, 20), 0);
  const QPoint origin = Editor->viewport()->mapTo(this, area.topLeft());
  const int H = area.height();
  const auto place = [&](TDropForm* form, int top, int height) {
    form->ShowInBounds(origin.x(), origin.y() + top, area.width(), height, event->buttons());
    form->raise();
  };
  if (pictures)
  {
    const int h = (H - SPix(this, 80)) / 3;
    place(FDropInlineForm, SPix(this, 20), h);
    place(FDropAttachForm, SPix(this, 40) + h, h);
    place(FDropLinkForm, SPix(this, 60) + 2 * h, h);
  }
  else
  {
    FDropInlineForm->hide();
    const int h = (H - SPix(this, 60)) / 2;
    place(FDropAttachForm, SPix(this, 20), h);
    place(FDropLinkForm, SPix(this, 40) + h, h);
  }
  for (TDropForm* form : {FDropInlineForm, FDropAttachForm, FDropLinkForm})
    if (form->isVisible())
      form->CheckMouse(event->buttons());
  return true;
}

bool TRichEditFrame::RichViewEditOleDragOver(QDragMoveEvent* event)
{
  if (FDraggedFiles.isEmpty())
    return false;
  event->setDropAction(Qt::CopyAction);
  event->accept();
  for (TDropForm* form : {FDropInlineForm, FDropAttachForm, FDropLinkForm})
    if (form->isVisible())
      form->CheckMouse(event->buttons());
  return true;
}

void TRichEditFrame::RichViewEditOleDragLeave()
{
  // From the page onto a zone leaves the one and enters the other: the zones stay while the
  // pointer is still over the page.
  const QPoint pointer = Editor->viewport()->mapFromGlobal(QCursor::pos());
  const QWidget* under = QApplication::widgetAt(QCursor::pos());
  if (under && isAncestorOf(under) && Editor->viewport()->rect().contains(pointer))
    return;
  HideDropZones();
  FDraggedFiles.clear();
}

void TRichEditFrame::HideDropZones()
{
  for (TDropForm* form : {FDropInlineForm, FDropAttachForm, FDropLinkForm})
    form->hide();
}

bool TRichEditFrame::RichViewEditOleDrop(QDropEvent* event, const QPoint& viewportPoint)
{
  if (FDraggedFiles.isEmpty())
    return RichViewEditDropData(event, viewportPoint);
  FDropInline = FDropInlineForm->isVisible() && FDropInlineForm->Active();
  FDropAttachment = FDropAttachForm->isVisible() && FDropAttachForm->Active();
  FDropLink = FDropLinkForm->isVisible() && FDropLinkForm->Active();
  QStringList files;
  GetFileListFromObj(event->mimeData(), files);
  FDraggedFiles.clear();
  if (files.isEmpty())
  {
    HideDropZones();
    return false;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  // The files are taken once the drop is over: the other program waits for its end, and taking
  // them may ask the user or show progress.
  const bool inlineZone = FDropInline, attach = FDropAttachment, link = FDropLink;
  QTimer::singleShot(0, this, [this, files, viewportPoint, inlineZone, attach, link] {
    HideDropZones();
    FDropInline = inlineZone;
    FDropAttachment = attach;
    FDropLink = link;
    DropFiles(files, viewportPoint);
  });
  return true;
}

void TRichEditFrame::DropFiles(const QStringList& files, const QPoint& viewportPoint)
{
  if (files.isEmpty() || !FNote)
    return;
  static const QStringList single = {".png", ".jpg", ".jpeg", ".bmp", ".gif", ".ico"};
  const QString first = files.first().toLower();
  const bool onePicture = files.size() == 1 && !FDropAttachment && !FDropLink &&
                          std::any_of(single.begin(), single.end(), [&](const QString& e) { return first.endsWith(e); });
  if ((FDropInline || onePicture) && !FReadOnly)
  {
    InsertPictureFiles(files, Editor->cursorForPosition(viewportPoint));
    return;
  }
  const int mode = FDropAttachment ? TAttachmentsFrame::amAttach
                   : FDropLink     ? TAttachmentsFrame::amLink
                                   : TAttachmentsFrame::amAsk;
  AttachmFilesFrame1->AddFiles(files, mode, true);
}

void TRichEditFrame::InsertPictureFiles(const QStringList& files, QTextCursor cursor)
{
  cursor.beginEditBlock();
  for (const QString& file : files)
  {
    // Read within the limits of any picture of the page; a file that is none is left out.
    QFile source(file);
    if (source.size() <= TRichDocument::MaxPictureBytes && source.open(QIODevice::ReadOnly))
      InsertPictureData(cursor, source.read(TRichDocument::MaxPictureBytes));
  }
  cursor.endEditBlock();
  Editor->setTextCursor(cursor);
  Editor->setFocus();
}

void TRichEditFrame::FitZoomSlider()
{
  // In a narrow page the zoom slider gives way before the tabs do: the strip keeps room for the
  // shown tab's caption and the add button beside it.
  const int shown = TabsTC->TabIndex();
  const QString caption = shown >= 0 && shown < TabsTC->Tabs().Count() ? TabsTC->Tabs().Items(shown).Caption() : QString();
  const int tabs = TabsTC->fontMetrics().horizontalAdvance(caption) + SPix(this, 64);
  const int rest = ZoomPnl->sizeHint().width() - ZoomTB->width();
  ZoomTB->setFixedWidth(std::clamp(width() - tabs - rest, SPix(this, 30), SPix(this, 110)));
}

void TRichEditFrame::resizeEvent(QResizeEvent* event)
{
  QWidget::resizeEvent(event);
  UpdateToolbarItems();
  FitZoomSlider();
  // A page nobody sees yet takes its size at once: laid out for the size it had before, it would
  // show a word a line until the relayout. A user's resize waits for the relayout, which a drag
  // keeps putting off.
  if (!isVisible())
    ScaleUpdateForNewWidth();
  else if (!ScaleUpdateTimer->isActive())
    ScaleUpdateTimer->start();
  UpdatePDFPosAndVis();
}

void TRichEditFrame::showEvent(QShowEvent* event)
{
  QWidget::showEvent(event);
  UpdateToolbarItems();
  ScaleUpdateForNewWidth();
}

void TRichEditFrame::ScaleUpdateForNewWidth()
{
  // Shown again at the width it was laid out for, the page stays where the user scrolled it.
  if (Editor->viewport()->width() == FLaidOutWidth)
    return;
  ScaleUpdateTimer->stop();
  ScaleUpdate();
}

void TRichEditFrame::ScaleUpdateTimerTimer()
{
  ScaleUpdateTimer->stop();
  ScaleUpdate();
}

int TRichEditFrame::Zoom()
{
  return GZoom;
}

void TRichEditFrame::SetZoom(int percent)
{
  GZoom = std::clamp(percent, MinZoom, MaxZoom);
  for (TRichEditFrame* frame : GFrames)
  {
    frame->UpdateScaleControls();
    frame->ScaleUpdate();
  }
}

int TRichEditFrame::ZoomStep(int percent, bool up)
{
  const int next = up ? (percent / 10 + 1) * 10 : ((percent + 9) / 10 - 1) * 10;
  return std::clamp(next, MinZoom, MaxZoom);
}

int TRichEditFrame::ZoomOfSlider(int position)
{
  constexpr int middle = SliderRange / 2;
  position = std::clamp(position, 0, SliderRange);
  if (std::abs(position - middle) * 30 < SliderRange)
    return 100;
  if (position <= middle)
    return MinZoom + (100 - MinZoom) * position / middle;
  return 100 + (MaxZoom - 100) * (position - middle) / middle;
}

int TRichEditFrame::SliderOfZoom(int percent)
{
  constexpr int middle = SliderRange / 2;
  percent = std::clamp(percent, MinZoom, MaxZoom);
  if (percent <= 100)
    return (percent - MinZoom) * middle / (100 - MinZoom);
  return middle + (percent - 100) * middle / (MaxZoom - 100);
}

void TRichEditFrame::UpdateScaleControls()
{
  ZoomLbl->setText(QStringLiteral("%1%").arg(GZoom));
  const QSignalBlocker blocker(ZoomTB);
  // The slider keeps its place while it stands on a position of the same zoom.
  if (ZoomOfSlider(ZoomTB->value()) != GZoom)
    ZoomTB->setValue(SliderOfZoom(GZoom));
  ZoomOutBtn->setEnabled(GZoom > MinZoom);
  ZoomInBtn->setEnabled(GZoom < MaxZoom);
  // The panel and its buttons in the theme's shade, a button under the mouse in the selection's
  // colours; set anew only when the theme changed, as a new style lays the panel out again.
  const QString shade = Params::IsZELKDarkTheme() ? QStringLiteral("#141414") : QStringLiteral("#f5f5f5");
  if (ZoomPnl->property("shade").toString() == shade)
    return;
  ZoomPnl->setProperty("shade", shade);
  ZoomPnl->setAttribute(Qt::WA_StyledBackground);
  ZoomPnl->setStyleSheet(QStringLiteral("#ZoomPnl, #ZoomPnl QToolButton { background: %1; border: none; padding: 2px 6px;"
                                        " color: palette(window-text); }"
                                        " #ZoomPnl QToolButton:hover { background: palette(highlight);"
                                        " color: palette(highlighted-text); }")
                           .arg(shade));
}

void TRichEditFrame::ApplyZoom()
{
  if (GZoom == FAppliedZoom)
    return;
  SetLayoutZoom(*FDocument);
  FDocument->markContentsDirty(0, FDocument->characterCount());
}

void TRichEditFrame::SetLayoutZoom(QTextDocument& document)
{
  // The page is laid out for a device whose resolution is the screen's times the zoom: every
  // size in the text (its fonts, pictures, table widths, indents) grows or shrinks as the user
  // sees it, while the document and so what is stored stay as they are. At 100 % the editor's
  // own screen lays it out.
  FAppliedZoom = GZoom;
  QAbstractTextDocumentLayout* pageLayout = document.documentLayout();
  if (GZoom == 100)
  {
    pageLayout->setPaintDevice(nullptr);
    return;
  }
  constexpr double InchesPerMeter = 0.0254;
  const double dpiX = Editor->logicalDpiX() * GZoom / 100.0;
  const double dpiY = Editor->logicalDpiY() * GZoom / 100.0;
  FZoomDevice.setDotsPerMeterX(qRound(dpiX / InchesPerMeter));
  FZoomDevice.setDotsPerMeterY(qRound(dpiY / InchesPerMeter));
  pageLayout->setPaintDevice(&FZoomDevice);
}
