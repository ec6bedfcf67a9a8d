/*
 * Formats the current moment by a list of date and time formats and lets the user pick, edit and
 * keep them. Formats are held in an internal notation (m month, n minute), shown and typed in a
 * second one (M month, m minute), and turned into Qt's for the output, so several converters sit
 * between the three. SelectDateTimeStr drives it: Prepare loads the list, the dialog may be shown,
 * SelectedText formats the chosen row and StoreFormats writes the list back. FFormats and the rows
 * of FormatsLB run in parallel, index by index.
 */
#include "controls/DateTimeDialog.h"

#include "foundation/core/Clock.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/ui/LangControls.h"
#include "model/items/ParamStore.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace
{
constexpr int CaptionText = /*lang*/ 2507;
constexpr int FormatsText = /*lang*/ 3651;
constexpr int DefaultText = /*lang*/ 6429;
constexpr int OKText = /*lang*/ 10;
constexpr int CancelText = /*lang*/ 11;
constexpr int PictureText = /*lang*/ 3652;
constexpr int KeysText = /*lang*/ 3655;
constexpr int SetDefaultText = /*lang*/ 65;
constexpr int ResetText = /*lang*/ 57;
// The commands whose shortcuts the hint in Label3 names.
constexpr int InsertCommand = 199;
constexpr int InsertAskingCommand = 198;
const QString FormatsParam = QStringLiteral("NotesDTFormats");

// Takes the first character of the short date format that is no letter, quote or space:
// "dd.MM.yyyy" gives a dot. A format without one falls back to the slash.
QChar DateSeparator(const TFormatSettings& settings)
{
  for (QChar c : settings.ShortDateFormat)
    if (!c.isLetter() && c != u'\'' && !c.isSpace())
      return c;
  return u'/';
}

// A format of the locale (Qt's letters) in the dialog's letters: M months, m minutes, H hours
// of the day, AP the locale's designators; other letters quoted.
QString LocaleFormatToInternal(const QString& qt)
{
  // "dd.MM.yyyy" becomes "dd.mm.yyyy" and "h:mm AP" becomes "h:nn ampm". The input is read run by
  // run, n being the length of a run of equal letters.
  QString out;
  for (qsizetype i = 0; i < qt.size();)
  {
    const QChar c = qt[i];
    if (c == u'\'')
    {
      // Quoted text is copied with its quotes; without a closing quote it reaches to the end.
      const qsizetype end = qt.indexOf(u'\'', i + 1);
      out += qt.mid(i, end < 0 ? -1 : end - i + 1);
      i = end < 0 ? qt.size() : end + 1;
      continue;
    }
    qsizetype n = 1;
    while (i + n < qt.size() && qt[i + n] == c)
      ++n;
    if (c == u'M')
      out += QString(n, u'm');
    else if (c == u'm')
      out += QString(n, u'n');
    else if (c == u'H' || c == u'h')
      out += QString(n, u'h');
    else if (c == u'd' || c == u'y' || c == u's')
      out += QString(n, c);
    else if (c == u'A' || c == u'a')
    {
      // "AP", "ap", "A" or "a": the locale's designators.
      out += QStringLiteral("ampm");
      // Takes the p of "AP" along, which would otherwise be treated as an unknown letter and
      // quoted.
      if (i + n < qt.size() && qt[i + n].toLower() == u'p')
        ++n;
    }
    else if (c == u't' || c == u'z' || c == u'Z')
      ;  // zones and milliseconds have no place in an inserted moment
    else if (c.isLetter())
      out += u'\'' + QString(n, c) + u'\'';
    else
      out += QString(n, c);
    i += n;
  }
  // A dropped zone leaves its space behind: "HH:mm:ss t" ends as "hh:nn:ss".
  return out.trimmed();
}

// Marks the default entry's line.
QString DefaultSuffix()
{
  return " (" + GetLangStr(DefaultText).remove(u'&') + ")";
}

// The number of times the letter repeats from position i on (case ignored).
int RunOf(const QString& text, qsizetype i)
{
  // The position must lie within the text; the result is at least 1.
  int n = 1;
  while (i + n < text.size() && text[i + n].toLower() == text[i].toLower())
    ++n;
  return n;
}
}

