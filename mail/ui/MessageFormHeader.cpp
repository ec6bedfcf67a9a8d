/*
 * Builds, fills and lays out the header of a message form: subject, tag strip, sender picture,
 * address rows, date and priority. CreateHeader must run first, as it makes the widgets; most
 * texts and all positions come later. UpdateMessageHeaders copies the message into them and ends
 * in LayoutHeaders, which stacks the parts from top to bottom and sizes the panel to fit. The
 * address rows pass through FRows: AddHeader stores their buttons and whether they show, and
 * Header1PanResize reads both to place them. The sender picture and the priority mark are plain
 * widgets, painted when eventFilter sees their paint events.
 */
#include "mail/ui/MessageForm.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "foundation/core/StockIcon.h"
#include "foundation/core/LangTexts.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/Colors.h"
#include "foundation/ui/CustomDraw.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/TagChips.h"
#include "mail/ui/AddEmailToContacts.h"
#include "model/mail/MailIcon.h"
#include "model/mail/Message.h"
#include "model/mail/mime/MailAddress.h"
#include "model/types/ContactList.h"
#include "relations/tags/SelectTagsDialog.h"

namespace
{
// Captions are looked up by these numbers when the header is filled. PriorityNamesText goes
// through GetLangSubStr with an index, because that one text holds several names.
constexpr int FromCaptionText = /*lang*/ 6001;
constexpr int ToCaptionText = /*lang*/ 6002;
constexpr int CcCaptionText = /*lang*/ 6006;
constexpr int BccCaptionText = /*lang*/ 6007;
constexpr int NoRecipientsText = /*lang*/ 6185;
constexpr int PriorityCaptionText = /*lang*/ 1915;
constexpr int PriorityNamesText = /*lang*/ 865;
constexpr int RemoveTagText = /*lang*/ 3279;
constexpr int ChooseTagsText = /*lang*/ 13229;
constexpr int AddToContactsText = /*lang*/ 6103;
constexpr int ReplyText = /*lang*/ 6036;
constexpr int ReplyAllText = /*lang*/ 6019;
constexpr int ForwardText = /*lang*/ 6020;

// The grey of the row captions ($666666).
const QColor CaptionGrey(0x66, 0x66, 0x66);

// A button's caption shows "&" as typed: the address is no accelerator.
QString PlainCaption(const QString& Text)
{
  // "A & B" becomes "A && B", which the button draws as "A & B". TextOfButton must undo this
  // before the text is used as data.
  QString Result = Text;
  return Result.replace(u'&', QStringLiteral("&&"));
}

QString NoAccelerator(QString Text)
{
  return Text.remove(u'&');
}

// Reverses PlainCaption. The comma that AddHeader puts after all but the last address is still in
// the result.
QString TextOfButton(const QToolButton* Button)
{
  return Button->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
}
}

// Cuts a recipient list at commas, but only at those outside quotes and after an "@", so that an
// unquoted "Last, First" name stays whole: "A, B <c@d>, e@f" gives "A, B <c@d>" and "e@f". Within
// quotes neither "@" nor a comma counts, and a quote left open keeps the rest in one piece. The
// result has at least one piece; empty input gives one empty string.
QStringList TMessageForm::SplitAddresses(const QString& Value)
{
  QStringList Pieces;
  QString Piece;
  bool Quoted = false;
  bool HasAt = false;
  for (const QChar C : Value)
  {
    if (C == u'"')
      Quoted = !Quoted;
    else if (!Quoted && C == u'@')
      HasAt = true;
    else if (!Quoted && C == u',' && HasAt)
    {
      Pieces << Piece.trimmed();
      Piece.clear();
      // The next piece needs an "@" of its own before a comma can end it.
      HasAt = false;
      continue;
    }
    Piece += C;
  }
  Pieces << Piece.trimmed();
  return Pieces;
}

// The size setting counts only up to 12 points in the header. A setting of 16 gives rows of 12 and
// a subject of 14; a setting of 10 gives 10 and 12.
int TMessageForm::FontSize() const
{
  return std::min<int>(Params::MainForm.FontSize, 12);
}

