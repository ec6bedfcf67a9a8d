#include "mail/ui/MessageEditForm.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QMimeData>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "controls/AttachmentsFrame.h"
#include "controls/DropForm.h"
#include "foundation/text/StringUtils.h"
#include "foundation/ui/Scaling.h"
#include "mail/html/HTMLToView.h"
#include "mail/ui/ComposeHTMLEdit.h"
#include "mail/ui/ComposePictures.h"
#include "mail/ui/ReportedStep.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"
#include "relations/attachments/AttachmentDragDrop.h"

// How the body takes pictures and files the user brings in: Insert picture, paste and drops on
// the HTML editor. Every local picture goes in through InsertPicture, which marks it as one the
// message may read from this computer.

namespace
{
// The picture as wide as 96 % of the editor or wider is shown at that width.
QString PictureTag(const QString& Source, int PictureWidth, int EditorWidth)
{
  const bool Wide = PictureWidth > 0 && PictureWidth >= int(0.96 * EditorWidth);
  return QStringLiteral("<img border=\"0\" src=\"%1\"%2 />")
    .arg(Source.toHtmlEscaped(), Wide ? QStringLiteral(" width=\"96%\"") : QString());
}
}  // namespace

QString TMessageEditForm::InlinePictureSource(const QString& Path)
{
  FInsertedPictures.insert(Path);
  // The editor's page reads nothing from this computer: the picture goes in as the inline
  // attachment it becomes anyway, which the page shows by its content id. A file that cannot be
  // read stays a local address, and the save drops it.
  QString Source = Path;
  TAttachmentList* List = Attachments();
  if (!List || !AddAttachment(Source, *List))
    return QUrl::fromLocalFile(Path).toString(QUrl::FullyEncoded);
  AttachmFilesFrame1->UpdateAttachments();
  AttachmFilesFrame2->UpdateAttachments();
  MessageChange();
  return Source;
}

void TMessageEditForm::InsertPicture(const QString& Path)
{
  TComposeHTMLEdit* Editor = GetHTMLEd();
  if (!Editor)
    return;
  const QString Source = InlinePictureSource(Path);
  // A picture that cannot be read still goes in, at its own size.
  const int Width = QImageReader(Path).size().width();
  Editor->InsertHTML(PictureTag(Source, Width, Editor->width()));
}

void TMessageEditForm::BGPictureMIClick()
{
  TComposeHTMLEdit* Editor = GetHTMLEd();
  if (FTextMode || !Editor)
    return;
  const QString Filter = QStringLiteral("(*.png *.gif *.jpg *.jpeg *.jpe *.jfif *.bmp *.dib *.ico)");
  // The dialog starts at the page's picture while that is still a local file.
  const QString Current = QUrl(Editor->BodyBackground()).toLocalFile();
  const QStringList Files = OnChoosePictureFiles
                              ? OnChoosePictureFiles(this, Filter)
                              : QStringList{QFileDialog::getOpenFileName(this, QString(), Current, Filter)};
  if (Files.isEmpty() || Files[0].isEmpty())
    return;
  // As a picture in the text.
  Editor->SetBodyBackground(InlinePictureSource(Files[0]));
  MessageChange();
}

void TMessageEditForm::InsertImageMIClick()
{
  if (FTextMode || !GetHTMLEd())
    return;
  const QString Filter = QStringLiteral("(*.png *.gif *.jpg *.jpeg *.jpe *.jfif *.bmp *.dib *.ico)");
  const QStringList Files = OnChoosePictureFiles ? OnChoosePictureFiles(this, Filter)
                                                 : QFileDialog::getOpenFileNames(this, QString(), QString(), Filter);
  for (const QString& File : Files)
    InsertPicture(File);
  if (!Files.isEmpty())
    GetHTMLEd()->FocusBody();
}

