/*
 * Builds the commands that act on a message's body, and the picture handling of its plain-text
 * view. CreateBodyCommands makes the actions once, among them a context menu shared by the text
 * view and the HTML view. EditPMPopup stores what was clicked in FCurURL and FCurImagePath, and
 * the menu's handlers read those members later, so both must be set before the menu opens.
 * Pictures in the text view keep their natural size and fitted state in their own character
 * format, which the resize, hover and click code reads back from the document.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QTabWidget>
#include <QLayout>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>

#include "controls/FindDialog.h"
#include "foundation/core/Picture.h"
#include "foundation/core/Shell.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/URLScan.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "mail/html/HTMLToView.h"
#include "mail/runs/Outbox.h"
#include "mail/ui/AddEmailToContacts.h"
#include "mail/ui/ComposeEntry.h"
#include "mail/ui/MailBodyView.h"
#include "mail/ui/MailViewRoutines.h"
#include "mail/ui/MessageForm.h"
#include "mail/ui/MessageSourceForm.h"
#include "mail/ui/PrintMessage.h"
#include "mail/ui/ReportedStep.h"
#include "model/items/Attachment.h"
#include "model/mail/MailText.h"
#include "model/mail/Message.h"
#include "model/mail/mime/MailAddress.h"
#include "model/types/ContactList.h"
#include "relations/attachments/AttachmentCommands.h"
#include "relations/attachments/AttachmFrame2.h"

namespace
{
constexpr int PrintText = /*lang*/ 17247;
constexpr int SourceText = /*lang*/ 6063;
constexpr int CharacterSetText = /*lang*/ 6064;
constexpr int FindText = /*lang*/ 117;
constexpr int UndoText = /*lang*/ 111;
constexpr int CutText = /*lang*/ 113;
constexpr int CopyText = /*lang*/ 114;
constexpr int PasteText = /*lang*/ 115;
constexpr int SelectAllText = /*lang*/ 116;
constexpr int CopyLinkText = /*lang*/ 6106;
constexpr int AddAddressText = /*lang*/ 6107;
constexpr int ComposeText = /*lang*/ 6108;
constexpr int CopyEmailText = /*lang*/ 6109;
constexpr int SavePictureText = /*lang*/ 6110;
constexpr int CopyPictureText = /*lang*/ 6112;
constexpr int ShowPictureText = /*lang*/ 6114;
constexpr int ShowAllPicturesText = /*lang*/ 6115;

// A text-view picture's properties beside its attachment id (QTextFormat::UserProperty): its
// natural size and whether it is fitted to the view ("100%") or shown at that size.
constexpr int NaturalWidthProperty = QTextFormat::UserProperty + 1;
constexpr int NaturalHeightProperty = QTextFormat::UserProperty + 2;
constexpr int FittedProperty = QTextFormat::UserProperty + 3;

// Reads the format of the one character at Position. QTextCursor::charFormat reports the character
// before the cursor, so the cursor is first moved one past it. The const_cast is there because
// QTextCursor takes a non-const document; nothing is changed through it.
QTextImageFormat ImageAt(const QTextDocument* Document, int Position)
{
  QTextCursor Cursor(const_cast<QTextDocument*>(Document));
  Cursor.setPosition(Position);
  Cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
  const QTextCharFormat Format = Cursor.charFormat();
  return Format.isImageFormat() ? Format.toImageFormat() : QTextImageFormat();
}

// Replaces the whole format of the character at Position, so Image should be a changed copy of
// what ImageAt returned; otherwise the attachment id and natural size stored in it are lost. The
// one-character selection is needed because setCharFormat without one does not touch existing
// text.
void SetImageAt(QTextDocument* Document, int Position, const QTextImageFormat& Image)
{
  QTextCursor Cursor(Document);
  Cursor.setPosition(Position);
  Cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
  Cursor.setCharFormat(Image);
}