void TMessageForm::CreateHeader()
{
  AllHeadersPan = new QWidget(this);
  AllHeadersPan->setObjectName(QStringLiteral("AllHeadersPan"));
  AllHeadersPan->setAutoFillBackground(true);
  AllHeadersPan->setBackgroundRole(QPalette::Button);

  SubjectEd = new QLineEdit(AllHeadersPan);
  SubjectEd->setObjectName(QStringLiteral("SubjectEd"));
  SubjectEd->setFrame(false);
  SubjectEd->setFocusPolicy(Qt::ClickFocus);
  SubjectEd->setReadOnly(true);
  QPalette SubjectPalette = SubjectEd->palette();
  // The field takes the panel's button colour as its background, so the read-only subject looks
  // like part of the panel.
  SubjectPalette.setColor(QPalette::Base, SubjectPalette.color(QPalette::Button));
  SubjectEd->setPalette(SubjectPalette);
  QFont SubjectFont = EmphasisFont(font());
  SubjectFont.setPointSize(FontSize() + 2);
  SubjectEd->setFont(SubjectFont);
  // The caption follows the subject as it is edited.
  connect(SubjectEd, &QLineEdit::textChanged, this, [this](const QString& Text) { setWindowTitle(Text); });

  TagsPnl = new QWidget(AllHeadersPan);
  TagsPnl->setObjectName(QStringLiteral("TagsPnl"));

  Header1PanPan = new QWidget(AllHeadersPan);
  Header1PanPan->setObjectName(QStringLiteral("Header1PanPan"));
  Header1PB = new QWidget(Header1PanPan);
  Header1PB->setObjectName(QStringLiteral("Header1PB"));
  Header1PB->setFixedSize(32, 32);
  // Header1PB is a bare QWidget with no painting of its own; the filter passes its paint events to
  // Header1PBPaint.
  Header1PB->installEventFilter(this);
  Header1Pan = new QWidget(Header1PanPan);
  Header1Pan->setObjectName(QStringLiteral("Header1Pan"));
  Header1Pan->installEventFilter(this);

  Header1TB = new QWidget(Header1PanPan);
  Header1TB->setObjectName(QStringLiteral("Header1TB"));
  auto* Tools = new QHBoxLayout(Header1TB);
  Tools->setContentsMargins(0, 0, 0, 0);
  Tools->setSpacing(0);
  const auto MakeTool = [&](const char* Name) {
    auto* Button = new QToolButton(Header1TB);
    Button->setObjectName(QLatin1String(Name));
    Button->setAutoRaise(true);
    Button->setFocusPolicy(Qt::NoFocus);
    // Reply and forward draft in an account: their commands come with the compose window.
    Button->setEnabled(false);
    Tools->addWidget(Button);
    return Button;
  };
  // The order of these calls is the order of the buttons from left to right.
  ReplyHMI = MakeTool("ReplyHMI");
  ReplyAllHMI = MakeTool("ReplyAllHMI");
  ForwardHMI = MakeTool("ForwardHMI");
  OtherHMI = MakeTool("OtherHMI");
  OtherHMI->setText(QStringLiteral("..."));

  DateLbl = new QLabel(Header1PanPan);
  DateLbl->setObjectName(QStringLiteral("DateLbl"));
  DateLbl->setTextFormat(Qt::PlainText);

  // Row 0 is the sender, 1 To, 2 Cc and 3 Bcc. AddHeader and Header1PanResize both rely on these
  // indexes.
  for (int I = 0; I < 4; ++I)
  {
    TAddressRow& R = FRows[I];
    R.Panel = new QWidget(Header1Pan);
    R.Panel->setObjectName(QStringLiteral("HeaderRow%1").arg(I));
    R.Label = new QLabel(R.Panel);
    R.Label->setTextFormat(Qt::PlainText);
    QPalette Grey = R.Label->palette();
    Grey.setColor(QPalette::WindowText, CaptionGrey);
    R.Label->setPalette(Grey);
    R.Scrl = new QScrollArea(R.Panel);
    R.Scrl->setObjectName(QStringLiteral("Scrl"));
    R.Scrl->setFrameShape(QFrame::NoFrame);
    R.Scrl->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    R.Scrl->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Header1PanResize sets the size of Buttons itself, since it may be taller than the visible
    // part of the row.
    R.Scrl->setWidgetResizable(false);
    R.Scrl->setFocusPolicy(Qt::NoFocus);
    R.Scrl->viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget takes ownership.
    R.Buttons = new QWidget;
    R.Scrl->setWidget(R.Buttons);
    R.Panel->hide();
  }
}

