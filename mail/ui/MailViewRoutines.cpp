/*
 * Holds the helpers that mail windows share: encoding, folder and category menus, window
 * placement, text scaling and links, and the state of the two spam commands. What depends on the
 * selection reads it through the IMailView passed in; the one piece of shared state is the view
 * pointer that SetMailView stores and MailView returns. On a focus change MessagesVTFocusChanged
 * restarts the preview and updates both spam commands: each tests the account's filter, the
 * focused message and the folder type, and then UpdateSpamAction moves the shortcut and the
 * toolbar button to the command that shows.
 */
#include "mail/ui/MailViewRoutines.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPixmap>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QScreen>
#include <QWidget>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>
#include <cmath>
#include <functional>

#include "foundation/core/DesktopRect.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/MainForm.h"
#include "foundation/ui/Scaling.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/text/Charsets.h"
#include "foundation/text/Colors.h"
#include "foundation/text/URLScan.h"
#include "mail/ui/MailView.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/Message.h"
#include "model/types/Category.h"

namespace
{
constexpr int MarkAsSpamText = /*lang*/ 6142;
constexpr int MarkAsNotSpamText = /*lang*/ 6143;
constexpr int MarkAsSpamImage = 52;
constexpr int MarkAsNotSpamImage = 53;
// The configurable shortcut of whichever spam command shows.
constexpr int32_t SpamShortCutId = 808;
// The first item of a folder's submenu: the folder itself.
constexpr int ThisFolderText = /*lang*/ 6684;
constexpr int SpamFolderType = 6;

// Not owned here, and null until SetMailView is called, so callers of MailView must check it.
IMailView* CurrentView = nullptr;

int RoundHalfEven(double Value)
{
  // In the default rounding mode a half goes to the even neighbour: 12.5 gives 12 and 13.5 gives
  // 14.
  return int(std::nearbyint(Value));
}

// Shows or hides one spam command; when it shows, it takes the shortcut from the other and,
// just made visible, the toolbar button.
void UpdateSpamAction(IMailView& View, QAction* Action, QAction* Other, bool Visible, int Image, int Text)
{
  const bool Was = Action->isVisible();
  Action->setVisible(Visible);
  if (!Visible)
    return;
  // The other command gives up the shortcut first: Qt treats a key shared by two active actions as
  // ambiguous and triggers neither.
  Other->setShortcut(QKeySequence());
  Action->setShortcut(ShortCutToKeySequence(Params::GetShortCut(SpamShortCutId, false)));
  if (!Was)
    View.BindSpamButton(Action, Image, GetLangStr(Text));
}

// The type of the selected folder's special parent, or of the selected message's folder when no
// folder is selected; -2 when neither is there.
int SpamTestType(IMailView& View, bool High)
{
  // High matters only on this path; without a folder the message's own folder type is taken, which
  // is -1 when no account has that folder.
  if (TMailFolder* Folder = GetSelectedFolder(View))
    return High ? Folder->GetHighFolderType() : Folder->GetType();
  if (TMessage* Message = GetSelected(View))
    return GetFolderType(View, Message->GetidFolder());
  return -2;
}
}

uint8_t GetHighFolderType(TMailAccount* Account, int64_t idFolder)
{
  if (!Account)
    return 0;
  // Folders are loaded on first need; for an account that really has none, each call loads again.
  if (Account->GetFolders().Count() == 0)
    Account->LoadFolders();
  TMailFolder* Folder = Account->FindFolder(idFolder);
  return Folder ? uint8_t(Folder->GetHighFolderType()) : 0;
}

void UpdateEncodingsMenu(QMenu* Menu, const QString& CurrentCharSet, const std::function<void(const QString&)>& Click)
{
  Menu->setUpdatesEnabled(false);
  Menu->clear();
  auto* Group = new QActionGroup(Menu);
  QStringList Sets;
  GetCharSets(Sets);
  for (const QString& Line : Sets)
  {
    // A line is "caption|charset"; without a bar the whole line serves as both.
    const qsizetype Bar = Line.indexOf(u'|');
    const QString Name = Bar < 0 ? Line : Line.mid(Bar + 1);
    QAction* Item = Menu->addAction(Bar < 0 ? Line : Line.left(Bar));
    Item->setCheckable(true);
    Item->setActionGroup(Group);
    Item->setData(Name);
    Item->setToolTip(Name);
    Item->setChecked(!CurrentCharSet.isEmpty() && Name.compare(CurrentCharSet, Qt::CaseInsensitive) == 0);
    // Click and Name are captured by value because the action fires long after this function has
    // returned.
    QObject::connect(Item, &QAction::triggered, Menu, [Click, Name] { Click(Name); });
  }
  Menu->setUpdatesEnabled(true);
}