// Must stay above StartFormatIndex, which searches this list during static initialisation, and
// that runs in the order of definition within a file. "c" is found at index 11. UpdateList works
// on a copy, so the shorthands here remain.
const QStringList TDateTimeDialog::DefaultFormats = {
  "t",     "ddddd",  "dddddd",   "dd.mm.yy", "yyyy-mm-dd", "d-mmm-yy",          "dd/mm/yyyy",
  "mm/dd/yy", "m/d/yyyy", "mmmm yy", "mmm-yy", "c", "yyyy/mm/dd hh:mm"};

// The plain insert key promises the date and time: the entry that gives both is the default
// until the user picks another, not the first entry, which is the time alone.
const int TDateTimeDialog::StartFormatIndex = static_cast<int>(TDateTimeDialog::DefaultFormats.indexOf("c"));

// One index shared by all dialogs for as long as the program runs. It is returned by reference
// because SetDefault assigns to it.
int& DefaultDTFormatIndex()
{
  static int index = TDateTimeDialog::StartFormatIndex;
  return index;
}

// For "yyyy/mm/dd hh:mm" the first mm becomes Qt's MM and the second, coming after the hour, mm;
// the slashes and the colon become the separators of the settings.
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
  // True while an m would mean minutes, that is after an hour or minute letter with no other
  // letter in between.
  bool afterHour = false;
  for (qsizetype i = 0; i < picture.size();)
  {
    const QChar c = picture[i];
    const QChar lower = c.toLower();
    if (c == u'\'')
    {
      // An opening quote without a partner makes the rest of the picture literal. ToInternalFormat
      // relies on this, as it leaves its last literal open.
      const qsizetype end = picture.indexOf(u'\'', i + 1);
      const QString literal = picture.mid(i + 1, end < 0 ? -1 : end - i - 1);
      qt += u'\'' + QString(literal).replace(u'\'', QStringLiteral("''")) + u'\'';
      i = end < 0 ? picture.size() : end + 1;
      continue;
    }
    // The am/pm marks are looked for before single letters, or their a, m and p would be taken one
    // by one.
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
    // Letters are handled by whole runs, since the length of a run selects the form; other
    // characters go singly.
    const int n = lower.isLetter() ? RunOf(picture, i) : 1;
    // Five d stand for the whole short date and six or more for the long one. An m run of three or
    // more is a month even after the hour.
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
    // Punctuation and spaces leave the flag alone, so the colon in "hh:mm" does not break the
    // link, whereas a day, year or second letter ends it.
    if (lower.isLetter())
      afterHour = lower == u'h' || lower == u'n' || (lower == u'm' && afterHour);
    i += n;
  }
  return settings.Locale.toString(moment, qt);
}

