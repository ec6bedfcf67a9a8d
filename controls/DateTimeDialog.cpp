#include "controls/DateTimeDialog.h"

#include "foundation/core/Clock.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/LangControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
constexpr int CaptionText = /*lang*/ 2507;
constexpr int FormatsText = /*lang*/ 3651;
constexpr int DefaultText = /*lang*/ 6429;
constexpr int OKText = /*lang*/ 10;
constexpr int CancelText = /*lang*/ 11;

QChar DateSeparator(const TFormatSettings& settings)
{
  for (QChar c : settings.ShortDateFormat)
    if (!c.isLetter() && c != u'\'' && !c.isSpace())
      return c;
  return u'/';
}

// The number of times the letter repeats from position i on (case ignored).
int RunOf(const QString& text, qsizetype i)
{
  int n = 1;
  while (i + n < text.size() && text[i + n].toLower() == text[i].toLower())
    ++n;
  return n;
}
}

const QStringList TDateTimeDialog::DefaultFormats = {
  "t",     "ddddd",  "dddddd",   "dd.mm.yy", "yyyy-mm-dd", "d-mmm-yy",          "dd/mm/yyyy",
  "mm/dd/yy", "m/d/yyyy", "mmmm yy", "mmm-yy", "c", "yyyy/mm/dd hh:mm"};

// The plain insert key promises the date and time: the entry that gives both is the default
// until the user picks another, not the first entry, which is the time alone.
const int TDateTimeDialog::StartFormatIndex = static_cast<int>(TDateTimeDialog::DefaultFormats.indexOf("c"));

int& DefaultDTFormatIndex()
{
  static int index = TDateTimeDialog::StartFormatIndex;
  return index;
}

QString FormatDateTimePicture(const QString& picture, const QDateTime& moment, const TFormatSettings& settings)
{
  // The shorthands stand for the locale's own formats.
  const QString whole = picture.trimmed();
  if (whole == u"t")
    return settings.Locale.toString(moment, settings.ShortTimeFormat);
  if (whole == u"tt")
    return settings.Locale.toString(moment, settings.LongTimeFormat);
  if (whole == u"c")
    return settings.Locale.toString(moment, settings.ShortDateFormat + u' ' + settings.LongTimeFormat);

  // Otherwise the picture becomes a Qt format, letters that are no specifier quoted.
  QString qt;
  bool afterHour = false;
  for (qsizetype i = 0; i < picture.size();)
  {
    const QChar c = picture[i];
    const QChar lower = c.toLower();
    if (c == u'\'')
    {
      const qsizetype end = picture.indexOf(u'\'', i + 1);
      const QString literal = picture.mid(i + 1, end < 0 ? -1 : end - i - 1);
      qt += u'\'' + QString(literal).replace(u'\'', QStringLiteral("''")) + u'\'';
      i = end < 0 ? picture.size() : end + 1;
      continue;
    }
    if (picture.mid(i, 5).compare(u"am/pm", Qt::CaseInsensitive) == 0 ||
        picture.mid(i, 4).compare(u"ampm", Qt::CaseInsensitive) == 0)
    {
      qt += QStringLiteral("AP");
      i += picture.mid(i, 5).compare(u"am/pm", Qt::CaseInsensitive) == 0 ? 5 : 4;
      continue;
    }
    if (picture.mid(i, 3).compare(u"a/p", Qt::CaseInsensitive) == 0)
    {
      qt += QStringLiteral("ap");
      i += 3;
      continue;
    }
    const int n = lower.isLetter() ? RunOf(picture, i) : 1;
    if (lower == u'd')
      qt += n >= 6   ? settings.LongDateFormat
            : n == 5 ? settings.ShortDateFormat
                     : QString(n, u'd');
    else if (lower == u'm' && afterHour && n <= 2)
      qt += QString(n, u'm');
    else if (lower == u'm')
      qt += QString(std::min(n, 4), u'M');
    else if (lower == u'y')
      qt += n <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
    else if (lower == u'h')
      qt += QString(std::min(n, 2), u'h');  // 0 to 23, or 1 to 12 beside am/pm
    else if (lower == u'n')
      qt += QString(std::min(n, 2), u'm');
    else if (lower == u's')
      qt += QString(std::min(n, 2), u's');
    else if (lower == u't')
      qt += n >= 2 ? settings.LongTimeFormat : settings.ShortTimeFormat;
    else if (c == u'/')
      qt += DateSeparator(settings);
    else if (c == u':')
      qt += settings.TimeSeparator;
    else if (c.isLetter())
      qt += u'\'' + QString(n, c) + u'\'';
    else
      qt += c;
    if (lower.isLetter())
      afterHour = lower == u'h' || lower == u'n' || (lower == u'm' && afterHour);
    i += n;
  }
  return settings.Locale.toString(moment, qt);
}

TDateTimeDialog::TDateTimeDialog(QWidget* owner) : TParentModalForm(owner)
{
  setObjectName("DateTimeDialog");
  SetTag(this, -CaptionText);
  Label1 = new QLabel(this);
  SetTag(Label1, -FormatsText);
  FormatsLB = new QListWidget(this);
  FormatsLB->setObjectName("FormatsLB");
  OKBtn = new QPushButton(this);
  OKBtn->setObjectName("OKBtn");
  SetTag(OKBtn, -OKText);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(this);
  CancelBtn->setObjectName("CancelBtn");
  SetTag(CancelBtn, -CancelText);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(FormatsLB, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);
  connect(OKBtn, &QPushButton::clicked, this, [this] { done(IDOK); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
  connect(FormatsLB, &QListWidget::itemDoubleClicked, this, [this] { done(IDOK); });
  resize(346, 341);
}

void TDateTimeDialog::Prepare()
{
  FNow = Clock::CurrentDateTime();
  SetLangStr(this);
  FFormats = DefaultFormats;
  FormatsLB->clear();
  const TFormatSettings settings = DefaultFormatSettings();
  for (const QString& format : FFormats)
    FormatsLB->addItem(FormatDateTimePicture(format, FNow, settings));
  const int index = std::min(DefaultDTFormatIndex(), static_cast<int>(FFormats.size()) - 1);
  if (index >= 0)
  {
    FormatsLB->item(index)->setText(FormatsLB->item(index)->text() + " (" + GetLangStr(DefaultText).remove(u'&') + ")");
    FormatsLB->setCurrentRow(index);
  }
}

QString TDateTimeDialog::SelectedText() const
{
  const int row = FormatsLB->currentRow();
  if (row < 0 || row >= FFormats.size() || FFormats[row].trimmed().isEmpty())
    return {};
  return FormatDateTimePicture(FFormats[row], FNow);
}

QString SelectDateTimeStr(QWidget* owner, bool showDialog)
{
  TDateTimeDialog dialog(owner);
  dialog.Prepare();
  if (showDialog && dialog.ShowParentModal() != IDOK)
    return {};
  return dialog.SelectedText();
}