TRVScale RVScale(int Percent, int BaseFontSize)
{
  // 125 percent of 10 is 12.5, which rounds to 12; the spacing adds a tenth in whole numbers, here
  // 1, giving 13. Below size 10 it adds nothing.
  const int Size = RoundHalfEven(double(Percent) * BaseFontSize / 100);
  return {Size, Size + Size / 10};
}

TMailPages MakeMailPages(QWidget* Window, QVBoxLayout* WindowLayout)
{
  TMailPages Pages;
  Pages.PageControl1 = new QTabWidget(Window);
  Pages.PageControl1->setObjectName(QStringLiteral("PageControl1"));
  Pages.PageControl1->setDocumentMode(true);
  // Made without a parent: addTab below hands both pages to the tab widget, which then owns them.
  Pages.TextTS = new QWidget;
  Pages.TextTS->setObjectName(QStringLiteral("TextTS"));
  Pages.TextLayout = new QVBoxLayout(Pages.TextTS);
  Pages.TextLayout->setContentsMargins(0, 0, 0, 0);
  Pages.TextLayout->setSpacing(0);
  Pages.AttachmFilesFrame1 = new TAttachmFrame2(Pages.TextTS);
  Pages.AttachmFilesFrame1->setObjectName(QStringLiteral("AttachmFilesFrame1"));
  Pages.TextLayout->addWidget(Pages.AttachmFilesFrame1);
  Pages.AttachmTS = new QWidget;
  Pages.AttachmTS->setObjectName(QStringLiteral("AttachmTS"));
  auto* AttachLayout = new QVBoxLayout(Pages.AttachmTS);
  AttachLayout->setContentsMargins(0, 0, 0, 0);
  Pages.AttachmFilesFrame2 = new TAttachmFilesFrame(Pages.AttachmTS);
  Pages.AttachmFilesFrame2->setObjectName(QStringLiteral("AttachmFilesFrame2"));
  AttachLayout->addWidget(Pages.AttachmFilesFrame2);
  Pages.PageControl1->addTab(Pages.TextTS, QString());
  Pages.PageControl1->addTab(Pages.AttachmTS, QString());
  WindowLayout->addWidget(Pages.PageControl1, 1);
  return Pages;
}

void PlaceMailWindow(QWidget* Window, QSize Designed, const TRect& Bounds)
{
  // Empty bounds mean that no place is remembered yet, and the window gets its designed size and a
  // centred place.
  if (Bounds.Width() > 0 && Bounds.Height() > 0)
  {
    const TRect R = InDesktopRect(Bounds);
    Window->setGeometry(R.Left, R.Top, R.Width(), R.Height());
    return;
  }
  // A scaled screen may not have room for the whole designed size.
  const QRect Free = Window->screen()->availableGeometry();
  // Room for the frame: 30 above the client area for the title bar and the other 10 below it. With
  // unscaled sizes and a free area 1080 high, the client is at most 1040 high, and its top can
  // then only be 30, since 30 + 1040 + 10 = 1080.
  const int FrameRoom = SPix(Window, 40);
  const QSize Size = QSize(SPix(Window, Designed.width()), SPix(Window, Designed.height()))
                       .boundedTo(QSize(Free.width(), Free.height() - FrameRoom));
  Window->resize(Size);
  // Before the window manager framed the window its place is that of the client area: the
  // title bar takes the room above it.
  const int TitleRoom = SPix(Window, 30);
  const QWidget* Main = ApplicationMainForm();
  QRect Client(QPoint(0, 0), Size);
  Client.moveCenter((Main && Main->isVisible() ? Main->frameGeometry() : Free).center());
  // QRect::right() is the last pixel inside, hence the + 1. The inner max keeps the upper limit
  // from falling below the lower one, for which std::clamp is undefined.
  Client.moveLeft(std::clamp(Client.left(), Free.left(), std::max(Free.left(), Free.right() + 1 - Size.width())));
  Client.moveTop(
    std::clamp(Client.top(), Free.top() + TitleRoom,
               std::max(Free.top() + TitleRoom, Free.bottom() + 1 - Size.height() - (FrameRoom - TitleRoom))));
  Window->move(Client.topLeft());
}

