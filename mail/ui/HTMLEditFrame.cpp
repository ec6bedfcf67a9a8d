/*
 * Surrounds an HTML editing page with a format bar, shortcuts and a context menu, and ties the
 * pictures in the text to an attachment list. Commands go from the actions to the page; the page
 * reports the caret's format through OnStateChanged, which updates the buttons and font boxes.
 * FShowing is set during such updates and while text loads, so that the boxes do not apply what
 * they merely display. Init takes the list, SetText offers it for "cid:" pictures and loads the
 * text, GetText reads the text back with its inserted pictures stored, and Done withdraws the
 * list.
 */
#include "mail/ui/HTMLEditFrame.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/FormatToolbar.h"
#include "controls/HyperlinkDialog.h"
#include "controls/InsertSymbolDialog.h"
#include "controls/ToolbarIcons.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/text/HTMLText.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/PickMenus.h"
#include "foundation/ui/Scaling.h"
#include "mail/html/ComposeHTML.h"
#include "mail/ui/CidSchemeHandler.h"
#include "mail/ui/ComposeHTMLEdit.h"
#include "mail/ui/ComposePictures.h"
#include "mail/ui/MessageEditForm.h"
#include "mail/ui/ReportedStep.h"
#include "model/items/Attachment.h"

namespace
{
// AddAction also uses these numbers, negated, to find the toolbar icon, so changing one affects
// both caption and picture.
constexpr int EditFrameBoldText = /*lang*/ 450;
constexpr int EditFrameItalicText = /*lang*/ 451;
constexpr int EditFrameUnderlineText = /*lang*/ 452;
constexpr int EditFrameFontColorText = /*lang*/ 455;
constexpr int EditFrameLeftText = /*lang*/ 459;
constexpr int EditFrameCenterText = /*lang*/ 460;
constexpr int EditFrameRightText = /*lang*/ 461;
constexpr int EditFrameInsImageText = /*lang*/ 467;
constexpr int EditFrameInsLinkText = /*lang*/ 470;
constexpr int EditFrameInsSymbolText = /*lang*/ 477;
constexpr int EditFrameUndoText = /*lang*/ 111;
constexpr int EditFrameRedoText = /*lang*/ 112;
constexpr int EditFrameCutText = /*lang*/ 113;
constexpr int EditFrameCopyText = /*lang*/ 114;
constexpr int EditFramePasteText = /*lang*/ 115;
constexpr int EditFrameSelectAllText = /*lang*/ 116;
constexpr int EditFramePastePlainText = /*lang*/ 444;
// The row of "paste as plain text" in the shortcut table.
constexpr int32_t EditFramePastePlainCommand = 708;
// The font boxes' places on the bar.
constexpr int EditFrameFontNameTag = -453, EditFrameFontSizeTag = -454;

// The family the editor reports first, without its quotes.
QString EditFrameFirstFamily(const QString& Families)
{
  // Takes the part before the first comma: "Times New Roman", serif gives Times New Roman without
  // the quotes.
  QString First = Families.section(u',', 0, 0).trimmed();
  // The length test guards front() and back() against an empty text and keeps a lone quote
  // character from counting as a pair.
  if (First.size() >= 2 && (First.front() == u'"' || First.front() == u'\'') && First.back() == First.front())
    First = First.mid(1, First.size() - 2);
  return First;
}
}  // namespace

