/*
 * Turns the raw bytes of a message into text and shows it in a read-only window. ShowMessageSource
 * passes the bytes through MessageSourceText to SetSource, which fills the first part before the
 * window is shown; a zero-interval timer appends the rest while the window handles its events.
 * FText and FFilled carry the fill from one timer tick to the next. Bounds and the maximised state
 * are statics, so the next window of the run takes them over.
 */
#include "mail/ui/MessageSourceForm.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>
#include <cstring>

#include "foundation/ui/LangControls.h"
#include "mail/ui/MailViewRoutines.h"

namespace
{
constexpr int SourceCaptionText = /*lang*/ 6063;
constexpr int DesignedWidth = 632;
constexpr int DesignedHeight = 446;

// The length of the valid UTF-8 sequence of more than one byte at Data, 0 when there is none.
int Utf8Sequence(const unsigned char* Data, qsizetype Left)
{
  // Left must be at least 1, as the lead byte is read before any length check. Leads C0 and C1
  // could only start overlong forms and are not accepted, so two-byte results need no range check
  // below. E2 82 AC gives 0x2, then 0x82, then 0x20AC.
  const unsigned char Lead = Data[0];
  int Length = 0;
  char32_t Code = 0;
  if (Lead >= 0xC2 && Lead <= 0xDF)
    Length = 2, Code = Lead & 0x1F;
  else if (Lead >= 0xE0 && Lead <= 0xEF)
    Length = 3, Code = Lead & 0x0F;
  else if (Lead >= 0xF0 && Lead <= 0xF4)
    Length = 4, Code = Lead & 0x07;
  if (Length == 0 || Left < Length)
    return 0;
  for (int I = 1; I < Length; ++I)
  {
    if ((Data[I] & 0xC0) != 0x80)
      return 0;
    Code = (Code << 6) | (Data[I] & 0x3F);
  }
  // Overlong forms, surrogates and code points past Unicode are no UTF-8.
  if ((Length == 3 && (Code < 0x800 || (Code >= 0xD800 && Code <= 0xDFFF))) ||
      (Length == 4 && (Code < 0x10000 || Code > 0x10FFFF)))
    return 0;
  return Length;
}
}

QString MessageSourceText(const QByteArray& Source)
{
  // Line ends first, on the bytes: CR LF and a lone CR become LF.
  QByteArray Bytes(Source.size(), Qt::Uninitialized);
  // A CR, with or without its LF, writes one byte for the one or two it reads, so a buffer of the
  // source's size is enough.
  char* Out = Bytes.data();
  const char* In = Source.constData();
  const char* const End = In + Source.size();
  while (In < End)
  {
    const char* CR = static_cast<const char*>(std::memchr(In, '\r', size_t(End - In)));
    const char* Stop = CR ? CR : End;
    std::memcpy(Out, In, size_t(Stop - In));
    Out += Stop - In;
    if (!CR)
      break;
    *Out++ = '\n';
    // The bound is tested first because the CR may be the last byte.
    In = CR + 1 < End && CR[1] == '\n' ? CR + 2 : CR + 1;
  }
  Bytes.truncate(Out - Bytes.constData());
  if (Bytes.isValidUtf8())
    return QString::fromUtf8(Bytes);
  QString Text;
  Text.reserve(Bytes.size());
  const auto* Data = reinterpret_cast<const unsigned char*>(Bytes.constData());
  const qsizetype Size = Bytes.size();
  qsizetype Run = 0;
  for (qsizetype I = 0; I < Size;)
  {
    if (Data[I] < 0x80)
    {
      ++I;
      continue;
    }
    if (const int Length = Utf8Sequence(Data + I, Size - I))
    {
      I += Length;
      continue;
    }
    Text += QString::fromUtf8(Bytes.constData() + Run, I - Run);
    Text += QChar(char16_t(Data[I]));
    Run = ++I;
  }
  Text += QString::fromUtf8(Bytes.constData() + Run, Size - Run);
  return Text;
}

TMessageSourceForm::TMessageSourceForm(QWidget* Owner) : TParentModalForm(Owner)
{
  setObjectName(QStringLiteral("MessageSourceForm"));
  SetTag(this, -SourceCaptionText);
  setSizeGripEnabled(true);
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setUndoRedoEnabled(false);
  QFont Fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  Fixed.setPointSize(10);
  Memo1->setFont(Fixed);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(Memo1);
  SetLangStr(this);
  FillTimer.setInterval(0);
  connect(&FillTimer, &QTimer::timeout, this, [this] { FillSome(NextPart); });
}

void TMessageSourceForm::showEvent(QShowEvent* Event)
{
  if (!FPlaced)
  {
    PlaceMailWindow(this, QSize(DesignedWidth, DesignedHeight), SourceBounds);
    FPlaced = true;
  }
  TParentModalForm::showEvent(Event);
  if (SourceMaximized)
    setWindowState(windowState() | Qt::WindowMaximized);
}

void TMessageSourceForm::resizeEvent(QResizeEvent* Event)
{
  TParentModalForm::resizeEvent(Event);
  RememberMailWindowBounds(this, SourceBounds);
}

void TMessageSourceForm::moveEvent(QMoveEvent* Event)
{
  TParentModalForm::moveEvent(Event);
  RememberMailWindowBounds(this, SourceBounds);
}

void TMessageSourceForm::done(int Result)
{
  // Read before the base class ends the dialog, for the next window's showEvent.
  SourceMaximized = isMaximized();
  TParentModalForm::done(Result);
}

void TMessageSourceForm::SetSource(const QString& Text)
{
  FText = Text;
  FFilled = 0;
  Memo1->clear();
  // A timer left from an earlier text must not go on; a text within FirstPart is complete after
  // one call and never starts it.
  FillTimer.stop();
  FillSome(FirstPart);
  if (Filling())
    FillTimer.start();
}

void TMessageSourceForm::FillSome(qsizetype Characters)
{
  // Whole lines only: a part ends after the last line end within its size.
  qsizetype Stop = std::min(FText.size(), FFilled + Characters);
  if (Stop < FText.size())
  {
    // Without a line end in this part, Stop stays at the full size and the line is cut, so that
    // the fill still moves forward.
    const qsizetype LineEnd = FText.lastIndexOf(u'\n', Stop - 1);
    if (LineEnd >= FFilled)
      Stop = LineEnd + 1;
  }
  QTextCursor Cursor(Memo1->document());
  Cursor.movePosition(QTextCursor::End);
  Cursor.insertText(QStringView(FText).sliced(FFilled, Stop - FFilled).toString());
  FFilled = Stop;
  if (!Filling())
  {
    // FFilled keeps its count while FText drops to size 0, so Filling() stays false. The memo's
    // cursor was pushed along by the inserted text and goes back to the top.
    FillTimer.stop();
    FText.clear();
    Memo1->moveCursor(QTextCursor::Start);
  }
}

void ShowMessageSource(QWidget* Owner, const QByteArray& Source)
{
  TMessageSourceForm Form(Owner);
  Form.SetSource(MessageSourceText(Source));
  Form.ShowParentModal(true);
}