void RememberMailWindowBounds(const QWidget* Window, TRect& Bounds)
{
  // In these states the geometry is not the one to restore, so Bounds keeps its last good value,
  // as it does for a window more than 6 pixels larger than the screen.
  if (!Window->isVisible() || Window->isMaximized() || Window->isMinimized())
    return;
  const QRect Screen = Window->screen()->geometry();
  const QRect R = Window->geometry();
  if (R.width() > Screen.width() + 6 || R.height() > Screen.height() + 6)
    return;
  // Left plus width, not R.right(), which is one less: left 100 and width 800 give 900. This is
  // the client area, the same rectangle that PlaceMailWindow sets.
  Bounds = TRect{R.left(), R.top(), R.left() + R.width(), R.top() + R.height()};
}

void LinkURLs(QTextEdit* View)
{
  // A paragraph break is one character in the plain text and one position in the document, so word
  // offsets serve as cursor positions. Formatting adds no characters, so they hold through the
  // loop.
  const QString Text = View->toPlainText();
  QTextCursor Cursor(View->document());
  for (const TURLWord& Word : FindURLWords(Text, false))
  {
    const QString Target = ConvertToURL(Text.mid(Word.Start, Word.Length), false);
    if (Target.isEmpty())
      continue;
    Cursor.setPosition(Word.Start);
    Cursor.setPosition(Word.Start + Word.Length, QTextCursor::KeepAnchor);
    QTextCharFormat Link;
    Link.setAnchor(true);
    Link.setAnchorHref(Target);
    Link.setFontUnderline(true);
    Link.setForeground(View->palette().color(QPalette::Link));
    // Merging keeps what Link does not set, such as the size given by RVSetScale.
    Cursor.mergeCharFormat(Link);
  }
}

void RVSetScale(QTextEdit* View, int Percent)
{
  const TRVScale Scale = RVScale(Percent, Params::MainForm.FontSize);
  QTextDocument* Document = View->document();
  QFont Font = Document->defaultFont();
  Font.setPointSize(std::max(1, Scale.FontSize));
  Document->setDefaultFont(Font);
  // The default font does not reach text that carries a size of its own, so the size is merged
  // into the whole document as well.
  QTextCursor All(Document);
  All.select(QTextCursor::Document);
  QTextCharFormat Chars;
  Chars.setFontPointSize(std::max(1, Scale.FontSize));
  All.mergeCharFormat(Chars);
  // "At least" the spacing, in points as the font: a taller picture still gets its room.
  QTextBlockFormat Block;
  // Points become pixels here: 13 points at 96 dpi are about 17.3 pixels.
  Block.setLineHeight(Scale.LineSpacing * View->logicalDpiY() / 72.0, QTextBlockFormat::MinimumHeight);
  All.mergeBlockFormat(Block);
}

void RVResizeImage(QTextEdit* View, int Position, int PictureWidth, int PictureHeight, int Width)
{
  if (PictureWidth <= 0)
    return;
  QTextCursor Cursor(View->document());
  Cursor.setPosition(Position);
  // With the one character at Position selected, the cursor stands behind it, and charFormat reads
  // the character before the cursor. Anything but a picture there is left alone.
  Cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
  QTextCharFormat Format = Cursor.charFormat();
  if (!Format.isImageFormat())
    return;
  QTextImageFormat Image = Format.toImageFormat();
  Image.setWidth(Width);
  // The height follows the picture's own proportions: 400 x 300 at width 200 becomes 150 high.
  Image.setHeight(RoundHalfEven(double(Width) * PictureHeight / PictureWidth));
  Cursor.setCharFormat(Image);
}

void SetMailView(IMailView* View)
{
  CurrentView = View;
}

IMailView* MailView()
{
  return CurrentView;
}

bool NodeIsSection(uint8_t Kind)
{
  return (Kind >= 100 && Kind <= 114) || Kind == 200 || Kind == 222;
}