THTMLEditFrame::THTMLEditFrame(QWidget* Parent, TDB& DB) : QWidget(Parent), FDefTextColor(clWindowText), FDB(DB)
{
  setObjectName(QStringLiteral("HTMLEditFrame"));
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  FormatTB = new TFormatToolbar(this);
  FormatTB->setObjectName(QStringLiteral("FormatTB"));
  Layout->addWidget(FormatTB);
  HTMLEd = NewComposeHTMLEdit(this);
  HTMLEd->setObjectName(QStringLiteral("HTMLEd"));
  Layout->addWidget(HTMLEd, 1);

  FontsCB = new QComboBox(FormatTB);
  FontsCB->setObjectName(QStringLiteral("FontsCB"));
  // Click focus leaves the box out of the Tab order, so tabbing does not stop here on the way to
  // the text.
  FontsCB->setFocusPolicy(Qt::ClickFocus);
  FontsCB->setFixedWidth(SPix(this, 110));
  // The activated signal comes only from the user's choice, not from setCurrentIndex, and also
  // when the same entry is chosen again, which applies the font once more.
  connect(FontsCB, &QComboBox::activated, this, [this] { Reported([this] { FontsCBChange(); }); });
  FormatTB->AddControl(FontsCB, EditFrameFontNameTag);
  FontSizeCB = new QComboBox(FormatTB);
  FontSizeCB->setObjectName(QStringLiteral("FontSizeCB"));
  FontSizeCB->setFocusPolicy(Qt::ClickFocus);
  // The entries show points, but their position carries the meaning: index 0 to 6 stands for HTML
  // font size 1 to 7.
  for (int I = 0; I < 7; ++I)
    FontSizeCB->addItem(QString::number(HTMLFontSizePoints()[I]));
  FontSizeCB->setCurrentIndex(-1);
  FontSizeCB->setFixedWidth(SPix(this, 48));
  connect(FontSizeCB, &QComboBox::activated, this, [this] { Reported([this] { FontSizeCBChange(); }); });
  FormatTB->AddControl(FontSizeCB, EditFrameFontSizeTag);

  // The lambda keeps only the pointer to the command name and runs long after the constructor, so
  // pass string literals.
  const auto Exec = [this](const char* Command) {
    return [this, Command] { HTMLEd->Exec(QString::fromLatin1(Command)); };
  };
  // These three are kept in a list because eventFilter has to recognise their keys.
  FPageKeys = {AddAction("Bold", EditFrameBoldText, QKeySequence(Qt::CTRL | Qt::Key_B), Exec("bold"), true),
               AddAction("Italic", EditFrameItalicText, QKeySequence(Qt::CTRL | Qt::Key_I), Exec("italic"), true),
               AddAction("Underline", EditFrameUnderlineText, QKeySequence(Qt::CTRL | Qt::Key_U), Exec("underline"),
                         true)};
  for (QAction* Action : FPageKeys)
    FormatTB->AddButton(Action);
  HTMLEd->installEventFilter(this);
  // The colour button applies the last colour; its arrow opens the palette.
  FFontColorAC = AddAction("FontColor", EditFrameFontColorText, QKeySequence(), [this] { SetFontColor(FLastFontColor); });
  auto* Palette = new QMenu(this);
  Palette->setObjectName(QStringLiteral("FontColorPM"));
  // The palette is rebuilt each time it opens, so that it marks the colour at the caret at that
  // moment.
  connect(Palette, &QMenu::aboutToShow, this, [this, Palette] {
    const QColor Shown(HTMLEd->State().ForeColor);
    // A colour the page cannot name, or a fully transparent one, counts as the default text
    // colour.
    const TColor Current = Shown.isValid() && Shown.alpha() > 0 ? QColorToColor(Shown) : FDefTextColor;
    UpdateColorMenu(Palette, Current, FDefTextColor, QString(), [this](QAction* Item) {
      TColor Color = ActionColor(Item);
      if (ChooseMenuColor(this, Color, FLastFontColor, nullptr))
        Reported([&] { SetFontColor(Color); });
    });
  });
  QToolButton* ColorButton = FormatTB->AddButton(FFontColorAC);
  ColorButton->setMenu(Palette);
  ColorButton->setPopupMode(QToolButton::MenuButtonPopup);
  FormatTB->AddSeparator();
  for (QAction* Action : {AddAction("Left", EditFrameLeftText, QKeySequence(), Exec("justifyLeft"), true),
                          AddAction("Center", EditFrameCenterText, QKeySequence(), Exec("justifyCenter"), true),
                          AddAction("Right", EditFrameRightText, QKeySequence(), Exec("justifyRight"), true)})
    FormatTB->AddButton(Action);
  FormatTB->AddSeparator();
  for (QAction* Action :
       {AddAction("InsertImage", EditFrameInsImageText, QKeySequence(), [this] { InsertImage(); }),
        AddAction("InsertHyperlink", EditFrameInsLinkText, QKeySequence(), [this] { InsertHyperlink(); }),
        AddAction("InsertSymbol", EditFrameInsSymbolText, QKeySequence(), [this] { InsertSymbol(); })})
    FormatTB->AddButton(Action);

  // The editing menu on a right click in the text.
  auto* EditPM = new QMenu(this);
  EditPM->setObjectName(QStringLiteral("EditPM"));
  const auto Page = [this](TComposePageAction Action) { return [this, Action] { HTMLEd->PageAction(Action); }; };
  QAction* Undo = AddAction("Undo", EditFrameUndoText, QKeySequence(), [this] { HTMLEd->Undo(); });
  QAction* Redo = AddAction("Redo", EditFrameRedoText, QKeySequence(), [this] { HTMLEd->Redo(); });
  EditPM->addActions({Undo, Redo});
  EditPM->addSeparator();
  // The key for pasting plain text is read from the settings once, here; a frame that already
  // exists does not follow a later change.
  EditPM->addActions({AddAction("Cut", EditFrameCutText, QKeySequence(), Page(TComposePageAction::Cut)),
                      AddAction("Copy", EditFrameCopyText, QKeySequence(), Page(TComposePageAction::Copy)),
                      AddAction("Paste", EditFramePasteText, QKeySequence(), Page(TComposePageAction::Paste)),
                      AddAction("PastePlain", EditFramePastePlainText,
                                ShortCutToKeySequence(Params::GetShortCut(EditFramePastePlainCommand, true)),
                                [this] { PastePlain(); })});
  EditPM->addSeparator();
  EditPM->addAction(
    AddAction("SelectAll", EditFrameSelectAllText, QKeySequence(), Page(TComposePageAction::SelectAll)));
  // The custom policy makes a right click raise a signal, so this menu appears instead of one of
  // the editor's own.
  HTMLEd->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(HTMLEd, &QWidget::customContextMenuRequested, this, [this, EditPM, Undo, Redo](const QPoint& At) {
    // Undo and Redo are brought up to date only here, since HTMLEdDisplayChanged handles just the
    // format buttons and the boxes.
    const TComposeEditState State = HTMLEd->State();
    Undo->setEnabled(State.CanUndo);
    Redo->setEnabled(State.CanRedo);
    EditPM->popup(HTMLEd->mapToGlobal(At));
  });
  // A narrow dialog wraps the bar into rows rather than cutting items off.
  FormatTB->UpdateItems({}, true);
  // Connected after the bar is built, because the handler uses both font boxes.
  HTMLEd->OnStateChanged = [this](const TComposeEditState& State) { HTMLEdDisplayChanged(State); };
  SetLangStr(this);
}

