#include "mail/ui/MessageEditForm.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QUrl>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>

#include "controls/AutoCapitalize.h"
#include "foundation/text/HTMLText.h"
#include "mail/html/ComposeHTML.h"
#include "mail/ui/ComposeHTMLEdit.h"
#include "mail/ui/MailBodyView.h"
#include "mail/ui/MailViewRoutines.h"
#include "mail/ui/ReportedStep.h"

// The body's two editors: the switch between HTML and plain text with the text and the
// signature carried over, the plain editor's typing aids and the zoom of both.

namespace
{
// The plain editor's text size when the zoom is reset, in points.
constexpr int PlainPoints = 10;
// The page's zoom step and its bounds.
constexpr double PageZoomStep = 0.1, PageZoomMin = 0.3, PageZoomMax = 5.0;
}  // namespace

void TMessageEditForm::TextModeClick(bool Plain)
{
  if (Plain == FTextMode)
  {
    UpdateFormatCommands();
    return;
  }
  const QString Opening = BodyOpening();
  const bool Signature = HasSignature();
  // The placeholder holds the signature's place while the text changes editors.
  if (Signature)
    RemoveCurrentSignature();
  const bool WasShowing = FShowing;
  FShowing = true;
  if (Plain)
  {
    const QString Html = GetHTMLEd() ? GetHTMLEd()->InnerHTML() : QString();
    FTextMode = true;
    SetText(PlainBodyFromRendering(HTMLToText(Html, true), Signature, FQuoteBegin));
    TextEd->document()->setModified(true);
  }
  else
  {
    const QString Html = HTMLBodyFromPlain(GetText(), Opening, Signature, FQuoteBegin);
    FTextMode = false;
    TComposeHTMLEdit* Editor = GetHTMLEd();
    if (Editor->Ready() || !Editor->Url().isEmpty())
      Editor->SetInnerHTML(Html);
    else
      Editor->LoadBody(Html, StyleValueByFont(ComposeFont()), false);
    Editor->WaitReady();
  }
  TextEd->setVisible(FTextMode);
  if (FHTMLEd)
    FHTMLEd->setVisible(!FTextMode);
  if (Signature)
    AddSignature();
  FShowing = WasShowing;
  UpdateLiveSpelling();
  MessageChange();
  UpdateFormatCommands();
  if (FTextMode)
    TextEd->setFocus();
  else if (FHTMLEd)
    FHTMLEd->FocusBody();
}

void TMessageEditForm::ScaleTextEd(int Step, bool Reset)
{
  FTextEdPoints = Reset ? PlainPoints : std::max(1, FTextEdPoints + Step);
  QFont Font = TextEd->font();
  Font.setPointSize(FTextEdPoints);
  TextEd->setFont(Font);
  TextEd->document()->setDefaultFont(Font);
  // At least the size and a tenth of it between lines; single spacing after a reset.
  FTextEdLineSpacing = Reset ? 0 : FTextEdPoints + FTextEdPoints / 10;
  QTextBlockFormat Spacing;
  if (FTextEdLineSpacing > 0)
    Spacing.setLineHeight(FTextEdLineSpacing * TextEd->logicalDpiY() / 72.0, QTextBlockFormat::MinimumHeight);
  else
    Spacing.setLineHeight(100, QTextBlockFormat::ProportionalHeight);
  QTextCursor All(TextEd->document());
  All.select(QTextCursor::Document);
  const bool Modified = TextEd->document()->isModified();
  const bool WasShowing = FShowing;
  FShowing = true;
  All.mergeBlockFormat(Spacing);
  // A zoom is no change of the message.
  TextEd->document()->setModified(Modified);
  FShowing = WasShowing;
}

void TMessageEditForm::TextMemScaleUp()
{
  if (FTextMode)
    ScaleTextEd(1, false);
  else if (FHTMLEd)
    FHTMLEd->SetZoomFactor(std::min(PageZoomMax, FHTMLEd->ZoomFactor() + PageZoomStep));
}

void TMessageEditForm::TextMemScaleDown()
{
  if (FTextMode)
    ScaleTextEd(-1, false);
  else if (FHTMLEd)
    FHTMLEd->SetZoomFactor(std::max(PageZoomMin, FHTMLEd->ZoomFactor() - PageZoomStep));
}

void TMessageEditForm::TextMemScaleReset()
{
  if (FTextMode)
    ScaleTextEd(0, true);
  else if (FHTMLEd)
    FHTMLEd->SetZoomFactor(1.0);
}

bool TMessageEditForm::TextEdEvent(QObject* Watched, QEvent* Event)
{
  if (Watched != TextEd && Watched != TextEd->viewport())
    return false;
  if (Event->type() == QEvent::Wheel)
  {
    auto* Wheel = static_cast<QWheelEvent*>(Event);
    if (!(Wheel->modifiers() & Qt::ControlModifier) || Wheel->angleDelta().y() == 0)
      return false;
    Wheel->angleDelta().y() > 0 ? TextMemScaleUp() : TextMemScaleDown();
    return true;
  }
  // Ctrl+click on a link follows it; a plain click places the caret, as typing goes on.
  if (Event->type() == QEvent::MouseButtonRelease && Watched == TextEd->viewport())
  {
    auto* Click = static_cast<QMouseEvent*>(Event);
    const QString Link = Click->button() == Qt::LeftButton && (Click->modifiers() & Qt::ControlModifier)
                           ? TextEd->anchorAt(Click->position().toPoint())
                           : QString();
    if (!Link.isEmpty())
      Reported([&Link] { OpenMailLink(QUrl(Link)); });
    return false;
  }
  if (Watched != TextEd || (Event->type() != QEvent::KeyPress && Event->type() != QEvent::KeyRelease))
    return false;
  auto* Key = static_cast<QKeyEvent*>(Event);
  // Addresses pasted become links.
  if (Event->type() == QEvent::KeyPress && Key->matches(QKeySequence::Paste))
  {
    QTimer::singleShot(0, this, [this] { LinkURLs(TextEd); });
    return false;
  }
  if (Event->type() == QEvent::KeyRelease)
  {
    if (Key->key() == Qt::Key_Delete)
      FDontCapitalizeText = true;
    return false;
  }
  if (Key->key() == Qt::Key_Backspace)
  {
    FDontCapitalizeText = true;
    return false;
  }
  // An address typed becomes a link once the word ends.
  if (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter)
  {
    QTimer::singleShot(0, this, [this] { LinkURLs(TextEd); });
    return false;
  }
  const QString Text = Key->text();
  if (Text.size() != 1 || !Text[0].isPrint())
    return false;
  QChar Typed = Text[0];
  const bool Capitalize = AutoCapitalize && !FDontCapitalizeText && CapitalizeWord(TextEd, Typed);
  FDontCapitalizeText = false;
  if (Text == QLatin1String(" ") || Text == QLatin1String(",") || Text == QLatin1String(";") ||
      Text == QLatin1String("\t"))
    QTimer::singleShot(0, this, [this] { LinkURLs(TextEd); });
  // The capital went in already (the small letter an undo step before it).
  return Capitalize;
}