bool TMessageEditForm::HTMLEdPaste()
{
  const QMimeData* Data = QApplication::clipboard()->mimeData();
  if (!Data || FTextMode || !FHTMLEd)
    return false;
  QStringList Files;
  GetFileListFromObj(Data, Files);
  if (!Files.isEmpty())
  {
    QStringList Attached;
    for (const QString& File : Files)
      if (IsPictureFile(File))
        InsertPicture(File);
      else
        Attached << File;
    if (!Attached.isEmpty())
    {
      AttachmFilesFrame1->AddFiles(Attached, TAttachmentsFrame::amAttach, false);
      AttachmFilesFrame2->UpdateAttachments();
    }
    return true;
  }
  // A copied picture without text (a screenshot) goes in as an inline JPEG; a word processor's
  // copy holds text beside its picture and pastes as HTML.
  if (Data->hasImage() && !Data->hasText() && !Data->hasHtml() && Attachments())
  {
    const QImage Picture = qvariant_cast<QImage>(Data->imageData());
    const QString ContentID = AddPastedBitmap(Picture, *Attachments());
    if (ContentID.isEmpty())
      return false;
    AttachmFilesFrame1->UpdateAttachments();
    AttachmFilesFrame2->UpdateAttachments();
    FHTMLEd->InsertHTML(PictureTag(ContentID, Picture.width(), FHTMLEd->width()));
    MessageChange();
    return true;
  }
  // HTML copied elsewhere goes through the preparation of mail bodies: nothing in it runs, and
  // its remote pictures stay unloaded while the message is written.
  if (Data->hasHtml())
  {
    const QString Fragment = GetHTMLNoStyleTags(Data->html(), true);
    if (!Fragment.isEmpty())
    {
      FHTMLEd->InsertHTML(Fragment);
      MessageChange();
    }
    return true;
  }
  return false;
}

bool TMessageEditForm::PasteKey(QWidget* Widget, QKeyEvent* Key)
{
  if (!FHTMLEd || FTextMode || (Widget != FHTMLEd && !FHTMLEd->isAncestorOf(Widget)) ||
      !Key->matches(QKeySequence::Paste))
    return false;
  if (Key->type() == QEvent::KeyPress && FPasteTaken)
  {
    FPasteTaken = false;
    return true;
  }
  // A new announcement forgets a taken paste whose key press never came.
  FPasteTaken = false;
  bool Pasted = false;
  Reported([&] { Pasted = HTMLEdPaste(); });
  return Pasted;
}

void TMessageEditForm::DropFiles(const QStringList& Files, bool Inline)
{
  if (Files.isEmpty())
    return;
  if (Inline && !FTextMode && GetHTMLEd())
  {
    for (const QString& File : Files)
      if (IsPictureFile(File))
        InsertPicture(File);
    return;
  }
  AttachmFilesFrame1->AddFiles(Files, TAttachmentsFrame::amAttach, false);
  AttachmFilesFrame2->UpdateAttachments();
}

void TMessageEditForm::HideDropZones()
{
  FDropInlineForm->hide();
  FDropAttachForm->hide();
}