TMailFolder* GetSelectedFolder(IMailView& View)
{
  return View.FocusedFolder();
}

int GetSelectedFolderType(IMailView& View)
{
  TMailFolder* Folder = GetSelectedFolder(View);
  return Folder ? Folder->GetHighFolderType() : -1;
}

TMessage* GetSelected(IMailView& View)
{
  // This is the focused row, not the selection: it can give a message while SelectedCount is 0.
  const int Row = View.FocusedRow();
  if (Row < 0 || NodeIsSection(View.RowKind(Row)))
    return nullptr;
  return View.RowMessage(Row);
}

int GetFolderType(IMailView& View, int64_t idFolder)
{
  TMailFolder* Folder = View.ViewAccounts().FindFolder(idFolder);
  return Folder ? Folder->GetType() : -1;
}

int64_t GetMessage(IMailView& View, int64_t idFolder, bool Forward, int64_t idMessage)
{
  // The list is searched only while it belongs to idFolder. Otherwise the result is 0, as it is
  // when the message is not listed or has no neighbour on that side.
  TMailFolder* Folder = GetSelectedFolder(View);
  if (!Folder || Folder->GetidItem() != idFolder)
    return 0;
  const int Count = View.RowCount();
  int Row = -1;
  for (int I = 0; I < Count && Row < 0; ++I)
    if (!NodeIsSection(View.RowKind(I)) && View.RowMessage(I) && View.RowMessage(I)->GetidItem() == idMessage)
      Row = I;
  if (Row < 0)
    return 0;
  // Steps over section rows, testing the range before RowKind is asked. With rows section, A,
  // section, B, forward from A ends at B, while backward runs to -1 and gives 0.
  do
    Row += Forward ? 1 : -1;
  while (Row >= 0 && Row < Count && NodeIsSection(View.RowKind(Row)));
  if (Row < 0 || Row >= Count || !View.RowMessage(Row))
    return 0;
  return View.RowMessage(Row)->GetidItem();
}

void MessagesVTFocusChanged(IMailView& View)
{
  // A busy view changes its selection in passing; nothing is updated until a later call finds it
  // idle.
  if (View.IsBusy())
    return;
  View.RestartPreviewTimer();
  View.EnableSelectionTool(View.SelectedCount() > 0);
  MarkAsSpamUpdate(View);
  MarkAsNotSpamUpdate(View);
}

bool SpamFilterEnabled(IMailView& View)
{
  bool SharedNode = false;
  TMailAccount* Account = View.FocusedAccount(SharedNode);
  // Under the shared-folders node the walk gives no account, so the folder's own account stands
  // in; with no folder focused the filter counts as off.
  if (SharedNode)
    if (TMailFolder* Folder = GetSelectedFolder(View))
      Account = Folder->GetAccount();
  if (!Account)
    return false;
  if (Account->GetidAccount() != TMailAccount::GlobalFoldersID)
    return Account->GetSpamFilter();
  // The shared folders belong to several accounts, so one account that uses them and has its
  // filter on is enough.
  TMailAccountList& Accounts = View.ViewAccounts();
  for (int I = 0; I < Accounts.Count(); ++I)
    if (Accounts.Get(I)->GetUseGlobalFolders() && Accounts.Get(I)->GetSpamFilter())
      return true;
  return false;
}

void MarkAsSpamUpdate(IMailView& View)
{
  // Outbox, Sent items, Deleted items, Drafts, Templates and Spam hold nothing to report.
  const int Type = SpamTestType(View, true);
  // Type 0 passes and 4 does not. Type 6 is the one that MarkAsNotSpamUpdate requires, so the two
  // commands cannot both show for the same selection.
  const bool Visible = SpamFilterEnabled(View) && GetSelected(View) && Type != -2 && !(Type >= 1 && Type <= 6);
  UpdateSpamAction(View, View.MarkAsSpam(), View.MarkAsNotSpam(), Visible, MarkAsSpamImage, MarkAsSpamText);
}

void MarkAsNotSpamUpdate(IMailView& View)
{
  const bool Visible = SpamFilterEnabled(View) && GetSelected(View) && SpamTestType(View, true) == SpamFolderType;
  QAction* Action = View.MarkAsNotSpam();
  UpdateSpamAction(View, Action, View.MarkAsSpam(), Visible, MarkAsNotSpamImage, MarkAsNotSpamText);
  // A focused message is enough to show the command, but at least one selected row is needed to
  // use it.
  if (Visible)
    Action->setEnabled(GetSelected(View) && View.SelectedCount() > 0);
}