bool IsWebAddress(const QString& Address)
{
  const QString Lower = Address.toLower();
  return Lower.startsWith(QLatin1String("http://")) || Lower.startsWith(QLatin1String("https://"));
}
}

// Needs CommandsPM to exist already, since the first entries are appended to it; CreateCommands
// makes that menu and calls this near its end.
void TMessageForm::CreateBodyCommands()
{
  // Makes one action, owned by the form. Slot is copied into the connection because add() has long
  // returned when the action fires.
  const auto add = [this](QMenu* Menu, const char* Name, int Text, const QKeySequence& Key, auto Slot) {
    auto* Action = new QAction(this);
    Action->setObjectName(Name);
    SetLangTag(Action, Text);
    Action->setShortcut(Key);
    connect(Action, &QAction::triggered, this, [Slot] { Reported([Slot] { Slot(); }); });
    // Only an action that arrives with a key is put on the form itself, where its shortcut works
    // while the menu is closed.
    if (!Key.isEmpty())
      addAction(Action);
    Menu->addAction(Action);
    return Action;
  };
  CommandsPM->addSeparator();
  PrintA = add(CommandsPM, "PrintA", PrintText, QKeySequence(Qt::CTRL | Qt::Key_P), [this] { PrintMIClick(); });
  SourceA = add(CommandsPM, "SourceA", SourceText, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_U), [this] { SourceMIClick(); });
  EncodingSMI = CommandsPM->addMenu(QString());
  EncodingSMI->setObjectName("EncodingSMI");
  SetLangTag(EncodingSMI->menuAction(), CharacterSetText);
  // Refilled at each opening, so the list is built against the charset the message has at that
  // moment, or an empty one when no message is loaded.
  connect(EncodingSMI, &QMenu::aboutToShow, this, [this] {
    UpdateEncodingsMenu(EncodingSMI, FMessage ? FMessage->GetCharset() : QString(),
                        [this](const QString& CharSet) { Reported([this, &CharSet] { EncodingMIClick(CharSet); }); });
  });
  FindA = add(CommandsPM, "FindA", FindText, QKeySequence(Qt::CTRL | Qt::Key_F), [this] { FindMIClick(); });

  // The body's menu, for both views.
  EditPM = new QMenu(this);
  EditPM->setObjectName("EditPM");
  // Undo and Cut here, and Paste below, get no slot and are disabled from the start.
  for (const auto& [Text, Key] : {std::pair{UndoText, QKeySequence::Undo}, std::pair{CutText, QKeySequence::Cut}})
  {
    QAction* Disabled = EditPM->addAction(QString());
    SetLangTag(Disabled, Text);
    Disabled->setShortcut(Key);
    Disabled->setEnabled(false);
  }
  CopyA = add(EditPM, "CopyA", CopyText, QKeySequence(), [this] { CopyExecute(); });
  // The key is set after add() has seen an empty one, so the menu shows it but the form does not
  // claim it; Ctrl+C still goes to the view that has the focus. SelectAllA below is done the same
  // way.
  CopyA->setShortcut(QKeySequence::Copy);
  QAction* Paste = EditPM->addAction(QString());
  SetLangTag(Paste, PasteText);
  Paste->setShortcut(QKeySequence::Paste);
  Paste->setEnabled(false);
  SelectAllA = add(EditPM, "SelectAllA", SelectAllText, QKeySequence(), [this] { SelectAllMIClick(); });
  SelectAllA->setShortcut(QKeySequence::SelectAll);
  EditPM->addSeparator();
  // Serves both the link entry and the email entry: FCurURL is read at the click, and EditPMPopup
  // has by then reduced a mailto link to its bare address.
  const auto CopyURL = [this] { QGuiApplication::clipboard()->setText(FCurURL); };
  CopyLinkMI = add(EditPM, "CopyLinkMI", CopyLinkText, QKeySequence(), CopyURL);
  AddAdrMI = add(EditPM, "AddAdrMI", AddAddressText, QKeySequence(), [this] {
    TContactList Contacts(FDB);
    AddEmailToContacts(Contacts, TMailAddress{QString(), FCurURL}, true);
  });
  ComposeMailMI = add(EditPM, "ComposeMailMI", ComposeText, QKeySequence(),
                      [this] { EditMailMessage(FDB, GetDefMailAccount(FDB), rtNone, FCurURL, 0, 0); });
  CopyEmailMI = add(EditPM, "CopyEmailMI", CopyEmailText, QKeySequence(), CopyURL);
  CopyImageMI = add(EditPM, "CopyImageMI", CopyPictureText, QKeySequence(), [this] { CopyImageMIClick(); });
  SavePictMI = add(EditPM, "SavePictMI", SavePictureText, QKeySequence(), [this] { SavePictMIClick(); });
  ShowImageMI = add(EditPM, "ShowImageMI", ShowPictureText, QKeySequence(), [this] { ShowImageMIClick(FCurImagePath); });
  ShowAllImagesMI = add(EditPM, "ShowAllImagesMI", ShowAllPicturesText, QKeySequence(), [this] { ShowAllImagesMIClick(); });

  TextMem->setContextMenuPolicy(Qt::CustomContextMenu);
  // For a scroll area Qt gives this point in viewport coordinates, which is why it is mapped to
  // the screen through the viewport and not through TextMem.
  connect(TextMem, &QWidget::customContextMenuRequested, this, [this](const QPoint& Point) {
    const int Picture = TextPictureAt(Point);
    QString Path;
    // The picture's path is made from the attachment id kept in its format: id 42 gives cid:42.
    if (Picture >= 0)
      Path = QStringLiteral("cid:") +
             QString::number(ImageAt(TextMem->document(), Picture).property(QTextFormat::UserProperty).toLongLong());
    EditPMPopup(TextMem->anchorAt(Point), Path, TextMem->viewport()->mapToGlobal(Point));
  });
  // Starting a running QTimer restarts it, so starts that follow each other within 50 ms end in a
  // single RefitPictures.
  FImageResizeTimer.setSingleShot(true);
  FImageResizeTimer.setInterval(50);
  connect(&FImageResizeTimer, &QTimer::timeout, this, [this] { RefitPictures(); });
}

