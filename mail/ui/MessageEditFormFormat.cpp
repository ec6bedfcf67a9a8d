/*
 * Builds the compose window's menu bar and formatting bar and carries out their commands on
 * whichever body editor is in use, plain text or HTML. Commands are QActions found again by object
 * name, so the Format menu and the bar's overflow submenus reuse the ones made for the bar. A
 * click runs through Reported to a handler, which checks the mode and passes the change to the
 * editor. In return the editor's caret state ticks the buttons and fills the font boxes, with
 * FShowing set so that this does not count as a user's choice. Enabling and visibility are worked
 * out afresh whenever one of the main editing menus opens or the focus moves.
 */
#include "mail/ui/MessageEditForm.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "controls/DateTimeDialog.h"
#include "controls/FontNameDelegate.h"
#include "controls/FormatToolbar.h"
#include "controls/SelTBItemsDialog.h"
#include "controls/HyperlinkDialog.h"
#include "controls/InsertSymbolDialog.h"
#include "controls/TableParamDialog.h"
#include "controls/ToolbarIcons.h"
#include "foundation/net/UsageReport.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/InputTextDialog.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/PickMenus.h"
#include "foundation/ui/Scaling.h"
#include "mail/html/ComposeHTML.h"
#include "mail/html/HTMLToView.h"
#include "mail/ui/ComposeHTMLEdit.h"
#include "mail/ui/ComposeEntry.h"
#include "mail/ui/MailViewRoutines.h"
#include "mail/ui/PrintMessage.h"
#include "model/mail/Message.h"
#include "mail/ui/ReportedStep.h"
#include "relations/attachments/AttachmFrame2.h"

// The compose window's editing commands: its menus, the formatting bar over the HTML editor and
// what each command does in either mode.