// Turns the internal notation into the one shown in the edit field. With a colon as time
// separator, "dd.mm.yyyy hh:nn" becomes "dd.MM.yyyy hh:mm". Quotes are dropped and the text
// between them is kept.
QString ToWinFormat(const QString& format, const TFormatSettings& settings)
{
  QString out;
  bool quoted = false;
  qsizetype lastTime = -1;  // the last hour or minute letter
  // Compares without regard to case. Near the end the cut-out piece is shorter than the wanted
  // text and so does not match.
  const auto at = [&format](qsizetype i, QStringView what) {
    return format.mid(i, what.size()).compare(what, Qt::CaseInsensitive) == 0;
  };
  for (qsizetype i = 0; i < format.size();)
  {
    const QChar c = format[i];
    const QChar lower = c.toLower();
    if (c == u'\'')
    {
      quoted = !quoted;
      ++i;
      continue;
    }
    // Quoted text and characters without a meaning of their own pass through unchanged.
    if (quoted || !(QStringView(u"adhmnsy/:").contains(lower)))
    {
      out += c;
      ++i;
      continue;
    }
    qsizetype used = 1;
    // The longer am/pm marks are tested before the shorter ones. An m counts as minutes when it
    // stands at most two places after the last hour or minute letter: in "hh:mm" the h is at 1 and
    // the m at 3. Otherwise it is a month.
    if (at(i, u"am/pm"))
      out += QStringLiteral("tt"), used = 5;
    else if (at(i, u"ampm"))
      out += QStringLiteral("tt"), used = 4;
    else if (at(i, u"a/p"))
      out += u't', used = 3;
    else if (at(i, u"ap"))
      out += u't', used = 2;
    else if (lower == u'h')
      out += u'h', lastTime = i;
    else if (lower == u'n')
      out += u'm', lastTime = i;
    else if (lower == u'm' && lastTime >= 0 && i - lastTime <= 2)
      out += u'm', lastTime = i;
    else if (lower == u'm')
      out += u'M';
    else if (c == u'/')
      out += DateSeparator(settings);
    else if (c == u':')
      out += settings.TimeSeparator;
    else
      out += lower;
    // One character, or the length of the am/pm mark that was matched.
    i += used;
  }
  return out;
}

// The way back from the edit field, where case tells month from minute. "dd.MM.yyyy hh:mm" becomes
// "dd'.'mm'.'yyyy' 'hh':'nn". Separators are quoted, so they are later output as typed and not
// replaced by the locale's.
QString ToInternalFormat(const QString& picture)
{
  QString out;
  bool literal = false;
  for (qsizetype i = 0; i < picture.size(); ++i)
  {
    const QChar c = picture[i];
    if (!QStringView(u"Mdhmsty").contains(c))
    {
      if (!literal)
        out += u'\'';
      literal = true;
      out += c;
      continue;
    }
    // A format letter ends the literal that was being collected.
    if (literal)
      out += u'\'';
    literal = false;
    if (c == u't' && i + 1 < picture.size() && picture[i + 1] == u't')
      out += QStringLiteral("ampm"), ++i;
    else if (c == u't')
      out += QStringLiteral("a/p");
    else if (c == u'M')
      out += u'm';
    else if (c == u'm')
      out += u'n';
    else
      out += c;
  }
  // An open literal stays open: the rest is copied as it is.
  return out;
}

// The entry must match a shorthand exactly, in case as well. Others are returned unchanged, so
// UpdateList can run this over the list at every refresh.
QString ExpandDateTimeShorthand(const QString& entry, const TFormatSettings& settings)
{
  if (entry == u"t")
    return LocaleFormatToInternal(settings.ShortTimeFormat);
  if (entry == u"tt")
    return LocaleFormatToInternal(settings.LongTimeFormat);
  if (entry == u"ddddd")
    return LocaleFormatToInternal(settings.ShortDateFormat);
  if (entry == u"dddddd")
    return LocaleFormatToInternal(settings.LongDateFormat).replace(u'/', u'.');
  if (entry == u"c")
    return LocaleFormatToInternal(settings.ShortDateFormat) + u' ' + LocaleFormatToInternal(settings.LongTimeFormat);
  return entry;
}

QString DateTimeFormatsToText(const QStringList& formats)
{
  // Joins the entries with commas; an entry holding a comma or a quote is put in quotes with its
  // quotes doubled. The entries yy and d,m give yy,"d,m".
  QStringList parts;
  for (const QString& format : formats)
    parts << (format.contains(u',') || format.contains(u'"') ? u'"' + QString(format).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"'
                                                                : format);
  return parts.join(u',');
}