void TMessageForm::PrintMIClick()
{
  if (FMessage)
    PrintMessage(*FMessage, true, true, FShowAllImages, this);
}

void TMessageForm::SourceMIClick()
{
  if (FMessage)
    ShowMessageSource(this, FMessage->GetSourceFull());
}

void TMessageForm::EncodingMIClick(const QString& CharSet)
{
  if (!FMessage || CharSet.isEmpty())
    return;
  FMessage->SetCharset(CharSet);
  // A message from a file is only decoded again; a stored one keeps the choice.
  if (!FKey.isEmpty() && FMessage->GetidAccount() != 0)
  {
    FMessage->Store(false);
    TellFolderChanged(FMessage->GetidFolder());
  }
  UpdateMessage();
}

void TMessageForm::FindMIClick()
{
  if (!FMessage)
    return;
  // The dialog is made at the first search and kept as a child of the form, so the layout work
  // below is done once.
  if (!FFindDialog)
  {
    FFindDialog = new TFindDialog(this);
    FFindDialog->setObjectName("MessageFindDialog");
    // The body is one read-only text: nothing to replace, nothing to choose where to search.
    FFindDialog->SearchTC->setTabVisible(1, false);
    FFindDialog->ScopeGB->hide();
    FFindDialog->OptionsGB->hide();
    // Without those groups the dialog is as low as its row and buttons need, at any scale.
    // The layouts keep the sizes they measured with the groups until they are invalidated.
    for (QLayout* Layout : FFindDialog->findChildren<QLayout*>())
      Layout->invalidate();
    FFindDialog->layout()->activate();
    FFindDialog->resize(FFindDialog->width(), FFindDialog->minimumSizeHint().height());
    connect(FFindDialog, &TFindDialog::OnFind, this, [this](TFindDialog* Dialog) {
      // The text view is also the fallback when no HTML view is on show. FFound carries the
      // outcome of one search into the next; the HTML view gets the direction as a backward flag
      // instead.
      if (TextMem->isVisible() || !HTML2 || !HTML2->isVisible())
      {
        FFound = FindInEditor(*TextMem, *Dialog, FFound);
        return;
      }
      HTML2->FindText(Dialog->FindCB->currentText(), !Dialog->Down(), Dialog->MatchCaseCB->isChecked());
    });
  }
  // Reset at each opening, so a new search does not start from the outcome of an earlier one.
  FFound = false;
  FFindDialog->SearchTC->setCurrentIndex(0);
  FFindDialog->ShowParentModal();
}