// Fills one row, with RowIndex from 0 to 3, and shows or hides it; the geometry is left to a later
// LayoutHeaders. Buttons from an earlier message are reused, so whatever depends on the address
// has to be set again here or read from the button when it is needed.
void TMessageForm::AddHeader(const QString& Caption, const QString& Value, int RowIndex)
{
  TAddressRow& R = FRows[RowIndex];
  QStringList Pieces = SplitAddresses(Value);
  const bool BlankTo = RowIndex == 1 && Value.trimmed().isEmpty();
  if (BlankTo)
    Pieces = {GetLangStr(NoRecipientsText)};
  // The sender's row and the To row are shown even when blank, the latter with the "no recipients"
  // text. Cc and Bcc appear only with a value. Header1PanResize goes by this flag.
  R.Shown = !Value.trimmed().isEmpty() || BlankTo || RowIndex == 0;
  R.Label->setText(Caption + u':');
  QFont Base = font();
  Base.setPointSize(FontSize());
  R.Label->setFont(Base);

  // Going from five addresses to two deletes three buttons from the end; the first two stay with
  // their menus.
  while (R.Items.size() > size_t(Pieces.size()))
  {
    delete R.Items.back();
    R.Items.pop_back();
  }
  for (int I = 0; I < Pieces.size(); ++I)
  {
    if (size_t(I) == R.Items.size())
    {
      auto* Button = new QToolButton(R.Buttons);
      Button->setAutoRaise(true);
      Button->setFocusPolicy(Qt::NoFocus);
      Button->setToolButtonStyle(Qt::ToolButtonTextOnly);
      Button->setFont(Base);
      Button->setPopupMode(QToolButton::InstantPopup);
      Button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
      R.Items.push_back(Button);
    }
    QToolButton* Button = R.Items[size_t(I)];
    // Sender-supplied text: a QToolButton shows it as it is; only "&" needs doubling.
    Button->setText(PlainCaption(I + 1 < Pieces.size() ? Pieces[I] + u',' : Pieces[I]));
    // A trailing comma in the value yields an empty last piece, whose button is hidden and later
    // gets width 0. The sender's button stays visible even when empty.
    Button->setVisible(RowIndex == 0 || !Pieces[I].isEmpty());
    // The placeholder is no address, so it gets no menu. A button reused for a real address later
    // gets a new one in the branch below.
    if (BlankTo)
      Button->setMenu(nullptr);
    else if (!Button->menu())
    {
      auto* Menu = new QMenu(Button);
      QAction* Add = Menu->addAction(NoAccelerator(GetLangStr(AddToContactsText)));
      Add->setObjectName(QStringLiteral("AddrAddToContactsMI"));
      // Checked at each opening, so a changed setting takes effect without refilling the header.
      connect(Menu, &QMenu::aboutToShow, Menu, [Add] { Add->setEnabled(Params::IsItemEnabled(itContact)); });
      // The address is read from the button when the command runs, not captured when the menu is
      // made, because the button may have been reused for another address since.
      connect(Add, &QAction::triggered, this, [this, Button] {
        QString Text = TextOfButton(Button);
        if (Text.endsWith(u','))
          Text.chop(1);
        const QList<TMailAddress> Addresses = ParseMailAddresses(Text);
        if (Addresses.isEmpty())
          return;
        TContactList Contacts(FDB);
        AddEmailToContacts(Contacts, Addresses.first(), true);
      });
      Button->setMenu(Menu);
    }
  }
  R.Panel->setVisible(R.Shown);
}

void TMessageForm::AddDate(const QString& Text)
{
  DateLbl->setText(Text);
  DateLbl->adjustSize();
}