QStringList DateTimeFormatsFromText(const QString& text)
{
  QStringList formats;
  // Without this an empty text would come out as a list of one empty entry.
  if (text.isEmpty())
    return formats;
  QString entry;
  bool quoted = false;
  for (qsizetype i = 0; i < text.size(); ++i)
  {
    const QChar c = text[i];
    // Inside quotes a doubled quote stands for one. A quote opens a quoted part at the start of an
    // entry only; elsewhere it is an ordinary character.
    if (quoted && c == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
      entry += c, ++i;
    else if (c == u'"' && (quoted || entry.isEmpty()))
      quoted = !quoted;
    else if (c == u',' && !quoted)
      formats << entry, entry.clear();
    else
      entry += c;
  }
  // The last entry has no comma after it and is added here.
  formats << entry;
  return formats;
}

TDateTimeDialog::TDateTimeDialog(QWidget* owner) : TParentModalForm(owner)
{
  setObjectName("DateTimeDialog");
  SetTag(this, -CaptionText);
  Label1 = new QLabel(this);
  SetTag(Label1, -FormatsText);
  FormatsLB = new QListWidget(this);
  FormatsLB->setObjectName("FormatsLB");
  FormatsLB->setContextMenuPolicy(Qt::CustomContextMenu);
  Label2 = new QLabel(this);
  SetTag(Label2, -PictureText);
  CustomEd = new QLineEdit(this);
  CustomEd->setObjectName("CustomEd");
  Label2->setBuddy(CustomEd);
  Label3 = new QLabel(this);
  Label3->setObjectName("Label3");
  Label3->setWordWrap(true);
  SetDefaultBtn = new QPushButton(this);
  SetDefaultBtn->setObjectName("SetDefaultBtn");
  SetTag(SetDefaultBtn, -SetDefaultText);
  // Keeps this button from becoming the default when it has the focus, so Enter still means OK.
  SetDefaultBtn->setAutoDefault(false);
  ResetPM = new QMenu(this);
  ResetMI = ResetPM->addAction(QString());
  ResetMI->setObjectName("ResetMI");
  SetTag(ResetMI, -ResetText);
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
  auto* picture = new QHBoxLayout;
  picture->addWidget(Label2);
  picture->addSpacing(7);
  picture->addWidget(CustomEd, 1);
  layout->addLayout(picture);
  layout->addWidget(Label3);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(SetDefaultBtn);
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);
  connect(OKBtn, &QPushButton::clicked, this, [this] { done(IDOK); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
  connect(FormatsLB, &QListWidget::itemDoubleClicked, this, [this] { done(IDOK); });
  // While UpdateList refills the rows, the changes of the current row are ignored; it refreshes
  // the edit field itself afterwards.
  connect(FormatsLB, &QListWidget::currentRowChanged, this, [this] {
    if (!FEditing)
      FormatsLBClick();
  });
  connect(FormatsLB, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ResetPM->popup(FormatsLB->viewport()->mapToGlobal(at)); });
  // textEdited reports typing and not setText, so showing a format does not count as an edit.
  connect(CustomEd, &QLineEdit::textEdited, this, [this] { CustomEdChange(); });
  connect(SetDefaultBtn, &QPushButton::clicked, this, [this] { SetDefault(); });
  // Replaces the list in memory; the vault gets it when StoreFormats runs. The default index is
  // left as it is.
  connect(ResetMI, &QAction::triggered, this, [this] {
    FFormats = DefaultFormats;
    UpdateList();
  });
  resize(346, 341);
}

// Must run before the dialog is shown or SelectedText is asked. The moment is taken once, so the
// text inserted is the very one the list displayed.
void TDateTimeDialog::Prepare(TDB* db)
{
  FNow = Clock::CurrentDateTime();
  SetLangStr(this);
  Label3->setText(GetLangStr(KeysText)
                    .arg(ShortCutToText(Params::GetShortCut(InsertCommand, false)),
                         ShortCutToText(Params::GetShortCut(InsertAskingCommand, false))));
  // Without a vault, or with no formats stored in it, the built-in list is used.
  FFormats = db ? DateTimeFormatsFromText(LoadParam(*db, FormatsParam)) : QStringList();
  if (FFormats.isEmpty())
    FFormats = DefaultFormats;
  UpdateList();
}

QString TDateTimeDialog::LineText(int index) const
{
  const QString& format = FFormats[index];
  // A blank format shows an empty line instead of being formatted.
  QString text = format.trimmed().isEmpty() ? QString() : FormatDateTimePicture(format, FNow);
  if (index == DefaultDTFormatIndex())
    text += DefaultSuffix();
  return text;
}

void TDateTimeDialog::UpdateList()
{
  // The shorthands become the locale's formats here, so the vault keeps what was shown.
  const TFormatSettings settings = DefaultFormatSettings();
  for (QString& format : FFormats)
    format = ExpandDateTimeShorthand(format, settings);
  FEditing = true;
  FormatsLB->clear();
  for (int i = 0; i < FFormats.size(); ++i)
    FormatsLB->addItem(LineText(i));
  // The default index may lie beyond a list that has become shorter: 11 with five formats selects
  // row 4. The index itself is kept.
  const int index = std::min(DefaultDTFormatIndex(), static_cast<int>(FFormats.size()) - 1);
  FormatsLB->setCurrentRow(index);
  // LineText marks just the exact index, so the row standing in for it gets the mark here.
  if (index >= 0 && index != DefaultDTFormatIndex())
    FormatsLB->item(index)->setText(FormatsLB->item(index)->text() + DefaultSuffix());
  FEditing = false;
  // Called by hand, because the signal was ignored during the refill.
  FormatsLBClick();
}

void TDateTimeDialog::FormatsLBClick()
{
  // Showing a format never rewrites it: the picture is only read back when the user types.
  const QSignalBlocker block(CustomEd);
  // Without a current row the edit field is emptied.
  const int row = FormatsLB->currentRow();
  CustomEd->setText(row >= 0 && row < FFormats.size() ? ToWinFormat(FFormats[row]) : QString());
}

// Carries the typed picture into the format of the current row and renews that line, so the list
// serves as a live preview. A blank picture is kept as an empty format until StoreFormats drops
// it.
void TDateTimeDialog::CustomEdChange()
{
  const int row = FormatsLB->currentRow();
  if (row < 0 || row >= FFormats.size())
    return;
  const QString picture = CustomEd->text();
  FFormats[row] = picture.trimmed().isEmpty() ? QString() : ToInternalFormat(picture);
  FormatsLB->item(row)->setText(LineText(row));
}

void TDateTimeDialog::SetDefault()
{
  // Without a current row this gives -1, meaning no default. UpdateList then moves the mark and
  // selects the same row again.
  DefaultDTFormatIndex() = std::max(-1, std::min(FormatsLB->currentRow(), static_cast<int>(FFormats.size()) - 1));
  UpdateList();
}

// Returns an empty text when no row is current or its format is blank.
QString TDateTimeDialog::SelectedText() const
{
  const int row = FormatsLB->currentRow();
  if (row < 0 || row >= FFormats.size() || FFormats[row].trimmed().isEmpty())
    return {};
  return FormatDateTimePicture(FFormats[row], FNow);
}

void TDateTimeDialog::StoreFormats(TDB* db)
{
  // Goes backwards, since a removal shifts the entries behind it. If nothing remains, an empty
  // text is stored, and the next Prepare brings back the built-in list.
  for (qsizetype i = FFormats.size() - 1; i >= 0; --i)
    if (FFormats[i].trimmed().isEmpty())
      FFormats.removeAt(i);
  if (db)
    StoreParam(*db, FormatsParam, DateTimeFormatsToText(FFormats));
}

QString SelectDateTimeStr(QWidget* owner, bool showDialog, TDB* db)
{
  TDateTimeDialog dialog(owner);
  dialog.Prepare(db);
  // Without the dialog the row that Prepare selected, the default one, is used directly. A
  // cancelled dialog returns an empty text and stores nothing.
  if (showDialog && dialog.ShowParentModal() != IDOK)
    return {};
  // Must come before StoreFormats: that removes blank formats, after which the current row's
  // number could point to a different format.
  const QString text = dialog.SelectedText();
  dialog.StoreFormats(db);
  return text;
}