void TMessageForm::CopyExecute()
{
  if (TextMem->isVisible())
    TextMem->copy();
  else if (HTML2 && HTML2->isVisible())
    HTML2->Copy();
}

void TMessageForm::SelectAllMIClick()
{
  if (TextMem->isVisible())
  {
    // The form does not claim the copy key, so the text view needs the focus for Ctrl+C to reach
    // the new selection.
    TextMem->setFocus();
    TextMem->selectAll();
  }
  else if (HTML2 && HTML2->isVisible())
    HTML2->SelectAll();
}

// Prepares the shared menu for one click. Link and Picture may be empty, which hides the entries
// that need them; Global is a screen position.
void TMessageForm::EditPMPopup(const QString& Link, const QString& Picture, const QPoint& Global)
{
  FCurURL = Link;
  // Cuts a mailto link down to its address: after the prefix, a%40b?subject=Hi is decoded to
  // a@b?subject=Hi and then cut at the question mark, leaving a@b.
  if (FCurURL.left(7).compare(QLatin1String("mailto:"), Qt::CaseInsensitive) == 0)
    FCurURL = QUrl::fromPercentEncoding(FCurURL.mid(7).toUtf8()).section(u'?', 0, 0);
  const bool Email = !FCurURL.isEmpty() && IsEmail(FCurURL);
  CopyLinkMI->setVisible(!FCurURL.isEmpty() && !Email);
  for (QAction* Action : {AddAdrMI, ComposeMailMI, CopyEmailMI})
    Action->setVisible(Email);
  AddAdrMI->setEnabled(Params::IsItemEnabled(itContact));

  FCurImagePath = Picture;
  ShowImageMI->setVisible(FCurImagePath.startsWith(QLatin1String(DisabledImagePrefix), Qt::CaseInsensitive));
  ShowAllImagesMI->setVisible(HTML2 && HTML2->isVisible() && ShowImagesPan->isVisible());
  TAttachmentList* Attachments = AttachmFilesFrame1->GetAttachments();
  // A picture that is not on the web can be copied or saved only if the attachment list knows its
  // path.
  const bool Named = !FCurImagePath.isEmpty() && Attachments && Attachments->IndexOfItem(FCurImagePath) >= 0;
  CopyImageMI->setVisible(Named || IsWebAddress(FCurImagePath));
  // QAction::isVisible returns the flag set on the line above, whether or not the menu is on
  // screen.
  SavePictMI->setVisible(CopyImageMI->isVisible());
  CopyA->setEnabled(TextMem->isVisible() ? TextMem->textCursor().hasSelection()
                                         : HTML2 && !HTML2->SelectedText().isEmpty());
  // popup() returns at once, so the handlers run after this method has ended and depend on the two
  // members set above.
  EditPM->popup(Global);
}

