#include "mail/ui/MessageSourceForm.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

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
  QString Text;
  if (Source.isValidUtf8())
    Text = QString::fromUtf8(Source);
  else
  {
    Text.reserve(Source.size());
    const auto* Data = reinterpret_cast<const unsigned char*>(Source.constData());
    const qsizetype Size = Source.size();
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
      Text += QString::fromUtf8(Source.constData() + Run, I - Run);
      Text += QChar(char16_t(Data[I]));
      Run = ++I;
    }
    Text += QString::fromUtf8(Source.constData() + Run, Size - Run);
  }
  Text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  Text.replace(u'\r', u'\n');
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
  QFont Fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  Fixed.setPointSize(10);
  Memo1->setFont(Fixed);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(Memo1);
  SetLangStr(this);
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
  SourceMaximized = isMaximized();
  TParentModalForm::done(Result);
}

void ShowMessageSource(QWidget* Owner, const QByteArray& Source)
{
  TMessageSourceForm Form(Owner);
  Form.Memo1->setPlainText(MessageSourceText(Source));
  Form.ShowParentModal(true);
}