// Copies FMessage, which must be set, into the header. The order matters: UpdateTags measures the
// subject text to find its room, so the subject comes first, and the priority panel must exist or
// be gone before the final LayoutHeaders places it. Setting the subject also changes the window
// title through the textChanged connection.
void TMessageForm::UpdateMessageHeaders()
{
  try
  {
    AddHeader(GetLangStr(FromCaptionText), FMessage->GetFromFull(), 0);
    AddHeader(GetLangStr(ToCaptionText), FMessage->GetRecipientFull(), 1);
    AddHeader(GetLangStr(CcCaptionText), FMessage->GetCC(), 2);
    AddHeader(GetLangStr(BccCaptionText), FMessage->GetBCC(), 3);
    // Mail dates are kept as the sender's Date, or the time the message was made here.
    AddDate(DateTimeText(!FMessage->FSent.IsNone() ? FMessage->FSent : FMessage->GetCreated()));
    SubjectEd->setText(FMessage->GetSubject());
    // Puts the start of a long subject in view instead of its end.
    SubjectEd->setCursorPosition(0);
    // Editing needs both the SubjectEditing flag and a fully loaded message.
    SubjectEd->setReadOnly(!(SubjectEditing && FMessage->FullLoaded()));
    ReplyHMI->setText(NoAccelerator(GetLangStr(ReplyText)));
    ReplyAllHMI->setText(NoAccelerator(GetLangStr(ReplyAllText)));
    ForwardHMI->setText(NoAccelerator(GetLangStr(ForwardText)));
    UpdateTags();
    AddHeaderPriority(FMessage->GetPriority() != 0);
  }
  catch (...)
  {
    // Rows filled before the failure may have changed in number and width, so they are still laid
    // out before the exception goes on to the caller.
    LayoutHeaders();
    throw;
  }
  LayoutHeaders();
}

// The panel exists only while the priority is not 0. LayoutHeaders and eventFilter test PriorPan
// for null, so it must be cleared when the panel is deleted. Nothing is positioned here; the
// caller has to run LayoutHeaders afterwards.
void TMessageForm::AddHeaderPriority(bool Show)
{
  if (!Show)
  {
    delete PriorPan;
    PriorPan = nullptr;
    return;
  }
  if (!PriorPan)
  {
    PriorPan = new QWidget(AllHeadersPan);
    PriorPan->setObjectName(QStringLiteral("PriorPan"));
    auto* Label = new QLabel(PriorPan);
    Label->setObjectName(QStringLiteral("PriorLab"));
    QPalette Grey = Label->palette();
    Grey.setColor(QPalette::WindowText, CaptionGrey);
    Label->setPalette(Grey);
    auto* Box = new QWidget(PriorPan);
    Box->setObjectName(QStringLiteral("PriorBox"));
    Box->installEventFilter(this);
    PriorPan->show();
  }
  auto* Label = PriorPan->findChild<QLabel*>(QStringLiteral("PriorLab"));
  Label->setText(GetLangStr(PriorityCaptionText) + u':');
  Label->adjustSize();
  // The box paints the priority itself, so a change from one priority to another needs this
  // repaint.
  PriorPan->findChild<QWidget*>(QStringLiteral("PriorBox"))->update();
}

void TMessageForm::PriorityPanPaint(QWidget* Box)
{
  if (!FMessage)
    return;
  const int Priority = FMessage->GetPriority();
  QPainter Painter(Box);
  Painter.setRenderHint(QPainter::Antialiasing);
  const int Side = std::min(Box->height() - 4, SPix(this, 14));
  const QRect Mark(0, (Box->height() - Side) / 2 - 2 + 2, Side, Side);
  // High priority: a red exclamation mark; low: a blue arrow down.
  Painter.setPen(Priority > 0 ? QColor(0xD0, 0x20, 0x20) : QColor(0x20, 0x60, 0xC0));
  QFont Bold = font();
  Bold.setBold(true);
  Painter.setFont(Bold);
  Painter.drawText(Mark, Qt::AlignCenter, Priority > 0 ? QStringLiteral("!") : QStringLiteral("\u2193"));
  Painter.setPen(palette().color(QPalette::WindowText));
  Painter.setFont(font());
  // A higher priority takes a lower index: 1 asks for name 2, and -1 for name 4.
  Painter.drawText(QRect(Side + 4, 0, Box->width() - Side - 4, Box->height()), Qt::AlignLeft | Qt::AlignVCenter,
                   GetLangSubStr(PriorityNamesText, 3 - Priority));
}