namespace
{
// These numbers serve more than once: as language tags for the captions and, negated, as icon
// numbers and as tags in the bar's submenus and fold steps. Changing one therefore moves caption,
// icon and folding together.
constexpr int FileMenuText = /*lang*/ 100;
constexpr int NewText = /*lang*/ 101;
constexpr int PrintText = /*lang*/ 3501;
constexpr int CloseText = /*lang*/ 41;
constexpr int ToolsMenuText = /*lang*/ 155;
constexpr int PriorityText = /*lang*/ 1915;
constexpr int CharsetText = /*lang*/ 6064;
constexpr int EditMenuText = /*lang*/ 20;
constexpr int InsertMenuText = /*lang*/ 23;
constexpr int ViewMenuText = /*lang*/ 120;
constexpr int FormatMenuText = /*lang*/ 17288;
constexpr int UndoText = /*lang*/ 111;
constexpr int RedoText = /*lang*/ 112;
constexpr int CutText = /*lang*/ 113;
constexpr int CopyText = /*lang*/ 114;
constexpr int PasteText = /*lang*/ 115;
constexpr int SelectAllText = /*lang*/ 116;
constexpr int FindText = /*lang*/ 117;
constexpr int PastePlainText = /*lang*/ 444;
constexpr int BoldText = /*lang*/ 450;
constexpr int ItalicText = /*lang*/ 451;
constexpr int UnderlineText = /*lang*/ 452;
constexpr int FontColorText = /*lang*/ 455;
constexpr int BackColorText = /*lang*/ 456;
constexpr int LeftText = /*lang*/ 459;
constexpr int CenterText = /*lang*/ 460;
constexpr int RightText = /*lang*/ 461;
constexpr int JustifyText = /*lang*/ 462;
constexpr int DecIndentText = /*lang*/ 463;
constexpr int IncIndentText = /*lang*/ 464;
constexpr int NumberingText = /*lang*/ 465;
constexpr int BulletsText = /*lang*/ 466;
constexpr int InsImageText = /*lang*/ 467;
constexpr int InsTableText = /*lang*/ 468;
constexpr int InsLinkText = /*lang*/ 470;
constexpr int StrikeText = /*lang*/ 475;
constexpr int InsDateTimeText = /*lang*/ 476;
constexpr int InsSymbolText = /*lang*/ 477;
constexpr int EmojiText = /*lang*/ 546;
constexpr int CannedRespText = /*lang*/ 6224;
constexpr int InsDateTimeAskingText = /*lang*/ 380;
// The font boxes' places on the bar.
constexpr int FontNameTag = -453, FontSizeTag = -454;
constexpr int FontMoreText = /*lang*/ 536;
constexpr int ParaMoreText = /*lang*/ 537;
constexpr int LastMoreText = /*lang*/ 548;
constexpr int AlignMenuText = /*lang*/ 549;
constexpr int FontSizeUpText = /*lang*/ 489;
constexpr int FontSizeDownText = /*lang*/ 490;
constexpr int TableTitleText = /*lang*/ 550;
constexpr int TableGroupText = /*lang*/ 551;
constexpr int ZoomInText = /*lang*/ 3502;
constexpr int ZoomOutText = /*lang*/ 3503;
constexpr int RichTextText = /*lang*/ 6220;
constexpr int PlainTextText = /*lang*/ 6221;
constexpr int ShowCcText = /*lang*/ 17265;
constexpr int ShowBccText = /*lang*/ 17266;
constexpr int PasteAsQuoteText = /*lang*/ 17281;
constexpr int StandardButtonsText = /*lang*/ 17282;
constexpr int FormatBarText = /*lang*/ 17283;
constexpr int ZoomResetText = /*lang*/ 17284;
constexpr int PageColorText = /*lang*/ 17285;
constexpr int BackgroundText = /*lang*/ 6214;
constexpr int PictureText = /*lang*/ 230;
constexpr int InsertAttachmText = /*lang*/ 17287;

// The commands' rows in the shortcut table.
constexpr int32_t InsDateTimeCommand = 199, InsDateTimeDialogCommand = 198, PastePlainCommand = 708,
                  PasteAsQuoteCommand = 810;

// Read while the commands are being created, so an action gets the key that stands in the shortcut
// table at that moment.
QKeySequence CommandKey(int32_t Command)
{
  return ShortCutToKeySequence(Params::GetShortCut(Command, true));
}

// "#rrggbb" of a colour; empty for no colour, the default and the window-text colour, which
// take the colour away.
QString ColorValue(TColor Color)
{
  // These three must be caught before ColorToRGB, which would turn them into some real colour.
  // ApplyColor reads the empty result as the order to remove the colour.
  if (Color == clNone || Color == clDefault || Color == clWindowText)
    return {};
  const TColor RGB = ColorToRGB(Color);
  // A TColor keeps red in its lowest byte, the reverse of the written order. 0x336699 gives 99,
  // then 66, then 33, so the result is "#996633"; the padding keeps a byte such as 5 as "05".
  return QStringLiteral("#%1%2%3")
    .arg(RGB & 0xFF, 2, 16, QLatin1Char('0'))
    .arg((RGB >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
    .arg((RGB >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

// The first family of a CSS font-family value, unquoted.
QString FirstFamily(const QString& Value)
{
  // Cut at the first comma and trimmed: 'Times New Roman', serif becomes Times New Roman once the
  // quotes are off. An empty value stays empty, and the font box then finds no entry for it.
  QString Family = Value.section(u',', 0, 0).trimmed();
  if (Family.size() >= 2 && (Family.startsWith(u'"') || Family.startsWith(u'\'')))
    Family = Family.mid(1, Family.size() - 2);
  return Family;
}
}  // namespace

// Searches the window's children by object name, so the name given when a command is created is
// its key everywhere else. The result is null for a name not created yet, which the refreshing
// methods test for.
QAction* TMessageEditForm::FormatAction(const char* Name) const
{
  return findChild<QAction*>(QString::fromLatin1(Name));
}

// The order of the sections matters. The Insert menu comes before the bar, which looks up its
// table, link, date and symbol commands by name, and the bar comes before the Format menu, which
// looks up the bar's commands and palettes. SaveMI, SaveTemplateMI, InsertImageMI and
// RequestReceiptMI have to exist before the call, as has the vertical layout of TextTS.
void TMessageEditForm::CreateFormatCommands(QVBoxLayout* Layout)
{
  MainMenu = new QMenuBar(this);
  MainMenu->setObjectName(QStringLiteral("MainMenu"));
  Layout->setMenuBar(MainMenu);
  // The menu is made without a title; its caption comes from the language tag on its menu action.
  const auto Menu = [this](const char* Name, int Text) {
    QMenu* Sub = MainMenu->addMenu(QString());
    Sub->setObjectName(QString::fromLatin1(Name));
    SetLangTag(Sub->menuAction(), Text);
    return Sub;
  };
  // A null Sub makes a command that stands in no menu yet, as the bar's buttons need. An empty Key
  // means no shortcut.
  const auto Add = [this](QMenu* Sub, const char* Name, int Text, const QKeySequence& Key, auto Slot,
                          bool Checkable = false) {
    auto* Action = new QAction(this);
    Action->setObjectName(QString::fromLatin1(Name));
    SetLangTag(Action, Text);
    Action->setShortcut(Key);
    Action->setShortcutContext(Qt::WindowShortcut);
    Action->setCheckable(Checkable);
    if (const QIcon Icon = NoteToolbarIcon(-Text); !Icon.isNull())
      Action->setIcon(Icon);
    // The slot is copied into the connection and runs long after this function has returned, so it
    // may capture local variables by value only. Connecting to triggered, not toggled, means that
    // ticking an action from code does not run its command.
    connect(Action, &QAction::triggered, this, [Slot] { Reported([&Slot] { Slot(); }); });
    // The window owns a hold on the action as well, so its key works even when no menu contains
    // it.
    addAction(Action);
    if (Sub)
      Sub->addAction(Action);
    return Action;
  };
  // File: a new message of the account, the saves, printing and closing.
  QMenu* FileMenu = Menu("FileMI", FileMenuText);
  Add(FileMenu, "FileNew", NewText, QKeySequence(), [this] { EditMailMessage(FDB, FidAccount, rtNone, QString(), 0, 0); });
  FileMenu->addAction(SaveMI);
  FileMenu->addAction(SaveTemplateMI);
  FileMenu->addSeparator();
  Add(FileMenu, "FilePrint", PrintText, QKeySequence::Print, [this] { FilePrintMIClick(); });
  FileMenu->addSeparator();
  // Escape closes the window from every field (eventFilter); the item names it.
  Add(FileMenu, "FileClose", CloseText, QKeySequence(), [this] { close(); });

  // Keys the editor's page takes itself (bold, undo, the clipboard) go to it while it has the
  // keyboard; these shortcuts serve the rest of the window.
  QMenu* EditMenu = Menu("EditMI", EditMenuText);
  // The states are refreshed just before the menu shows, since undo history and the caret may have
  // changed with no move of the focus.
  connect(EditMenu, &QMenu::aboutToShow, this, [this] { UpdateFormatCommands(); });
  // Undo and redo go to the body of the current mode, not to the focused field. In plain mode
  // UpdateFormatCommands enables them only while the body has the focus.
  Add(EditMenu, "Undo", UndoText, QKeySequence::Undo, [this] {
    if (FTextMode)
      TextEd->undo();
    else if (FHTMLEd)
      FHTMLEd->Undo();
  });
  Add(EditMenu, "Redo", RedoText, QKeySequence::Redo, [this] {
    if (FTextMode)
      TextEd->redo();
    else if (FHTMLEd)
      FHTMLEd->Redo();
  });
  EditMenu->addSeparator();
  // Asked when the command runs, not when it is created, so the command reaches the field that has
  // the keyboard at that time.
  const auto Focused = [] { return QApplication::focusWidget(); };
  // Outside the HTML editor the focused widget is called by slot name, so one command serves line
  // edits, text edits and other widgets with such a slot. A widget without it is left as it was,
  // because invokeMethod then merely fails.
  Add(EditMenu, "Cut", CutText, QKeySequence::Cut, [this, Focused] {
    if (HTMLEdFocused())
      FHTMLEd->PageAction(TComposePageAction::Cut);
    else if (QWidget* Widget = Focused())
      QMetaObject::invokeMethod(Widget, "cut");
  });
  Add(EditMenu, "Copy", CopyText, QKeySequence::Copy, [this, Focused] {
    if (HTMLEdFocused())
      FHTMLEd->PageAction(TComposePageAction::Copy);
    else if (QWidget* Widget = Focused())
      QMetaObject::invokeMethod(Widget, "copy");
  });
  Add(EditMenu, "Paste", PasteText, QKeySequence::Paste, [this, Focused] {
    // In HTML mode the body also takes the paste when nothing has the focus, so the clipboard is
    // not lost for want of a target.
    if (HTMLEdFocused() || (!FTextMode && FHTMLEd && !Focused()))
    {
      // HTMLEdPaste takes files, pictures and HTML and answers false for the rest. Plain text, for
      // example, falls through to the page's own paste.
      if (!HTMLEdPaste())
        FHTMLEd->PageAction(TComposePageAction::Paste);
    }
    else if (QWidget* Widget = Focused())
    {
      QMetaObject::invokeMethod(Widget, "paste");
      // Addresses pasted into the plain body become links.
      if (Widget == TextEd)
        LinkURLs(TextEd);
    }
  });
  Add(EditMenu, "PastePlain", PastePlainText, CommandKey(PastePlainCommand), [this] { PastePlainExecute(); });
  Add(EditMenu, "PasteAsQuote", PasteAsQuoteText, CommandKey(PasteAsQuoteCommand), [this] { PasteAsQuoteExecute(); });
  EditMenu->addSeparator();
  Add(EditMenu, "SelectAll", SelectAllText, QKeySequence::SelectAll, [this, Focused] {
    if (HTMLEdFocused())
      FHTMLEd->PageAction(TComposePageAction::SelectAll);
    else if (QWidget* Widget = Focused())
      QMetaObject::invokeMethod(Widget, "selectAll");
  });
  EditMenu->addSeparator();
  Add(EditMenu, "Find", FindText, QKeySequence::Find, [this] { FindExecute(); });

  QMenu* ViewMenu = Menu("ViewMI", ViewMenuText);
  connect(ViewMenu, &QMenu::aboutToShow, this, [this] { UpdateFormatCommands(); });
  // The flag decides, not the action's tick: a click flips the flag, and UpdateFormatCommands sets
  // the tick from it at the next refresh. The other switches of this menu work the same way.
  Add(ViewMenu, "ShowCc", ShowCcText, QKeySequence(), [this] {
    ShowCcField = !ShowCcField;
    UpdateRows();
  }, true);
  Add(ViewMenu, "ShowBcc", ShowBccText, QKeySequence(), [this] {
    ShowBccField = !ShowBccField;
    UpdateRows();
  }, true);
  Add(ViewMenu, "ShowStdBtn", StandardButtonsText, QKeySequence(), [this] {
    ShowStandardButtons = !ShowStandardButtons;
    StdBB->setVisible(ShowStandardButtons);
  }, true);
  Add(ViewMenu, "FormatBar", FormatBarText, QKeySequence(), [this] {
    ShowFormatBar = !ShowFormatBar;
    ShowModeControls();
  }, true);
  ViewMenu->addSeparator();
  // The group is exclusive, so the two modes are ticked like radio buttons.
  auto* Modes = new QActionGroup(this);
  RichText = Add(ViewMenu, "RichText", RichTextText, QKeySequence(), [this] { TextModeClick(false); }, true);
  PlainText = Add(ViewMenu, "PlainText", PlainTextText, QKeySequence(), [this] { TextModeClick(true); }, true);
  Modes->addAction(RichText);
  Modes->addAction(PlainText);
  ViewMenu->addSeparator();
  Add(ViewMenu, "ZoomInMI", ZoomInText, QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { TextMemScaleUp(); });
  Add(ViewMenu, "ZoomOutMI", ZoomOutText, QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { TextMemScaleDown(); });
  Add(ViewMenu, "ZoomResetMI", ZoomResetText, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_0),
      [this] { TextMemScaleReset(); });

  QMenu* InsertMenu = Menu("InsertMI", InsertMenuText);
  connect(InsertMenu, &QMenu::aboutToShow, this, [this] { UpdateFormatCommands(); });
  Add(InsertMenu, "InsertAttachm", InsertAttachmText, QKeySequence(), [this] { AttachmFilesFrame1->AddBtnClick(); });
  InsertMenu->addAction(InsertImageMI);
  QMenu* Canned = InsertMenu->addMenu(QString());
  Canned->setObjectName(QStringLiteral("CannedRespSMI"));
  SetLangTag(Canned->menuAction(), CannedRespText);
  // Filled anew at each opening, so responses saved or deleted meanwhile show correctly.
  // SaveAsResponse and ManageCannedResponses must have been created by the first opening, because
  // the popup adds them at its end.
  connect(Canned, &QMenu::aboutToShow, this, [this, Canned] { CannedRespSMIPopup(Canned); });
  Add(InsertMenu, "InsTable", InsTableText, QKeySequence(), [this] { InsTableExecute(); });
  Add(InsertMenu, "InsHyperlink", InsLinkText, CommandKey(710), [this] { HTMLInsHyperlink(); });
  Add(InsertMenu, "InsSymbol", InsSymbolText, QKeySequence(), [this] { InsSymbolExecute(); });
  Add(InsertMenu, "InsDateTime", InsDateTimeText, CommandKey(InsDateTimeCommand), [this] { InsDateTimeExecute(false); });
  Add(InsertMenu, "InsDateTimeDialog", InsDateTimeAskingText, CommandKey(InsDateTimeDialogCommand),
      [this] { InsDateTimeExecute(true); });

  // The formatting bar over the HTML editor; what does not fit moves into its overflow submenus,
  // or the bar wraps into rows.
  FormatTB = new TFormatToolbar(TextTS);
  FormatTB->setObjectName(QStringLiteral("FormatTB"));
  TFormatToolbar& Bar = *FormatTB;
  // Index 0 puts the bar above the editor. The cast is unchecked, so the layout of TextTS has to
  // remain a QVBoxLayout.
  static_cast<QVBoxLayout*>(TextTS->layout())->insertWidget(0, FormatTB);
  FontsCB = new QComboBox(FormatTB);
  FontsCB->setObjectName(QStringLiteral("FontsCB"));
  // The box takes the focus by mouse only, which keeps it out of the Tab order between the fields
  // and the body.
  FontsCB->setFocusPolicy(Qt::ClickFocus);
  FontsCB->addItems(QFontDatabase::families());
  FontsCB->setFixedWidth(SPix(this, 110));
  FontsCB->view()->setMinimumWidth(SPix(this, 300));
  // Each font's name is drawn in its face.
  FontsCB->view()->setItemDelegate(new TFontNameDelegate(FontsCB->view(), SPix(this, 22)));
  // The activated signal comes only from a user's choice, not from setCurrentIndex, so showing the
  // caret's font does not set that font again. The size box relies on this too.
  connect(FontsCB, &QComboBox::activated, this, [this] { Reported([this] { FontsCBChange(); }); });
  Bar.AddControl(FontsCB, FontNameTag);
  FontSizeCB = new QComboBox(FormatTB);
  FontSizeCB->setObjectName(QStringLiteral("FontSizeCB"));
  FontSizeCB->setFocusPolicy(Qt::ClickFocus);
  // One entry for each HTML font size from 1 to 7, shown in points. The entry's index plus one is
  // the HTML size, which FontSizeCBChange and HTMLEdDisplayChanged both count on.
  for (int I = 0; I < 7; ++I)
    FontSizeCB->addItem(QString::number(HTMLFontSizePoints()[I]));
  FontSizeCB->setFixedWidth(SPix(this, 48));
  connect(FontSizeCB, &QComboBox::activated, this, [this] { Reported([this] { FontSizeCBChange(); }); });
  Bar.AddControl(FontSizeCB, FontSizeTag);
  QAction* SizeUp = Add(nullptr, "FontSizeUp", FontSizeUpText, QKeySequence(), [this] { FontSizeStep(true); });
  QAction* SizeDown = Add(nullptr, "FontSizeDown", FontSizeDownText, QKeySequence(), [this] { FontSizeStep(false); });
  // Only the pointer is kept, so the command name has to be a string literal, which lives as long
  // as the program. FHTMLEd is tested at each click because the editor may not exist then.
  const auto Toggle = [this](const char* Command) {
    return [this, Command] {
      if (FHTMLEd)
        FHTMLEd->Exec(QString::fromLatin1(Command));
    };
  };
  QAction* Bold = Add(nullptr, "Bold", BoldText, QKeySequence(), Toggle("bold"), true);
  QAction* Italic = Add(nullptr, "Italic", ItalicText, QKeySequence(), Toggle("italic"), true);
  QAction* Underline = Add(nullptr, "Underline", UnderlineText, QKeySequence(), Toggle("underline"), true);
  QAction* Strike = Add(nullptr, "Strike", StrikeText, QKeySequence(), Toggle("strikeThrough"), true);
  for (QAction* Action : {SizeUp, SizeDown, Bold, Italic, Underline, Strike})
    Bar.AddButton(Action);
  // The colour buttons apply the last colour; their arrows open the palettes.
  QAction* ColorActions[2] = {};
  // One pass for the text colour and one for the background. Back doubles as the index into
  // ColorActions: 0 is the text, 1 the background.
  for (const bool Back : {false, true})
  {
    QAction* Apply = Add(nullptr, Back ? "BackColor" : "FontColor", Back ? BackColorText : FontColorText,
                         QKeySequence(), [this, Back] { ApplyColor(Back, Back ? FLastBackColor : FLastFontColor); });
    ColorActions[Back] = Apply;
    auto* Palette = new QMenu(this);
    Palette->setObjectName(Back ? QStringLiteral("BackColorPM") : QStringLiteral("FontColorPM"));
    // The palette is rebuilt at each opening so that the colour at the caret is marked. In plain
    // mode, or when the editor reports no usable or a fully transparent colour, the default entry
    // stays current: none for the background, window text for the letters.
    connect(Palette, &QMenu::aboutToShow, this, [this, Palette, Back] {
      TColor Current = Back ? clNone : clWindowText;
      if (FHTMLEd && !FTextMode)
      {
        const QColor Shown(Back ? FHTMLEd->State().BackColor : FHTMLEd->State().ForeColor);
        if (Shown.isValid() && Shown.alpha() > 0)
          Current = QColorToColor(Shown);
      }
      // A choice goes through SetBackColor or SetFontColor, which also remember the colour and
      // repaint the button, while a click on the button itself calls ApplyColor directly.
      UpdateColorMenu(Palette, Current, Back ? clNone : clWindowText, QString(), [this, Back](QAction* Item) {
        const TColor Color = ActionColor(Item);
        Reported([&] { Back ? SetBackColor(Color) : SetFontColor(Color); });
      });
    });
    QToolButton* Button = Bar.AddButton(Apply);
    Button->setMenu(Palette);
    Button->setPopupMode(QToolButton::MenuButtonPopup);
    Apply->setIcon(ColorBarIcon(-(Back ? BackColorText : FontColorText), Back ? FLastBackColor : FLastFontColor));
  }
  // Only the submenu's place on the bar is fixed here. Its contents are added further down, when
  // all the commands exist.
  QToolButton* FontMore = Bar.AddSubmenu(-FontMoreText, tmOverflow);
  FontMore->setObjectName(QStringLiteral("FontMoreSMI"));
  Bar.AddSeparator();
  const auto Command = [this](const char* Name) {
    return [this, Name] {
      if (FHTMLEd)
        FHTMLEd->Exec(QString::fromLatin1(Name));
    };
  };
  QAction* Numbering = Add(nullptr, "Numbering", NumberingText, QKeySequence(), Command("insertOrderedList"), true);
  QAction* Bullets = Add(nullptr, "Bullets", BulletsText, QKeySequence(), Command("insertUnorderedList"), true);
  QAction* DecIndent = Add(nullptr, "DecIndent", DecIndentText, QKeySequence(), Command("outdent"));
  QAction* IncIndent = Add(nullptr, "IncIndent", IncIndentText, QKeySequence(), Command("indent"));
  for (QAction* Action : {Numbering, Bullets, DecIndent, IncIndent})
    Bar.AddButton(Action);
  Bar.AddSeparator();
  QToolButton* Align = Bar.AddSubmenu(-AlignMenuText, tmOverflow);
  Align->setObjectName(QStringLiteral("AlignSMI"));
  // An exclusive group, since a paragraph has one alignment at a time.
  auto* Alignment = new QActionGroup(this);
  QList<QAction*> Alignments;
  for (const auto& [Name, Text, Exec] : {std::tuple{"Left", LeftText, "justifyLeft"},
                                         std::tuple{"Center", CenterText, "justifyCenter"},
                                         std::tuple{"Right", RightText, "justifyRight"},
                                         std::tuple{"Justify", JustifyText, "justifyFull"}})
  {
    QAction* Action = Add(nullptr, Name, Text, QKeySequence(), Command(Exec), true);
    Alignment->addAction(Action);
    Alignments << Action;
    Bar.AddButton(Action);
  }
  QToolButton* ParaMore = Bar.AddSubmenu(-ParaMoreText, tmOverflow);
  ParaMore->setObjectName(QStringLiteral("ParaMoreSMI"));
  Bar.AddSeparator();
  // InsertImageMI is not made by Add, so it gets its icon here if it has none, and its tag is
  // passed explicitly wherever it goes on the bar.
  if (InsertImageMI->icon().isNull())
    InsertImageMI->setIcon(NoteToolbarIcon(-467));
  // Looked up by name, so these commands must already have been added to the Insert menu above.
  const QList<QAction*> Inserts = {FormatAction("InsTable"), InsertImageMI, FormatAction("InsHyperlink")};
  for (QAction* Action : Inserts)
    Bar.AddButton(Action, Action == InsertImageMI ? -InsImageText : 0);
  const QList<QAction*> WrapOnly = {FormatAction("InsDateTime"), FormatAction("InsSymbol")};
  for (QAction* Action : WrapOnly)
    Bar.AddButton(Action, 0, tmWrapOnly);
  // The emoji palette in a menu of the bar's emoji button, while the colour emoji font is
  // installed and the program gave a palette.
  if (OnMakeEmojiPalette && QFontDatabase::families().contains(EmojiFontName))
  {
    // The slot is empty because InstantPopup makes a click on the button open the palette. When
    // this block is skipped, EmojiMI is left unset, which is why EmojiLoadResult tests it.
    EmojiMI = Add(nullptr, "Emoji", EmojiText, QKeySequence(), [] {});
    QToolButton* EmojiBtn = Bar.AddButton(EmojiMI);
    auto* EmojiMenu = new QMenu(this);
    EmojiMenu->setObjectName(QStringLiteral("EmojiSMI"));
    QWidget* Palette = OnMakeEmojiPalette(EmojiMenu, [this, EmojiMenu](const QString& Key) {
      // A click in an embedded widget does not close its menu by itself. Closing it before the
      // insertion also lets the focus return to the window first.
      EmojiMenu->close();
      Reported([&] { EmojiTPCellClick(Key); });
    });
    Palette->setObjectName(QStringLiteral("EmojiTP"));
    auto* Item = new QWidgetAction(EmojiMenu);
    // The widget action takes ownership of the palette, and the menu owns the action, so all of it
    // goes with the window.
    Item->setDefaultWidget(Palette);
    EmojiMenu->addAction(Item);
    EmojiBtn->setMenu(EmojiMenu);
    EmojiBtn->setPopupMode(QToolButton::InstantPopup);
  }
  QToolButton* LastMore = Bar.AddSubmenu(-LastMoreText, tmLastOverflow);
  LastMore->setObjectName(QStringLiteral("LastMoreSMI"));
  // The submenus receive the very same actions as the buttons, so a tick, an icon or a disabled
  // state set once shows in both places.
  for (QAction* Action : {SizeUp, SizeDown, Bold, Italic, Underline, Strike, ColorActions[0], ColorActions[1]})
    Bar.AddCopy(FontMore, Action);
  for (QAction* Action : Alignments)
    Bar.AddCopy(Align, Action);
  for (QAction* Action : QList<QAction*>{Numbering, Bullets, DecIndent, IncIndent} + Alignments)
    Bar.AddCopy(ParaMore, Action);
  for (QAction* Action : Inserts)
    Bar.AddCopy(LastMore, Action, Action == InsertImageMI ? -InsImageText : 0);
  for (QAction* Action : WrapOnly)
    Bar.AddCopy(LastMore, Action, 0, tmLastOverflow);
  // As the window narrows: alignment first, then the indents, link and picture, the font's
  // extras, the paragraph, the table, the colours, and bold, italic and underline last.
  Bar.SetFoldSteps({
    {-AlignMenuText, {-JustifyText, -CenterText, -RightText, -LeftText}},
    {-ParaMoreText, {-DecIndentText, -IncIndentText}},
    {-LastMoreText, {-InsLinkText}},
    {-LastMoreText, {-InsImageText}},
    {-FontMoreText, {-StrikeText, -FontSizeUpText, -FontSizeDownText}},
    {-ParaMoreText, {-AlignMenuText, -JustifyText, -CenterText, -RightText, -LeftText}},
    {-ParaMoreText, {-BulletsText, -NumberingText}},
    {-LastMoreText, {-InsTableText}},
    {-FontMoreText, {-BackColorText}},
    {-FontMoreText, {-FontColorText}},
    {-FontMoreText, {-BoldText, -ItalicText, -UnderlineText}},
  });
  connect(FormatTB, &TFormatToolbar::RightClicked, this, [this](const QPoint& At) { FormatTBRightClick(At); });
  FormatTB->installEventFilter(this);

  // The Format menu holds the bar's commands, so that the keyboard reaches every one.
  QMenu* FormatMenu = Menu("FormatMI", FormatMenuText);
  connect(FormatMenu, &QMenu::aboutToShow, this, [this] { UpdateFormatCommands(); });
  // An empty name stands for a separator.
  for (const char* Name : {"Bold", "Italic", "Underline", "Strike", "", "FontSizeUp", "FontSizeDown", ""})
    if (*Name)
      FormatMenu->addAction(FormatAction(Name));
    else
      FormatMenu->addSeparator();
  for (const char* Name : {"FontColorPM", "BackColorPM"})
  {
    // The bar's own palettes are hung into this menu as well, so both places open the same QMenu
    // and share its refilling on aboutToShow. They have no caption until the next lines give their
    // menu actions one.
    auto* Palette = findChild<QMenu*>(QString::fromLatin1(Name));
    FormatMenu->addMenu(Palette);
    SetLangTag(Palette->menuAction(), *Name == 'F' ? FontColorText : BackColorText);
  }
  FormatMenu->addSeparator();
  // The page's colour and picture, in HTML mode only.
  QMenu* Background = FormatMenu->addMenu(QString());
  Background->setObjectName(QStringLiteral("BackgroundSMI"));
  SetLangTag(Background->menuAction(), BackgroundText);
  Add(Background, "BGColor", PageColorText, QKeySequence(), [this] { BGColorMIClick(); });
  Add(Background, "BGPicture", PictureText, QKeySequence(), [this] { BGPictureMIClick(); });
  FormatMenu->addSeparator();
  for (const char* Name : {"Numbering", "Bullets", "DecIndent", "IncIndent", "", "Left", "Center", "Right", "Justify"})
    if (*Name)
      FormatMenu->addAction(FormatAction(Name));
    else
      FormatMenu->addSeparator();

  // The message's character set, which the next new message takes too.
  QMenu* Encoding = FormatMenu->addMenu(QString());
  Encoding->setObjectName(QStringLiteral("EncodingMI"));
  SetLangTag(Encoding->menuAction(), CharsetText);
  // Built at each opening, because the message's character set may have changed since the last
  // one.
  connect(Encoding, &QMenu::aboutToShow, this, [this, Encoding] {
    UpdateEncodingsMenu(Encoding, Message0()->GetCharset(), [this](const QString& Name) { EncodingMIClick(Name); });
  });

  // Tools: the read receipt and the priority.
  QMenu* ToolsMenu = Menu("ToolsMI", ToolsMenuText);
  CreateSpellCommands(ToolsMenu);
  ToolsMenu->addSeparator();
  ToolsMenu->addAction(RequestReceiptMI);
  QMenu* Priority = ToolsMenu->addMenu(QString());
  Priority->setObjectName(QStringLiteral("PriorityMI"));
  SetLangTag(Priority->menuAction(), PriorityText);
  // The priority box remains the one holder of the value: the menu copies its entries at each
  // opening and writes a choice back by index.
  connect(Priority, &QMenu::aboutToShow, this, [this, Priority] {
    // The box's entries, highest to lowest, the message's ticked.
    Priority->clear();
    for (int Index = 0; Index < PriorityCB->count(); ++Index)
    {
      QAction* Item = Priority->addAction(PriorityCB->itemText(Index));
      Item->setCheckable(true);
      Item->setChecked(Index == PriorityCB->currentIndex());
      connect(Item, &QAction::triggered, this, [this, Index] {
        PriorityCB->setCurrentIndex(Index);
        FModified = true;
      });
    }
  });

  // This fires for every change of focus in the program, other windows included, so what it calls
  // must stay cheap and must not move the focus itself. With this window as the context object,
  // the connection ends when the window is destroyed.
  connect(qApp, &QApplication::focusChanged, this, [this] { UpdateFormatCommands(); });
}

void TMessageEditForm::EncodingMIClick(const QString& Charset)
{
  Message0()->SetCharset(Charset);
  DefaultMailCharset = Charset;
  FModified = true;
}

// With a printer given, the message goes to that printer; the menu command passes none and takes
// the other PrintMessage overload.
bool TMessageEditForm::FilePrintMIClick(QPrinter* Printer)
{
  // The message as it stands, its pictures inline ones as they will be sent; what is printed
  // is escaped and held back as the message window's print is.
  FillMessage(false);
  // Comes after FillMessage, since the pictures to store are those of the body just written into
  // the message.
  StorePictures(Message0());
  return Printer ? PrintMessage(*Message0(), false, false, false, *Printer, this)
                 : PrintMessage(*Message0(), true, false, false, this);
}

void TMessageEditForm::EmojiLoadResult()
{
  // Kept at hand: this runs at every focus change, also while a child dialog is being taken
  // apart, when a search through the children could meet it half gone.
  if (EmojiMI)
    EmojiMI->setEnabled(!FTextMode && FHTMLEd);
}

void TMessageEditForm::EmojiTPCellClick(const QString& Key)
{
  // FShowing means the window is being filled by code, so a choice made then is not the user's.
  if (FShowing || !FHTMLEd || FTextMode)
    return;
  const int32_t CodePoint = EmojiKeyCodePoint(Key);
  if (CodePoint <= 0)
    return;
  // Read before the insertion: once the emoji is in, the editor may report the emoji font at the
  // caret, and HTMLEdDisplayChanged would put that into the box.
  const QString Font = FontsCB->currentText();
  FHTMLEd->InsertHTML(EmojiHTML(CodePoint, EmojiFontName));
  // Typing goes on in the font used before the emoji.
  const int Index = FontsCB->findText(Font);
  // The index is -1 when the box was blank, as it is for a font that is not installed. The emoji
  // then goes in without a font being restored.
  if (Index >= 0)
  {
    FontsCB->setCurrentIndex(Index);
    // Called by hand because setCurrentIndex does not emit activated.
    FontsCBChange();
  }
  FHTMLEd->FocusBody();
}

void TMessageEditForm::UpdateToolbarItems()
{
  if (FormatTB)
    FormatTB->UpdateItems(HiddenFormatItems, WrapFormatBar);
}

void TMessageEditForm::FormatTBRightClick(const QPoint& At)
{
  // The offset keeps the list from opening right under the pointer.
  const int Offset = SPix(this, 8);
  SelectToolBarItems(
    At.x() + Offset, At.y() + Offset, *FormatTB, &HiddenFormatItems, &WrapFormatBar,
    [this](int Tag, bool Shown) { ToolbarMIClick(Tag, Shown); }, this);
}

void TMessageEditForm::ToolbarMIClick(int Tag, bool Shown)
{
  // The setting stores positive numbers: hiding tag -450 adds "450", and showing it takes "450"
  // out. Removing first keeps an entry from being listed twice. A tag of 0 changes no item and
  // only refreshes the windows.
  if (Tag != 0)
  {
    const QString Number = QString::number(-Tag);
    HiddenFormatItems.removeAll(Number);
    if (!Shown)
      HiddenFormatItems << Number;
  }
  // Every compose window shows the user's choice.
  for (TMessageEditForm* Window : MessageEditWindows())
    Window->UpdateToolbarItems();
}

// What plain text cannot hold is hidden rather than greyed. The named commands are tested for
// null, so this may run before they are created, but InsertImageMI has to exist by then. The bar
// needs both HTML mode and the user's ShowFormatBar.
void TMessageEditForm::ShowModeControls()
{
  if (FormatTB)
    FormatTB->setVisible(!FTextMode && ShowFormatBar);
  for (const char* Name : {"InsTable", "InsHyperlink", "InsSymbol"})
    if (QAction* Action = FormatAction(Name))
      Action->setVisible(!FTextMode);
  InsertImageMI->setVisible(!FTextMode);
  InsertImageMI->setEnabled(!FTextMode);
  if (auto* Background = findChild<QMenu*>(QStringLiteral("BackgroundSMI")))
    Background->menuAction()->setVisible(!FTextMode);
  if (FormatAction("FormatBar"))
    FormatAction("FormatBar")->setVisible(!FTextMode);
}

void TMessageEditForm::UpdateFormatCommands()
{
  // Before the menus are created there is nothing to refresh, and RichText and PlainText could not
  // be used yet.
  if (!MainMenu)
    return;
  const bool Html = !FTextMode && FHTMLEd;
  const bool HtmlFocused = Html && HTMLEdFocused();
  QWidget* Focus = QApplication::focusWidget();
  const bool PlainFocused = FTextMode && Focus == TextEd;
  // Checked defaults to false, so calling this without it unticks a checkable action. Commands
  // whose tick follows the caret must not go through it.
  const auto Set = [this](const char* Name, bool Enabled, bool Checked = false) {
    if (QAction* Action = FormatAction(Name))
    {
      Action->setEnabled(Enabled);
      if (Action->isCheckable())
        Action->setChecked(Checked);
    }
  };
  // A field counts when it belongs to this window and has a paste() slot, the same kind of slot
  // the Edit commands call by name. A focused button, for example, does not.
  const bool FieldFocused = Focus && Focus->window() == this && Focus->metaObject()->indexOfMethod("paste()") >= 0;
  // The plain body is asked for its history. In HTML mode the command is simply enabled, without
  // asking the page. In plain mode with the caret in another field both parts are false, and the
  // command is off.
  Set("Undo", PlainFocused ? TextEd->document()->isUndoAvailable() : Html);
  Set("Redo", PlainFocused ? TextEd->document()->isRedoAvailable() : Html);
  for (const char* Name : {"Cut", "Copy", "Paste", "SelectAll"})
    Set(Name, HtmlFocused || FieldFocused || Html);
  Set("PastePlain", Html);
  Set("PasteAsQuote", Html || PlainFocused || FTextMode);
  Set("Find", true);
  // Only the enabled state is set here; the ticks are left as HTMLEdDisplayChanged last put them,
  // or every move of the focus would clear Bold and the rest.
  for (const char* Name : {"Bold", "Italic", "Underline", "Strike", "Left", "Center", "Right", "Justify", "Numbering",
                           "Bullets", "DecIndent", "IncIndent", "FontSizeUp", "FontSizeDown", "FontColor", "BackColor",
                           "InsTable", "InsHyperlink", "InsSymbol"})
    if (QAction* Action = FormatAction(Name))
      Action->setEnabled(Html);
  EmojiLoadResult();
  Set("InsDateTime", FTextMode || Html);
  Set("InsDateTimeDialog", FTextMode || Html);
  Set("ShowCc", true, ShowCcField);
  Set("ShowBcc", true, ShowBccField);
  Set("ShowStdBtn", true, ShowStandardButtons);
  Set("FormatBar", Html, ShowFormatBar);
  // This ticks the mode without switching it, because setChecked does not emit triggered.
  RichText->setChecked(!FTextMode);
  PlainText->setChecked(FTextMode);
  ShowModeControls();
}

// Takes the formatting at the caret and shows it on the bar. Plain mode is left out, as the bar is
// hidden there.
void TMessageEditForm::HTMLEdDisplayChanged(const TComposeEditState& State)
{
  if (!FormatTB || FTextMode)
    return;
  const auto Tick = [this](const char* Name, bool On) {
    if (QAction* Action = FormatAction(Name))
      Action->setChecked(On);
  };
  Tick("Bold", State.Bold);
  Tick("Italic", State.Italic);
  Tick("Underline", State.Underline);
  Tick("Strike", State.Strike);
  // Alignment comes as 1 to 4 for left, centre, right and justified. Any other value leaves all
  // four unticked.
  Tick("Left", State.Justify == 1);
  Tick("Center", State.Justify == 2);
  Tick("Right", State.Justify == 3);
  Tick("Justify", State.Justify == 4);
  Tick("Numbering", State.Ordered);
  Tick("Bullets", State.Unordered);
  // The boxes show the caret's font without a change of their own.
  const bool Was = FShowing;
  // The former value is restored at the end instead of false, so a call made while the window is
  // already being filled does not lift the guard too early.
  FShowing = true;
  // MatchFixedString ignores case, as CSS family names do. A family that is not installed gives
  // -1, which leaves the box blank.
  const int Font = FontsCB->findText(FirstFamily(State.FontName), Qt::MatchFixedString);
  FontsCB->setCurrentIndex(Font);
  // HTML size 3 selects index 2. A size outside 1 to 7 blanks the box, and FontSizeCBChange
  // ignores a blank box.
  FontSizeCB->setCurrentIndex(State.FontSize >= 1 && State.FontSize <= 7 ? State.FontSize - 1 : -1);
  FShowing = Was;
}

void TMessageEditForm::FontsCBChange()
{
  if (FShowing || !FHTMLEd || FTextMode)
    return;
  const QString Name = FontsCB->currentText();
  // Families already set inside the selection come off first, since one left on an inner element
  // would win over the new name.
  FHTMLEd->RemoveFontFamilyFromSelection();
  FHTMLEd->Exec(QStringLiteral("fontName"), Name);
  FHTMLEd->FocusBody();
  ReportFontUse();
}

void TMessageEditForm::ReportFontUse()
{
  // Sends what the two boxes show, joined by a space, such as "Arial 12".
  ReportUsage(QStringLiteral("MailFontEdit"), FontsCB->currentText() + u' ' + FontSizeCB->currentText());
}

void TMessageEditForm::FontSizeCBChange()
{
  if (FShowing || !FHTMLEd || FTextMode || FontSizeCB->currentIndex() < 0)
    return;
  // The command takes the HTML size, not points: the third entry, index 2, sends "3".
  FHTMLEd->Exec(QStringLiteral("fontSize"), QString::number(FontSizeCB->currentIndex() + 1));
  FHTMLEd->FocusBody();
  ReportFontUse();
}

void TMessageEditForm::FontSizeStep(bool Up)
{
  if (!FHTMLEd || FTextMode)
    return;
  // The compose font's point size is passed along with the size at the caret to work out the step.
  // A result of 0 means there is no size to set, and the text stays as it is.
  const int Size = StepHTMLFontSize(FHTMLEd->State().FontSize, ComposeFont().pointSize(), Up);
  if (Size != 0)
    FHTMLEd->Exec(QStringLiteral("fontSize"), QString::number(Size));
  // The size box is brought up to date at once from the editor's state.
  HTMLEdDisplayChanged(FHTMLEd->State());
}

void TMessageEditForm::InsTableExecute()
{
  if (!FHTMLEd || FTextMode)
    return;
  // The dialog starts with three rows, three columns and a width of 100 percent, and writes the
  // user's values back into these variables. OnInputTable, when set, takes the dialog's place, as
  // the other On... hooks below do for theirs.
  int Rows = 3, Cols = 3, Width = 100;
  bool Percent = true;
  const bool Given = OnInputTable ? OnInputTable(this, Rows, Cols, Width, Percent)
                                  : InputTableParam(this, GetLangStr(TableTitleText), GetLangStr(TableGroupText), Rows,
                                                    Cols, Width, Percent);
  if (!Given)
    return;
  FHTMLEd->InsertHTML(TableHTML(Rows, Cols, Width, Percent));
  FHTMLEd->FocusBody();
}

void TMessageEditForm::InsSymbolExecute()
{
  if (!FHTMLEd || FTextMode)
    return;
  // The choice starts from the font in the box and may return another one, which then applies to
  // the inserted character alone.
  QString FontName = FontsCB->currentText();
  int Character = 0;
  const bool Chosen =
    OnSymbol ? OnSymbol(this, FontName, Character) : ShowSymbolDialog(this, FontName, Character, false);
  if (!Chosen || Character <= 0)
    return;
  // The character goes in as a decimal reference: 937 becomes &#937;, the Greek capital omega. The
  // font name is escaped because it stands inside a quoted attribute.
  FHTMLEd->InsertHTML(QStringLiteral("<font face=\"%1\">&#%2;</font>").arg(FontName.toHtmlEscaped()).arg(Character));
  FHTMLEd->FocusBody();
}

void TMessageEditForm::InsDateTimeExecute(bool Dialog)
{
  const QString Text = OnDateTime ? OnDateTime(this, Dialog) : SelectDateTimeStr(this, Dialog, &FDB);
  // An empty text means nothing was chosen, and the body stays untouched.
  if (Text.isEmpty())
    return;
  if (FTextMode)
  {
    TextEd->textCursor().insertText(Text);
    TextEd->setFocus();
  }
  else if (FHTMLEd)
  {
    // Escaped because the text is inserted as HTML, where a < or & from a date format would be
    // read as markup.
    FHTMLEd->InsertHTML(Text.toHtmlEscaped());
    FHTMLEd->FocusBody();
  }
}

void TMessageEditForm::HTMLInsHyperlink()
{
  if (!FHTMLEd || FTextMode)
    return;
  QString Text, Href;
  // Fills in the text and address of the link at the caret, so the dialog edits an existing link
  // or starts a new one.
  FHTMLEd->LinkAt(Text, Href);
  // Mail links only to the internet.
  const bool Given =
    OnHyperlinkEdit ? OnHyperlinkEdit(this, Text, Href) : HyperlinkEdit(this, Text, Href, true, &FDB);
  if (!Given)
    return;
  FHTMLEd->SetLink(Href.trimmed(), Text);
  FHTMLEd->FocusBody();
}

void TMessageEditForm::PastePlainExecute()
{
  if (!FHTMLEd || FTextMode)
    return;
  // Asking the clipboard for its text alone leaves fonts, colours and pictures behind.
  FHTMLEd->InsertText(QApplication::clipboard()->text());
}

void TMessageEditForm::PasteAsQuoteExecute()
{
  const QMimeData* Data = QApplication::clipboard()->mimeData();
  if (!Data)
    return;
  if (FTextMode)
  {
    // Plain mode quotes the clipboard's text form even when HTML is there too, since this body has
    // no place for markup.
    TextEd->textCursor().insertText(PastedTextAsQuote(Data->text()));
    return;
  }
  if (!FHTMLEd)
    return;
  // HTML comes as the safe preparation makes it; text stays text, its characters as typed.
  const QString Fragment =
    Data->hasHtml() ? GetHTMLNoStyleTags(Data->html(), true) : PastedTextAsHTML(Data->text());
  // Tested before the quote block is put around it, or an empty clipboard would leave an empty
  // quotation in the message.
  if (Fragment.trimmed().isEmpty())
    return;
  FHTMLEd->InsertHTML(QuoteBlockHTML(Fragment));
  MessageChange();
}

void TMessageEditForm::FindExecute()
{
  QString Text;
  if (!InputFindText(this, Text) || Text.isEmpty())
    return;
  if (FTextMode)
  {
    // The search runs from the caret, and a match becomes the selection, so searching for the same
    // text again finds the next one.
    if (!TextEd->find(Text))
    {
      // From the top once more, as the search goes on across the text.
      TextEd->moveCursor(QTextCursor::Start);
      TextEd->find(Text);
    }
  }
  else if (FHTMLEd)
    FHTMLEd->FindText(Text);
}

void TMessageEditForm::SetFontColor(TColor Color)
{
  // Nothing is remembered, repainted or applied when no colour is chosen. The leading :: picks the
  // free function.
  if (!::ChooseMenuColor(this, Color, FLastFontColor, OnChooseColor))
    return;
  // Remembered and painted on the button before it is applied, so the next plain click on the
  // button repeats this colour. That holds even if ApplyColor then finds no HTML editor to work
  // on.
  FLastFontColor = Color;
  FormatAction("FontColor")->setIcon(ColorBarIcon(-FontColorText, Color));
  ApplyColor(false, Color);
}

void TMessageEditForm::SetBackColor(TColor Color)
{
  // Works as SetFontColor does, but with the background's own last colour and button.
  if (!::ChooseMenuColor(this, Color, FLastBackColor, OnChooseColor))
    return;
  FLastBackColor = Color;
  FormatAction("BackColor")->setIcon(ColorBarIcon(-BackColorText, Color));
  ApplyColor(true, Color);
}

void TMessageEditForm::BGColorMIClick()
{
  if (!FHTMLEd || FTextMode)
    return;
  // The dialog starts at the page's colour; white when it has none.
  const QColor Shown(FHTMLEd->BodyColor());
  TColor Color = Shown.isValid() ? QColorToColor(Shown) : clWhite;
  bool Chosen = false;
  if (OnChooseColor)
    Chosen = OnChooseColor(this, Color);
  else
  {
    const QColor Picked = QColorDialog::getColor(ColorToQColor(Color), this);
    Chosen = Picked.isValid();
    if (Chosen)
      Color = QColorToColor(Picked);
  }
  if (!Chosen)
    return;
  // White and no colour both clear the page's colour with an empty string, so a white page carries
  // no colour of its own. ColorValue adds the default and window-text colours to the cases that
  // clear it.
  FHTMLEd->SetBodyColor(Color == clWhite || Color == clNone ? QString() : ColorValue(Color));
  MessageChange();
}

// The common end of the colour buttons and the palettes. An empty value cannot be given to the
// editing command, so taking a colour away has a call of its own.
void TMessageEditForm::ApplyColor(bool Back, TColor Color)
{
  if (!FHTMLEd || FTextMode)
    return;
  const QString Value = ColorValue(Color);
  if (Value.isEmpty())
    FHTMLEd->RemoveColor(Back);
  else
    FHTMLEd->Exec(Back ? QStringLiteral("backColor") : QStringLiteral("foreColor"), Value);
  // The keyboard goes back to the text, so typing continues in the new colour.
  FHTMLEd->FocusBody();
}