void FillFolderMenu(QMenu* Menu, TMailAccountList& Accounts, int32_t Current, bool Copy,
                    const std::function<void(int32_t idFolder)>& Click)
{
  Menu->clear();
  // Adds the folders whose parent is idParent and calls itself for those with children; a
  // std::function is used because a plain lambda cannot name itself. A folder with children
  // becomes a submenu, so its own item goes inside, or it could not be picked.
  std::function<void(QMenu*, TMailAccount*, int64_t)> AddFolders = [&](QMenu* Into, TMailAccount* Account,
                                                                       int64_t idParent) {
    TMailFolderList& Folders = Account->GetFolders();
    for (int F = 0; F < Folders.Count(); ++F)
    {
      TMailFolder* Folder = Folders.Get(F);
      if (Folder->GetidParent() != idParent)
        continue;
      const int32_t idFolder = int32_t(Folder->GetidItem());
      // A single & in a menu caption marks the access key and is not drawn; "R&D" has to be passed
      // as "R&&D".
      const QString Caption = QString(Folder->GetName()).replace(u'&', QStringLiteral("&&"));
      bool HasChildren = false;
      for (int C = 0; C < Folders.Count() && !HasChildren; ++C)
        HasChildren = Folders.Get(C)->GetidParent() == Folder->GetidItem();
      QAction* Item;
      if (HasChildren)
      {
        QMenu* Sub = Into->addMenu(Caption);
        Item = Sub->addAction(GetLangStr(ThisFolderText));
        Sub->addSeparator();
        AddFolders(Sub, Account, Folder->GetidItem());
      }
      else
        Item = Into->addAction(Caption);
      Item->setObjectName(QStringLiteral("Folder%1").arg(idFolder));
      // Moving to the folder the message is already in is disabled; copying there is allowed.
      Item->setEnabled(Copy || idFolder != Current);
      QObject::connect(Item, &QAction::triggered, Menu, [Click, idFolder] { Click(idFolder); });
    }
  };
  for (int A = 0; A < Accounts.Count(); ++A)
  {
    TMailAccount* Account = Accounts.Get(A);
    // Accounts that use the shared folders get no submenu of their own, nor do those whose folder
    // list is empty; nothing is loaded here.
    if (Account->GetUseGlobalFolders() || Account->GetFolders().Count() == 0)
      continue;
    AddFolders(Menu->addMenu(QString(Account->GetName()).replace(u'&', QStringLiteral("&&"))), Account, 0);
  }
}

void FillCategoryMenu(QMenu* Menu, TDB& DB, int32_t Current, const std::function<void(int32_t idCategory)>& Click)
{
  constexpr int NoCategoryText = /*lang*/ 670;
  Menu->clear();
  TCategoryList Categories(DB);
  Categories.LoadForPick(Current);
  const auto add = [Menu, Current, &Click](const QString& Caption, int32_t idCategory, const QIcon& Icon) {
    QAction* Action = Menu->addAction(Icon, QString(Caption).replace(u'&', QLatin1String("&&")));
    Action->setCheckable(true);
    Action->setChecked(idCategory == Current);
    // The inner lambda copies Click, which the outer one holds only by reference and which may be
    // gone when the item is chosen.
    QObject::connect(Action, &QAction::triggered, Menu, [Click, idCategory] { Click(idCategory); });
  };
  // Id 0 stands for no category, so this item is the checked one when Current is 0.
  add(GetLangStr(NoCategoryText), 0, QIcon());
  const int Side = Menu->style()->pixelMetric(QStyle::PM_SmallIconSize);
  for (int I = 0; I < Categories.Count(); ++I)
  {
    const TCategory* Category = Categories.Get(I);
    QPixmap Swatch(Side, Side);
    // A new QPixmap has undefined pixels, so it is filled even for a category without a colour,
    // which gets a transparent swatch.
    Swatch.fill(Category->FColor == clNone ? QColor(Qt::transparent) : ColorToQColor(Category->FColor));
    add(Category->GetName(), Category->FidCategory, QIcon(Swatch));
  }
}