THTMLEditFrame::~THTMLEditFrame()
{
  // The list belongs to the owner, so it must not stay registered once the frame that offered it
  // is gone.
  Done();
}

bool THTMLEditFrame::eventFilter(QObject* Watched, QEvent* Event)
{
  // Typed in the text, the format keys go to the page with the letters around them, so that
  // the format starts and ends where they were typed; anywhere else in the frame they are the
  // buttons' shortcuts.
  if (Watched == HTMLEd && Event->type() == QEvent::ShortcutOverride)
  {
    // Qt sends ShortcutOverride to the focused widget before it looks for a matching shortcut.
    // Accepting it turns Ctrl+B, for example, into an ordinary key press for the page instead of a
    // trigger of the Bold action.
    const QKeySequence Typed(static_cast<QKeyEvent*>(Event)->keyCombination());
    for (const QAction* Action : std::as_const(FPageKeys))
      if (Action->shortcut() == Typed)
      {
        Event->accept();
        return true;
      }
  }
  return QWidget::eventFilter(Watched, Event);
}

// Creates an action owned by the frame. The name matters beyond styling: HTMLEdDisplayChanged
// finds the format actions by it.
QAction* THTMLEditFrame::AddAction(const char* Name, int Text, const QKeySequence& Key, std::function<void()> Slot,
                                   bool Checkable)
{
  auto* Action = new QAction(this);
  Action->setObjectName(QString::fromLatin1(Name));
  SetLangTag(Action, Text);
  Action->setShortcut(Key);
  // The keys work while the keyboard is anywhere in the frame, and only there.
  Action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  Action->setCheckable(Checkable);
  // An action without a matching icon keeps only its text.
  if (const QIcon Icon = NoteToolbarIcon(-Text); !Icon.isNull())
    Action->setIcon(Icon);
  connect(Action, &QAction::triggered, this, [Slot = std::move(Slot)] { Reported([&Slot] { Slot(); }); });
  // A shortcut limited to a widget and its children works only once the action is added to that
  // widget. This covers actions that are on no toolbar, such as PastePlain.
  addAction(Action);
  return Action;
}