// Fetches the clicked picture's data from the web or from the attachments. Returns false when
// there is nothing to use; callers should then ignore Bytes.
bool TMessageForm::MenuPictureBytes(QByteArray& Bytes)
{
  if (IsWebAddress(FCurImagePath))
  {
    // Working offline nothing is fetched.
    if (Params::Mail.Offline || WorkOffline)
      return false;
    return HTTPLoadToStream(FCurImagePath, Bytes) && !Bytes.isEmpty();
  }
  TAttachmentList* Attachments = AttachmFilesFrame1->GetAttachments();
  const int Index = Attachments ? Attachments->IndexOfItem(FCurImagePath) : -1;
  // The index is tested before Get is called with it, and the size before the data is read into
  // memory.
  if (Index < 0 || Attachments->Get(Index)->GetSize() > MaxPictureFileBytes)
    return false;
  QBuffer Data;
  Data.open(QIODevice::ReadWrite);
  Attachments->Get(Index)->StoreDataToStream(Data);
  Bytes = Data.data();
  return true;
}

void TMessageForm::CopyImageMIClick()
{
  QByteArray Bytes;
  if (!MenuPictureBytes(Bytes))
    return;
  TPicture Picture;
  try
  {
    // The format is picked from the first four bytes, not from a file name or a declared type.
    Picture.LoadFromBytes(Bytes, PictureFormatOf(Bytes.left(4)));
  }
  catch (const std::exception&)
  {
    // Bytes that are no picture put nothing on the clipboard.
    return;
  }
  QGuiApplication::clipboard()->setImage(Picture.Image());
}

void TMessageForm::SavePictMIClick()
{
  TAttachmentList* Attachments = AttachmFilesFrame1->GetAttachments();
  if (!IsWebAddress(FCurImagePath))
  {
    // An attachment is saved straight from the list without MenuPictureBytes, so that method's
    // size limit does not apply here.
    const int Index = Attachments ? Attachments->IndexOfItem(FCurImagePath) : -1;
    if (Index >= 0)
      SaveAttachment(*Attachments->Get(Index), [this](const QString& Suggested) {
        return QFileDialog::getSaveFileName(this, QString(), Suggested);
      });
    return;
  }
  // The address's last path part, without its query, is the name proposed.
  const QString Proposed = QUrl(FCurImagePath.section(u'?', 0, 0)).fileName();
  // The name is asked for first, so cancelling the dialog costs no download. For a path ending in
  // pics/cat.png?w=200 the dialog proposes cat.png.
  const QString FileName = QFileDialog::getSaveFileName(this, QString(), Proposed);
  QByteArray Bytes;
  if (FileName.isEmpty() || !MenuPictureBytes(Bytes))
    return;
  QFile File(FileName);
  if (File.open(QIODevice::WriteOnly))
    File.write(Bytes);
}

// Width available to a picture, in pixels: with a viewport of 600 and a document margin of 4 it is
// 600 - 8 - 5 = 587. In a very narrow view the result can be zero or negative, so callers raise it
// to at least 1.
int TMessageForm::PictureRoom() const
{
  return TextMem->viewport()->width() - 2 * int(TextMem->document()->documentMargin()) - 5;
}

int TMessageForm::TextPictureAt(const QPoint& Point) const
{
  QTextDocument* Document = TextMem->document();
  // The layout works in document coordinates, so the scroll offsets are added to the viewport
  // point.
  const int Hit = Document->documentLayout()->hitTest(
    Point + QPoint(TextMem->horizontalScrollBar()->value(), TextMem->verticalScrollBar()->value()), Qt::ExactHit);
  for (const int Position : {Hit, Hit - 1})
    if (Position >= 0 && ImageAt(Document, Position).isValid())
      return Position;
  return -1;
}