// Runs inside the paint event of Header1PB, as a QPainter on a widget requires. With no message or
// no readable sender address it draws nothing.
void TMessageForm::Header1PBPaint()
{
  if (!FMessage)
    return;
  const QList<TMailAddress> From = ParseMailAddresses(FMessage->GetFromFull());
  if (From.isEmpty())
    return;
  // The icon list is loaded at the first paint that has a sender, then kept for later ones.
  if (!FIcons)
  {
    FIcons = std::make_unique<TMailIconList>(FDB);
    FIcons->LoadAll();
  }
  const int Index = FIcons->IndexOfIcon(From.first().Address.toLower());
  QPainter Painter(Header1PB);
  if (Index >= 0)
  {
    FIcons->Get(Index)->DrawIcon(Painter, Header1PB->rect(), !FIcons->GetSettings().FetchEnabled);
    return;
  }
  // A sender seen only here gets the letters of its name; viewing a message writes nothing.
  TMailIcon* Icon = FIcons->FindIcon(From.first().Address, From.first().Name);
  Icon->Modified = false;
  Icon->DrawIcon(Painter, Header1PB->rect(), true);
}

// Places the parts in an order where each needs the one before: the tag strip at the right, the
// subject in the width left of it, the address block below, then the priority. The strip keeps the
// width UpdateTags gave it. FInLayout turns away a call that arrives while a layout is running,
// and nothing happens before CreateHeader.
void TMessageForm::LayoutHeaders()
{
  if (FInLayout || !AllHeadersPan)
    return;
  FInLayout = true;
  const int W = width();
  const int Left = SPix(this, 10);
  const int SubjectTop = SPix(this, 4);
  const int SubjectHeight = QFontMetrics(SubjectEd->font()).height() + SPix(this, 6);
  TagsPnl->move(W - TagsPnl->width() - SPix(this, 4), SubjectTop + SPix(this, 1));
  TagsPnl->resize(TagsPnl->width(), SubjectHeight - SPix(this, 2));
  SubjectEd->setGeometry(Left, SubjectTop, std::max(10, TagsPnl->x() - Left - SPix(this, 4)), SubjectHeight);
  Header1PanPan->setGeometry(0, SubjectTop + SubjectHeight + SPix(this, 2), W, Header1PanPan->height());
  Header1PanResize();
  // Read after Header1PanResize, which sets the block's real height. QRect's bottom is the last
  // row inside, hence the 1: top 40 and height 60 give 99, so the next part starts at 100.
  int Bottom = Header1PanPan->geometry().bottom() + 1;
  if (PriorPan)
  {
    const int H = QFontMetrics(font()).height() + SPix(this, 6);
    PriorPan->setGeometry(0, Bottom, W, H);
    auto* Label = PriorPan->findChild<QLabel*>(QStringLiteral("PriorLab"));
    Label->move(SPix(this, 11), (H - Label->height()) / 2);
    PriorPan->findChild<QWidget*>(QStringLiteral("PriorBox"))->setGeometry(SPix(this, 98), 0, SPix(this, 100), H);
    Bottom += H;
  }
  AllHeadersPan->setFixedHeight(Bottom + SPix(this, 4));
  FInLayout = false;
}