void THTMLEditFrame::Init(TAttachmentList* List)
{
  // The font families are listed on the first Init only; later calls reuse the filled box.
  if (FontsCB->count() == 0)
  {
    FontsCB->addItems(QFontDatabase::families());
    // Nothing is shown until the caret reports its font.
    FontsCB->setCurrentIndex(-1);
  }
  // Read here and not later, so an owner with its own FDefTextColor has to set it before calling
  // Init.
  FLastFontColor = FDefTextColor;
  FFontColorAC->setIcon(ColorBarIcon(-EditFrameFontColorText, FLastFontColor));
  FAttachments = List;
  // Paths accepted for the previous text must not let its pictures be read into the next one.
  FInsertedPictures.clear();
}

void THTMLEditFrame::Done()
{
  // FAttachments stays set, so GetText can still store pictures in the list after the handler has
  // let go of it.
  if (FAttachments)
    NSHandlerDeleteAttachments(FAttachments);
}

void THTMLEditFrame::SetText(const QString& Value)
{
  // Loading can make the page report its state; the guard resets the flag on every way out, also
  // when an exception leaves the method.
  FShowing = true;
  const auto Shown = qScopeGuard([this] { FShowing = false; });
  if (FAttachments)
  {
    // A list that already has entries is used as it is; only an empty one is loaded.
    if (FAttachments->Count() == 0)
      FAttachments->Load(false);
    // Must come before LoadBody, or the page would ask for its "cid:" pictures while the handler
    // does not know the list.
    NSHandlerAddAttachments(FAttachments);
  }
  // New text takes the default colour and the compose font, also once everything is deleted.
  const QString Style = StyleValueByFont(TMessageEditForm::ComposeFont(), FDefTextColor);
  // The zero-width space (8203, hex 200B) gives the styled block some content to hold the caret.
  // The style is escaped because quotes around a font name would otherwise end the attribute.
  const QString Body = !Value.isEmpty() ? Value
                                        : QStringLiteral("<DIV STYLE=\"%1\">&#8203;</DIV>").arg(Style.toHtmlEscaped());
  HTMLEd->LoadBody(Body, Style, false);
  // The modified mark is cleared only after this wait, so that the loading does not count as a
  // change by the user.
  HTMLEd->WaitReady();
  HTMLEd->ClearModified();
}

QString THTMLEditFrame::GetText()
{
  // StoreHTMLImages works on this copy of the HTML; the document in the page is not touched.
  QString Html = HTMLEd->InnerHTML();
  if (FAttachments)
    StoreHTMLImages(Html, *FAttachments, false, FInsertedPictures);
  return Html;
}

bool THTMLEditFrame::IsEmpty()
{
  QString Html = HTMLEd->InnerHTML();
  // Pictures are checked first because the conversion to text would lose them. This is the same
  // storing call as in GetText, so asking whether the text is empty can also add to the attachment
  // list.
  if (FAttachments && StoreHTMLImages(Html, *FAttachments, false, FInsertedPictures) > 0)
    return false;
  QString Text = HTMLToText(Html, true);
  // Removes the filler that SetText puts into an empty text; trimmed() does not treat it as white
  // space.
  Text.remove(QChar(0x200B));
  return Text.trimmed().isEmpty();
}

bool THTMLEditFrame::Modified()
{
  return HTMLEd->Modified();
}

void THTMLEditFrame::FocusText()
{
  HTMLEd->FocusBody();
  HTMLEd->CaretToStart();
}

void THTMLEditFrame::HTMLEdDisplayChanged(const TComposeEditState& State)
{
  // The boxes show the caret's font without a change of their own.
  FShowing = true;
  const auto Shown = qScopeGuard([this] { FShowing = false; });
  // Justify is 1 for left, 2 for centre and 3 for right; with another value none of the three is
  // checked. setChecked does not emit triggered, so no command goes back to the page.
  for (const auto& [Name, On] : {std::pair{"Bold", State.Bold}, std::pair{"Italic", State.Italic},
                                 std::pair{"Underline", State.Underline}, std::pair{"Left", State.Justify == 1},
                                 std::pair{"Center", State.Justify == 2}, std::pair{"Right", State.Justify == 3}})
    if (QAction* Action = findChild<QAction*>(QString::fromLatin1(Name)))
      Action->setChecked(On);
  // While the user drags a selection with the mouse, the buttons keep following but the font boxes
  // wait for a later report.
  if (QApplication::mouseButtons() & Qt::LeftButton && HTMLEd->underMouse())
    return;
  // The search ignores case; a font that is not in the list gives -1, which leaves the box blank.
  FontsCB->setCurrentIndex(FontsCB->findText(EditFrameFirstFamily(State.FontName), Qt::MatchFixedString));
  // Size 3 selects index 2; a size outside 1 to 7 leaves the box blank.
  FontSizeCB->setCurrentIndex(State.FontSize >= 1 && State.FontSize <= 7 ? State.FontSize - 1 : -1);
}