// Tells what a click at Point would do without changing anything; the hover cursor and the click
// itself both ask here, so they agree. With room for 587, a picture 1200 wide gives Enlarge while
// fitted and Shrink once shown in full, and one 300 wide gives None.
TMessageForm::TPictureClick TMessageForm::PictureClickAt(const QPoint& Point) const
{
  const int Position = TextPictureAt(Point);
  if (Position < 0)
    return TPictureClick::None;
  const QTextImageFormat Image = ImageAt(TextMem->document(), Position);
  const int Natural = Image.property(NaturalWidthProperty).toInt();
  // A fitted picture that had room keeps its own size (no width set).
  if (Image.property(FittedProperty).toBool())
    return Image.width() > 0 && Image.width() < Natural ? TPictureClick::Enlarge : TPictureClick::None;
  return Natural > PictureRoom() ? TPictureClick::Shrink : TPictureClick::None;
}

// Fits pictures again after the view's width has changed. Those the user has enlarged have
// FittedProperty off and keep their size.
void TMessageForm::RefitPictures()
{
  QTextDocument* Document = TextMem->document();
  const int Room = PictureRoom();
  for (QTextBlock Block = Document->begin(); Block.isValid(); Block = Block.next())
    for (auto Fragment = Block.begin(); !Fragment.atEnd(); ++Fragment)
    {
      const QTextCharFormat Format = Fragment.fragment().charFormat();
      if (!Format.isImageFormat() || !Format.property(FittedProperty).toBool())
        continue;
      const int Width = Format.property(NaturalWidthProperty).toInt();
      const int Height = Format.property(NaturalHeightProperty).toInt();
      // A width of 1200 with room for 587 becomes 587, and 300 stays 300, so pictures are not
      // stretched beyond their natural width.
      RVResizeImage(TextMem, Fragment.fragment().position(), Width, Height, std::max(1, std::min(Width, Room)));
    }
}

// Must be given mouse events only, because the event is cast before its type is checked. Returns
// true just for a click that switched a picture, and false for what the text view should still
// handle.
bool TMessageForm::TextPictureMouse(QEvent* Event)
{
  auto* Mouse = static_cast<QMouseEvent*>(Event);
  const QPoint Point = Mouse->position().toPoint();
  if (Event->type() == QEvent::MouseMove)
  {
    // Off a link the anchor is empty, and an empty message clears the status bar.
    StatusBar1->showMessage(TextMem->anchorAt(Point));
    switch (PictureClickAt(Point))
    {
      case TPictureClick::Enlarge:
        TextMem->viewport()->setCursor(Qt::SizeFDiagCursor);
        break;
      case TPictureClick::Shrink:
        TextMem->viewport()->setCursor(Qt::SizeBDiagCursor);
        break;
      case TPictureClick::None:
        TextMem->viewport()->setCursor(Qt::IBeamCursor);
        break;
    }
    return false;
  }
  if (Event->type() != QEvent::MouseButtonPress || Mouse->button() != Qt::LeftButton)
    return false;
  const TPictureClick Click = PictureClickAt(Point);
  if (Click == TPictureClick::None)
    return false;
  // A click on a fitted picture shows it at its natural size, a second one fits it again.
  const int Position = TextPictureAt(Point);
  QTextImageFormat Image = ImageAt(TextMem->document(), Position);
  const int Width = Image.property(NaturalWidthProperty).toInt();
  const int Height = Image.property(NaturalHeightProperty).toInt();
  const bool Fit = Click == TPictureClick::Shrink;
  // The flag goes into the document's own format, where the next PictureClickAt and RefitPictures
  // find it; changing the local copy alone would have no effect.
  Image.setProperty(FittedProperty, Fit);
  SetImageAt(TextMem->document(), Position, Image);
  RVResizeImage(TextMem, Position, Width, Height, Fit ? std::max(1, std::min(Width, PictureRoom())) : Width);
  return true;
}

// Records the natural size in a picture's format and starts it as fitted. No display width is set
// here, and PictureClickAt offers no enlarging while that width is missing.
void SetTextPictureSize(QTextImageFormat& Image, int Width, int Height)
{
  Image.setProperty(NaturalWidthProperty, Width);
  Image.setProperty(NaturalHeightProperty, Height);
  Image.setProperty(FittedProperty, true);
}