// Lays the shown rows out like flowing text. To starts a new line under the sender; Cc and Bcc
// follow on the same line while they fit, or else drop to a line of their own, where their
// addresses may wrap. Finally the block's height is set to the taller of rows and picture, plus a
// margin.
void TMessageForm::Header1PanResize()
{
  const int PanWidth = Header1PanPan->width();
  Header1PB->move(SPix(this, 10), SPix(this, 5));
  Header1PB->setVisible(true);
  const QSize Tools = Header1TB->sizeHint();
  Header1TB->setGeometry(PanWidth - Tools.width() - SPix(this, 4), 0, Tools.width(), Tools.height());
  const int RowsLeft = Header1PB->geometry().right() + 1 + SPix(this, 9);
  const int Full = std::max(50, PanWidth - RowsLeft - SPix(this, 4));
  const int ScrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);

  // X is where a row could continue after the last one, T that row's top and Y its bottom. R is
  // the width kept free for the date, 0 until it is placed.
  int X = 0, Y = 0, T = 0, R = 0;
  bool DatePlaced = false;
  DateLbl->hide();
  for (int I = 0; I < 4; ++I)
  {
    TAddressRow& Row = FRows[I];
    if (!Row.Shown)
      continue;
    const QFontMetrics Metrics(Row.Items.empty() ? font() : Row.Items.front()->font());
    const int H = Metrics.height() + 6;
    const int LabelWidth = Row.Label->sizeHint().width() + SPix(this, 4);
    int RowLeft = I == 1 ? 0 : X;
    int RowTop = I == 1 ? Y : T;
    if (I >= 1 && !DatePlaced)
    {
      // The date stands at the right of the first row below the sender's, in front.
      DatePlaced = true;
      DateLbl->adjustSize();
      // The label belongs to Header1PanPan while RowTop is relative to Header1Pan, so that panel's
      // top offset is added.
      DateLbl->move(PanWidth - SPix(this, 8) - DateLbl->width(), SPix(this, 5) + RowTop + (H - DateLbl->height()) / 2);
      DateLbl->show();
      DateLbl->raise();
      R = DateLbl->width() + SPix(this, 10);
    }
    std::vector<int> Widths;
    int Needed = 0;
    for (QToolButton* Button : Row.Items)
    {
      // isVisibleTo tells a hidden button from one whose form is not on screen yet, so the layout
      // also works before the first show. The width is measured with "&&" as the single "&" that
      // is drawn.
      const int BW = Button->isVisibleTo(Row.Buttons)
                       ? QFontMetrics(Button->font())
                             .horizontalAdvance(Button->text().replace(QStringLiteral("&&"), QStringLiteral("&"))) +
                           SPix(this, 10)
                       : 0;
      Widths.push_back(BW);
      Needed += BW;
    }
    // With Full 500, a scroll bar of 16 and R 110 the limit is 374. A To row of 150 fits and
    // leaves X at 155; a Cc row of 230 would end at 385, so it moves to its own line.
    const int Limit = Full - ScrollBar - R;
    int RowWidth;
    int Lines = 1;
    std::vector<QPoint> Places(Widths.size());
    if (I == 0)
    {
      // The sender's row takes the width beside the reply buttons.
      RowWidth = std::max(LabelWidth, Full - Tools.width());
      int BX = 0;
      for (size_t B = 0; B < Widths.size(); ++B)
      {
        Places[B] = QPoint(BX, 0);
        BX += Widths[B];
      }
    }
    else if (RowLeft + LabelWidth + Needed <= Limit)
    {
      RowWidth = LabelWidth + Needed;
      int BX = 0;
      for (size_t B = 0; B < Widths.size(); ++B)
      {
        Places[B] = QPoint(BX, 0);
        BX += Widths[B];
      }
    }
    else
    {
      if (RowLeft > 0)
      {
        RowLeft = 0;
        RowTop = Y;
      }
      RowWidth = std::max(LabelWidth + 20, Limit);
      const int Inner = RowWidth - LabelWidth - ScrollBar;
      int BX = 0;
      for (size_t B = 0; B < Widths.size(); ++B)
      {
        if (Widths[B] == 0)
          continue;
        // An address wider than the row stays alone on its line, as the first one on a line is
        // never moved. With Inner 328, three buttons of 150 take two lines: the third would end at
        // 450.
        if (BX > 0 && BX + Widths[B] > Inner)
        {
          ++Lines;
          BX = 0;
        }
        Places[B] = QPoint(BX, (Lines - 1) * H);
        BX += Widths[B];
      }
    }
    // At most two lines are visible. Buttons below keeps the full height of all lines, and that
    // difference is what can be scrolled.
    const int RowHeight = std::min(Lines, 2) * H;
    Row.Panel->setGeometry(RowLeft, RowTop, RowWidth, RowHeight);
    Row.Label->setGeometry(0, 0, LabelWidth, H);
    Row.Label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Row.Scrl->setGeometry(LabelWidth, 0, RowWidth - LabelWidth, RowHeight);
    // Beyond two lines the row scrolls.
    Row.Scrl->setVerticalScrollBarPolicy(Lines > 2 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // One step of the scroll bar moves by exactly one line of addresses.
    Row.Scrl->verticalScrollBar()->setSingleStep(H);
    Row.Buttons->resize(RowWidth - LabelWidth - (Lines > 2 ? ScrollBar : 0), Lines * H);
    for (size_t B = 0; B < Row.Items.size(); ++B)
      Row.Items[B]->setGeometry(Places[B].x(), Places[B].y() + 2, Widths[B], H - 5 + 2);
    X = RowLeft + RowWidth + 5;
    T = RowTop;
    Y = RowTop + RowHeight;
  }
  Header1Pan->setGeometry(RowsLeft, SPix(this, 5), Full, Y);
  Header1PanPan->resize(PanWidth, std::max(Y, Header1PB->height()) + SPix(this, 10));
}