bool TMessageEditForm::BodyDragEvent(QObject* Watched, QEvent* Event)
{
  const QEvent::Type Type = Event->type();
  if (Type != QEvent::DragEnter && Type != QEvent::DragMove && Type != QEvent::DragLeave && Type != QEvent::Drop)
    return false;
  const bool Zone = Watched == FDropInlineForm || Watched == FDropAttachForm;
  QWidget* Body = FTextMode ? static_cast<QWidget*>(TextEd) : FHTMLEd;
  const bool OnBody = Body && Watched->isWidgetType() &&
                      (Watched == Body || Body->isAncestorOf(static_cast<QWidget*>(Watched)));
  if (!Zone && !OnBody)
    return false;
  // The drag is taken as a copy, and the zone under the pointer lights.
  const auto Take = [this](QDragMoveEvent* Drag) {
    Drag->setDropAction(Qt::CopyAction);
    Drag->accept();
    for (TDropForm* Form : {FDropInlineForm, FDropAttachForm})
      if (Form->isVisible())
        Form->CheckMouse(Drag->buttons());
  };
  switch (Type)
  {
  case QEvent::DragEnter:
  {
    auto* Drag = static_cast<QDragEnterEvent*>(Event);
    // The files of the message being written, or of the one it answers, are its own already,
    // whichever editor shows the body.
    if (!Zone && DragSourceParentID != 0 && ComposeMessageIDs().contains(DragSourceParentID))
    {
      FDraggedFiles.clear();
      HideDropZones();
      Drag->ignore();
      return true;
    }
    if (!Zone)
    {
      FDraggedFiles.clear();
      GetFileListFromObj(Drag->mimeData(), FDraggedFiles);
      // A list of addresses that holds none (files a drag could not make, an empty list from
      // another program) ends here: the browser editor takes the first address of any list
      // it is offered, and an empty one ended the program.
      if (FDraggedFiles.isEmpty() && Drag->mimeData()->hasUrls() && Drag->mimeData()->urls().isEmpty())
      {
        HideDropZones();
        Drag->ignore();
        return true;
      }
    }
    if (FDraggedFiles.isEmpty())
      return false;
    if (!Zone)
    {
      // The zones lie over the editor, clear of its scroll bar: the upper half takes pictures
      // into the text, the lower half (or all of it, when not everything is a picture) attaches.
      const bool Pictures = !FTextMode && std::all_of(FDraggedFiles.begin(), FDraggedFiles.end(), IsPictureFile);
      QRect Area(Body->mapTo(this, QPoint(0, 0)), Body->size());
      Area.setRight(Area.right() - SPix(this, 18));
      const int Half = Area.height() / 2;
      const auto Place = [&](TDropForm* Form, QRect Bounds) {
        Form->ShowInBounds(Bounds.left(), Bounds.top(), Bounds.width(), Bounds.height(), Drag->buttons());
        Form->raise();
      };
      const int H = SPix(this, 20), V = SPix(this, 15), Shift = SPix(this, 5);
      if (Pictures)
      {
        Place(FDropInlineForm, Area.adjusted(H, V, -H, -Half - V).translated(0, Shift));
        Place(FDropAttachForm, Area.adjusted(H, Half + V, -H, -V).translated(0, -Shift));
      }
      else
      {
        FDropInlineForm->hide();
        Place(FDropAttachForm, Area.adjusted(H, H, -H, -H));
      }
    }
    Take(Drag);
    return true;
  }
  case QEvent::DragMove:
    if (FDraggedFiles.isEmpty())
      return false;
    Take(static_cast<QDragMoveEvent*>(Event));
    return true;
  case QEvent::DragLeave:
  {
    if (FDraggedFiles.isEmpty())
      return false;
    // From the body onto a zone leaves the one and enters the other: the zones stay while the
    // pointer is still over the window.
    const QWidget* Under = QApplication::widgetAt(QCursor::pos());
    if (!Under || (Under != this && !isAncestorOf(Under)))
    {
      HideDropZones();
      FDraggedFiles.clear();
    }
    return true;
  }
  default:
  {
    if (FDraggedFiles.isEmpty())
      return false;
    auto* Drop = static_cast<QDropEvent*>(Event);
    const bool Inline = FDropInlineForm->isVisible() && FDropInlineForm->Active();
    QStringList Files;
    GetFileListFromObj(Drop->mimeData(), Files);
    FDraggedFiles.clear();
    HideDropZones();
    Drop->setDropAction(Qt::CopyAction);
    Drop->accept();
    // The files are taken once the drop is over: the other program waits for its end.
    QTimer::singleShot(0, this, [this, Files, Inline] { Reported([&] { DropFiles(Files, Inline); }); });
    return true;
  }
  }
}