void THTMLEditFrame::FontsCBChange()
{
  if (FShowing)
    return;
  // A font family set on an inner element would win over the new one around it, so the old
  // families are removed from the selection first.
  HTMLEd->RemoveFontFamilyFromSelection();
  HTMLEd->Exec(QStringLiteral("fontName"), FontsCB->currentText());
  HTMLEd->FocusBody();
}

void THTMLEditFrame::FontSizeCBChange()
{
  if (FShowing || FontSizeCB->currentIndex() < 0)
    return;
  // The command takes the HTML size, not the points shown: the third entry, index 2, sends "3".
  HTMLEd->Exec(QStringLiteral("fontSize"), QString::number(FontSizeCB->currentIndex() + 1));
  HTMLEd->FocusBody();
}

// Serves both the colour button and the palette. The colour is remembered first, so that the next
// click on the button applies it again.
void THTMLEditFrame::SetFontColor(TColor Color)
{
  FLastFontColor = Color;
  FFontColorAC->setIcon(ColorBarIcon(-EditFrameFontColorText, Color));
  HTMLEd->Exec(QStringLiteral("foreColor"), ColorToQColor(Color).name());
  HTMLEd->FocusBody();
}

void THTMLEditFrame::InsertImage()
{
  // Without a list there is nowhere to keep the picture, so nothing is asked.
  if (!FAttachments)
    return;
  const QString Filter = QStringLiteral("(*.png *.gif *.jpg *.jpeg *.jpe *.jfif *.bmp *.dib *.ico)");
  const QStringList Files = TMessageEditForm::OnChoosePictureFiles
                              ? TMessageEditForm::OnChoosePictureFiles(this, Filter)
                              : QFileDialog::getOpenFileNames(this, QString(), QString(), Filter);
  for (const QString& File : Files)
  {
    // The path is recorded as chosen, before AddAttachment gets its own copy in Source to replace.
    FInsertedPictures.insert(File);
    // The page reads nothing from this computer: the picture goes in as its inline attachment.
    QString Source = File;
    // A file that cannot be attached is skipped, and the remaining ones are still inserted.
    if (!AddAttachment(Source, *FAttachments))
      continue;
    HTMLEd->InsertHTML(QStringLiteral("<img border=\"0\" src=\"%1\" />").arg(Source.toHtmlEscaped()));
  }
  if (!Files.isEmpty())
    HTMLEd->FocusBody();
}

void THTMLEditFrame::InsertHyperlink()
{
  QString Text, Href;
  // The link at the caret gives the dialog its starting text and address; a cancelled dialog
  // leaves the page as it was.
  HTMLEd->LinkAt(Text, Href);
  const bool Given = TMessageEditForm::OnHyperlinkEdit ? TMessageEditForm::OnHyperlinkEdit(this, Text, Href)
                                                       : HyperlinkEdit(this, Text, Href, true, &FDB);
  if (!Given)
    return;
  HTMLEd->SetLink(Href.trimmed(), Text);
  HTMLEd->FocusBody();
}

void THTMLEditFrame::InsertSymbol()
{
  // The dialog starts with the font in the box, and its choice comes back in the same variable.
  QString Font = FontsCB->currentText();
  int Character = 0;
  if (!ShowSymbolDialog(this, Font, Character, false))
    return;
  // The character goes in as its decimal code, so 8364 becomes &#8364;, the euro sign.
  HTMLEd->InsertHTML(QStringLiteral("<font face=\"%1\">&#%2;</font>").arg(Font.toHtmlEscaped()).arg(Character));
  HTMLEd->FocusBody();
}

void THTMLEditFrame::PastePlain()
{
  // Only the clipboard's plain text is inserted, so any formatting copied with it stays out.
  HTMLEd->InsertText(QApplication::clipboard()->text());
}