// Fills the strip with one button per tag and a "+" button, fits it to the room beside the
// subject, then lays the header out again because the subject's width depends on it. The subject
// text must already be set.
void TMessageForm::UpdateTags()
{
  for (QObject* Child : TagsPnl->children())
    if (Child->isWidgetType())
      delete Child;
  if (!FMessage)
  {
    TagsPnl->resize(0, TagsPnl->height());
    return;
  }
  QStringList Tags;
  // Blank entries are dropped, so an empty tag list leaves just the "+" button.
  for (const QString& Tag : FMessage->GetTags().split(u','))
    if (!Tag.trimmed().isEmpty())
      Tags << Tag.trimmed();
  if (Params::Tags.Sort)
    std::sort(Tags.begin(), Tags.end(),
              [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) < 0; });

  QFont TagFont = font();
  TagFont.setPixelSize(SPix(this, 11));
  const QFontMetrics Metrics(TagFont);
  const int Height = std::max(SPix(this, 12), QFontMetrics(SubjectEd->font()).height() + SPix(this, 6) - SPix(this, 6));
  const int RemoveWidth = SPix(this, 15);
  struct TTagButton
  {
    QToolButton* Button;
    QToolButton* Remove;
    int TextWidth;
  };
  std::vector<TTagButton> Buttons;
  for (const QString& Tag : Tags)
  {
    const TTagLook Look = TagChipLook(Tag);
    auto* Button = new QToolButton(TagsPnl);
    Button->setObjectName(QStringLiteral("TagBtn"));
    Button->setFocusPolicy(Qt::NoFocus);
    Button->setFont(TagFont);
    Button->setText(PlainCaption(CropTag(Tag)));
    Button->setToolTip(Tag.toHtmlEscaped());
    Button->setProperty("tag", Tag);
    // The right padding keeps the tag's text clear of the remove button, which lies inside the tag
    // button.
    Button->setStyleSheet(
      QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %3; border-radius: 3px; "
                     "text-align: left; padding-left: %4px; padding-right: %5px; }")
        .arg(ColorToQColor(Look.Fill).name(), ColorToQColor(Look.Text).name(), ColorToQColor(Look.Outline).name())
        .arg(SPix(this, 5))
        .arg(RemoveWidth + SPix(this, 3)));
    auto* Remove = new QToolButton(Button);
    Remove->setObjectName(QStringLiteral("DelTagBtn"));
    Remove->setAutoRaise(true);
    Remove->setFocusPolicy(Qt::NoFocus);
    Remove->setIcon(StockIcon(QStringLiteral("cross1")));
    Remove->setToolTip(GetLangStr(RemoveTagText));
    connect(Remove, &QToolButton::clicked, this, [this, Tag] { DelTagClick(Tag); });
    Buttons.push_back({Button, Remove, Metrics.horizontalAdvance(CropTag(Tag))});
  }
  auto* Add = new QToolButton(TagsPnl);
  Add->setObjectName(QStringLiteral("SelectTagsBtn"));
  Add->setAutoRaise(true);
  Add->setFocusPolicy(Qt::NoFocus);
  Add->setText(QStringLiteral("+"));
  Add->setToolTip(GetLangStr(ChooseTagsText));
  connect(Add, &QToolButton::clicked, this, [this, Add] {
    // The strip, this button with it, is rebuilt once the click has ended.
    if (FMessage && SelectTags(this, FDB, Add->mapToGlobal(QPoint(0, Add->height())), *FMessage, false))
      TagsChanged();
  });

  // Places the strip with the tag texts scaled by Factor and returns its total width. Paddings,
  // gaps and remove buttons keep their size. Taking the last gap off puts "+" right after the last
  // tag, and max keeps it at 0 when there are no tags.
  const auto Place = [&](double Factor) {
    int X = 0;
    for (const TTagButton& T : Buttons)
    {
      const int Width = int(std::floor(T.TextWidth * Factor)) + SPix(this, 12) + RemoveWidth;
      T.Button->setGeometry(X, SPix(this, 2), Width, Height - SPix(this, 4));
      T.Remove->setGeometry(Width - RemoveWidth - SPix(this, 3), SPix(this, 3) - SPix(this, 2), RemoveWidth,
                            Height - SPix(this, 4) - 2 * (SPix(this, 3) - SPix(this, 2)));
      X += Width + SPix(this, 4);
    }
    Add->setGeometry(std::max(0, X - SPix(this, 4)), 0, Height + SPix(this, 5), Height);
    return Add->geometry().right() + 1 + SPix(this, 10);
  };
  int StripWidth = Place(1.0);
  // The tags give way to the subject: their texts shrink until the strip fits the room left.
  const int HeaderWidth = width();
  // The strip may have a third of the header even beside a long subject. In a header 900 wide with
  // the subject at 10 and a gap of 5, a text of 500 leaves 385, while one of 800 leaves 85 and the
  // strip gets 300.
  const int Room =
    std::max(HeaderWidth / 3, HeaderWidth - SubjectEd->x() -
                                QFontMetrics(SubjectEd->font()).horizontalAdvance(SubjectEd->text()) - SPix(this, 5));
  if (StripWidth > Room && !Buttons.empty())
  {
    int S = 0;
    for (const TTagButton& T : Buttons)
      S += T.TextWidth;
    // Room smaller than the fixed parts leaves the tags their remove buttons alone.
    const double Factor = S > 0 ? std::clamp(double(Room + S - StripWidth) / S, 0.0, 1.0) : 1.0;
    StripWidth = Place(Factor);
  }
  TagsPnl->resize(StripWidth, Height);
  // Widgets added to a parent that is already visible stay hidden until shown.
  for (QObject* Child : TagsPnl->children())
    if (Child->isWidgetType())
      static_cast<QWidget*>(Child)->show();
  LayoutHeaders();
}

void TMessageForm::DelTagClick(const QString& Tag)
{
  if (!FMessage)
    return;
  FMessage->RemoveTag(Tag);
  TagsChanged();
}

// Handles events of the watched widgets. Returning true ends the event here, so the widget's own
// handler does not run; whatever no branch takes goes to KeyPreview, whose answer decides.
bool TMessageForm::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Event->type() == QEvent::Paint && Watched == Header1PB)
  {
    Header1PBPaint();
    return true;
  }
  // The box is known by its name because AddHeaderPriority deletes and remakes it, and no pointer
  // to it is kept.
  if (Event->type() == QEvent::Paint && PriorPan && Watched->objectName() == QLatin1String("PriorBox"))
  {
    PriorityPanPaint(static_cast<QWidget*>(Watched));
    return true;
  }
  // Mouse handling that returns false lets the event go on to the checks below.
  if (TextMem && Watched == TextMem->viewport() && TextMemMouse(Event))
    return true;
  if (Event->type() == QEvent::MouseButtonRelease && (Watched == ShowImagesPan || Watched == ShowImagesLab))
  {
    ShowImagesPanClick();
    return true;
  }
  return KeyPreview(Watched, Event);
}
