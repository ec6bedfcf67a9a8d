/*
 * Builds two kinds of modal question boxes and turns the answer into a plain value. MessageBox
 * maps its flags to an icon and a list of buttons, runs a QMessageBox and returns the id stored on
 * the button that ended it. The ShowMessage overloads all lead to one function, which fills a
 * TMessageDialog, runs it and reports whether the affirmative button was chosen. That dialog does
 * its own layout: each setter changes one thing and then calls Arrange, which sizes the window
 * from the text and from the controls that are not hidden.
 */
#include "foundation/ui/MessageDialog.h"

#include "foundation/core/Prompt.h"
#include "foundation/core/Shell.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DrawText.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/ItemHint.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MainForm.h"
#include "foundation/ui/ModalOwners.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/TagText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolTip>

namespace
{
// Longer messages get a wider window, so they do not become a narrow column.
constexpr int LongMessage = 200;
constexpr int NormalWidth = 434;
constexpr int WideWidth = 560;
// What the window manager puts beside the title: the window's icon and its buttons.
constexpr int TitleBarButtons = 120;

// The height of the tag text when the label lays it out at that width: measured
// by the drawer that paints it, with its line spacing, so no line is cut off.
int TagTextHeight(const TTagText* label, int width)
{
  // Only the resolution of this one-pixel image matters: it makes the font come out as large as in
  // the label. The image wants dots per metre and an inch is 0.0254 metres, so 96 dpi becomes
  // 3780.
  QImage probe(1, 1, QImage::Format_ARGB32);
  probe.setDotsPerMeterX(qRound(label->logicalDpiX() / 0.0254));
  probe.setDotsPerMeterY(qRound(label->logicalDpiY() / 0.0254));
  QPainter canvas(&probe);
  canvas.setFont(label->font());
  // DT_CALCRECT measures without painting, and the very tall rectangle leaves the width as the
  // only limit on the text.
  return DrawTagText(canvas, label->Caption(), QRect(0, 0, width, 100000), label->LineSpacing(), clBlue,
                     DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
}

QMessageBox::Icon IconOf(int flags)
{
  // The second hex digit of the flags chooses the icon; the lowest one is left to ButtonsOf, so
  // one number carries both choices.
  switch (flags & 0xF0)
  {
  case MB_ICONERROR: return QMessageBox::Critical;
  case MB_ICONQUESTION: return QMessageBox::Question;
  case MB_ICONWARNING: return QMessageBox::Warning;
  case MB_ICONINFORMATION: return QMessageBox::Information;
  default: return QMessageBox::NoIcon;
  }
}

// One button of MessageBox. Role goes unused when TextId is 0, because Qt's standard button brings
// its own role.
struct TBoxButton
{
  int Id;
  int TextId;  // 0: the platform's own text for the button
  QMessageBox::ButtonRole Role;
};

// The order counts: MB_DEFBUTTON2 picks the second entry, and the last entry answers Escape when
// there is no Cancel. An unknown button set gives OK alone.
QList<TBoxButton> ButtonsOf(int flags)
{
  const TBoxButton ok{IDOK, /*lang*/ 10, QMessageBox::AcceptRole};
  const TBoxButton cancel{IDCANCEL, /*lang*/ 11, QMessageBox::RejectRole};
  const TBoxButton yes{IDYES, /*lang*/ 25, QMessageBox::YesRole};
  const TBoxButton no{IDNO, /*lang*/ 26, QMessageBox::NoRole};
  const TBoxButton retry{IDRETRY, 0, QMessageBox::AcceptRole};
  switch (flags & 0x0F)
  {
  case MB_OKCANCEL: return {ok, cancel};
  case MB_YESNOCANCEL: return {yes, no, cancel};
  case MB_YESNO: return {yes, no};
  case MB_RETRYCANCEL: return {retry, cancel};
  default: return {ok};
  }
}
}  // namespace

TMessageDialog::TMessageDialog(QWidget* owner) : TParentModalForm(owner), FClientWidth(SPix(NormalWidth))
{
  TagText1 = new TTagText(this);
  TagText1->setObjectName("TagText1");
  DontShowCB = new QCheckBox(this);
  DontShowCB->setObjectName("DontShowCB");
  SetTag(DontShowCB, -8912);
  OKBtn = DialogLayout::AddButton(this, "OKBtn", -10, IDOK);
  // Yes ends the dialog with IDOK just as OK does, so ShowMessage tests one result for both.
  YesBtn = DialogLayout::AddButton(this, "YesBtn", -25, IDOK);
  NoBtn = DialogLayout::AddButton(this, "NoBtn", -26, IDNO);
  YesBtn->hide();
  NoBtn->hide();
  OKBtn->setDefault(true);
  SetLangStr(this);
  Arrange();
}

void TMessageDialog::SetMessage(const QString& text)
{
  TagText1->SetCaption(text);
  // The raw length decides, tags included: 200 characters still give 434 pixels, 201 give 560,
  // both before scaling.
  FClientWidth = SPix(this, text.size() > LongMessage ? WideWidth : NormalWidth);
  Arrange();
}

void TMessageDialog::ShowDontShowBox(bool visible)
{
  DontShowCB->setVisible(visible);
  Arrange();
}

void TMessageDialog::SetButtons(int yesId, int noId)
{
  // A single id of 0 or below is enough to fall back to the OK button.
  const bool yesNo = yesId > 0 && noId > 0;
  OKBtn->setVisible(!yesNo);
  YesBtn->setVisible(yesNo);
  NoBtn->setVisible(yesNo);
  if (yesNo)
  {
    Control_SetText(YesBtn, GetLangStr(yesId));
    Control_SetText(NoBtn, GetLangStr(noId));
    YesBtn->setDefault(true);
  }
  Arrange();
}

void TMessageDialog::Arrange()
{
  const int margin = SPix(this, 16);
  // Unscaled, the normal width leaves 434 - 2 * 16 = 402 pixels for the text. The height below is
  // at least one line, even for an empty message.
  const int textWidth = FClientWidth - 2 * margin;
  const int textHeight = std::max(TagTextHeight(TagText1, textWidth), TagText1->fontMetrics().height());
  TagText1->setGeometry(margin, margin, textWidth, textHeight);
  int y = margin + textHeight + SPix(this, 14);
  // This asks isHidden and not isVisible: until the dialog itself is shown, its children count as
  // not visible, and the box would get no room.
  if (!DontShowCB->isHidden())
  {
    const int boxHeight = DontShowCB->sizeHint().height();
    DontShowCB->setGeometry(margin, y, textWidth, boxHeight);
    y += boxHeight + SPix(this, 10);
  }
  const QList<QPushButton*> buttons{OKBtn, YesBtn, NoBtn};
  DialogLayout::PlaceButtons(buttons, FClientWidth - DialogLayout::Margin(), y);
  setFixedSize(FClientWidth, y + DialogLayout::ButtonHeight(buttons) + DialogLayout::Margin());
}

int MessageBox(QWidget* owner, const QString& text, const QString& caption, int flags)
{
  QPointer<QWidget> ownerForm = owner ? owner->window() : nullptr;
  if (ownerForm && ownerForm->isMinimized())
    ownerForm->setWindowState((ownerForm->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  // This must stay a named local: its destructor takes the owner off the list, so the owner counts
  // as busy until the function returns.
  const TModalOwnerEntry listed(ownerForm);

  QMessageBox box(IconOf(flags), caption, text, QMessageBox::NoButton, ownerForm);
  box.setTextFormat(Qt::PlainText);
  const QList<TBoxButton> buttons = ButtonsOf(flags);
  QList<QAbstractButton*> made;
  for (const TBoxButton& b : buttons)
  {
    QPushButton* button = b.TextId ? box.addButton(GetLangStr(b.TextId), b.Role) : box.addButton(QMessageBox::Retry);
    // The id travels on the button as a property, because the result of exec() does not carry
    // these ids.
    button->setProperty("resultId", b.Id);
    made << button;
  }
  // The window manager shows the title with the program's name after it, in bold, and cuts it in
  // the middle when the box is narrower: a short question gets a box as wide as its whole title.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
  {
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const QString title = caption + QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
    const int wanted = QFontMetrics(titleFont).horizontalAdvance(title) + SPix(&box, TitleBarButtons);
    // An empty row across all columns, with no height of its own, whose minimum width forces the
    // box to be wide enough.
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
  // MB_YESNO with MB_DEFBUTTON2 makes No the default; with a single button the flag has no effect.
  const int defaultIndex = (flags & MB_DEFBUTTON2) && made.size() > 1 ? 1 : 0;
  box.setDefaultButton(static_cast<QPushButton*>(made[defaultIndex]));
  // Escape and the window's close button answer the cancelling button: Cancel,
  // else No, else OK.
  QAbstractButton* escape = made.last();
  for (QAbstractButton* button : made)
    if (button->property("resultId").toInt() == IDCANCEL)
      escape = button;
  box.setEscapeButton(escape);
  if (ownerForm)
  {
    box.setWindowModality(Qt::WindowModal);
    CentreOnWindow(&box, ownerForm);
    // Marks the position as chosen, so that QDialog does not place the box anew when it is shown.
    box.setAttribute(Qt::WA_Moved);
  }
  // As for every modal dialog: no hint of the window it blocks stays above it.
  CancelHint();
  QToolTip::hideText();
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  // If no button was clicked, the escape button's id is the answer, so the caller still gets an id
  // from the set it asked for.
  return (clicked ? clicked : escape)->property("resultId").toInt();
}

int MessageBox(const QString& text, const QString& caption, int flags)
{
  return MessageBox(nullptr, text, caption, flags);
}

bool ShowMessage(QWidget* owner, const QString& caption, const QString& text, bool& show, int dontShowId, int yesId,
                 int noId, const TLinkClickHandler& onLinkClick)
{
  TMessageDialog dialog(owner);
  dialog.setWindowTitle(caption);
  dialog.SetMessage(text);
  if (dontShowId > 0)
    Control_SetText(dialog.DontShowCB, GetLangStr(dontShowId));
  // The box follows show even when it stays hidden, so that a message without the box hands show
  // back unchanged.
  dialog.DontShowCB->setChecked(!show);
  dialog.ShowDontShowBox(dontShowId >= 0);
  dialog.SetButtons(yesId, noId);
  if (onLinkClick)
    QObject::connect(dialog.TagText1, &TTagText::OnURLClick, &dialog,
                     [&](const QString& link) { onLinkClick(dialog.TagText1, link); });
  const bool result = dialog.ShowParentModal() == IDOK;
  // Written back whatever the answer was, so a tick counts even when the user chose No.
  show = !dialog.DontShowCB->isChecked();
  return result;
}

bool ShowMessage(const QString& caption, const QString& text, bool& show, int dontShowId, int yesId, int noId,
                 const TLinkClickHandler& onLinkClick)
{
  return ShowMessage(nullptr, caption, text, show, dontShowId, yesId, noId, onLinkClick);
}

bool ShowMessage(const QString& text, bool& show, int dontShowId, int yesId, int noId,
                 const TLinkClickHandler& onLinkClick)
{
  return ShowMessage(nullptr, Params::ProductInfo[Params::piProductName], text, show, dontShowId, yesId, noId,
                     onLinkClick);
}

bool ShowMessage(const QString& caption, const QString& text, bool& show, bool yesNo, int dontShowId)
{
  return ShowMessage(nullptr, caption, text, show, dontShowId, yesNo ? 25 : 0, yesNo ? 26 : 0, {});
}

bool ShowMessage(const QString& text, bool& show, bool yesNo, int dontShowId)
{
  return ShowMessage(Params::ProductInfo[Params::piProductName], text, show, yesNo, dontShowId);
}

bool ShowMessage(const QString& text)
{
  // Only fills the in/out parameter: with the id -1 there is no box to change it.
  bool show = true;
  return ShowMessage(text, show, -1, 0, 0, {});
}

bool ShowMessage(const QString& text, int yesId, int noId)
{
  bool show = true;
  return ShowMessage(text, show, -1, yesId, noId, {});
}
