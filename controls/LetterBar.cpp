/*
 * Builds a strip of letter buttons and keeps it, the splitter it stands in and two settings of the
 * caller in step. The alphabets are read on the first layout or command; from then on a change of
 * choice goes through SetLettersLangs, which stores it, sets the width to whole columns and lays
 * the buttons out. A drag of the splitter's handle, caught by the event filter, changes only the
 * width until the release, when Splitter3Moved turns that width back into a choice. A click hands
 * a letter to OnLetter, and JumpIndex can turn a letter into a row.
 */
#include "controls/LetterBar.h"

#include "foundation/settings/IniFile.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/core/DateTime.h"
#include "foundation/ui/Scaling.h"

#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QSplitter>
#include <QSplitterHandle>
#include <QToolButton>

#include <algorithm>

namespace
{
constexpr int32_t EnglishID = 9;
const QString LatinLetters = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
// Holds the language id passed as Tag, while the separate "Column" property holds the position, so
// an alphabet's buttons are still found after its column has moved.
const char* const ColumnProperty = "LetterColumn";

// The descending sort arrow, a triangle pointing down, Size pixels square.
QIcon LetterBarSortGlyph(const QColor& Color, int Size, qreal Ratio)
{
  // The pixmap is Size times Ratio device pixels, but the drawing below stays in logical units:
  // with Size 8 the corners are (0,2), (8,2) and (4,6) at any ratio.
  QPixmap Picture(QSize(Size, Size) * Ratio);
  Picture.setDevicePixelRatio(Ratio);
  Picture.fill(Qt::transparent);
  QPainter Painter(&Picture);
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(Color);
  const qreal Top = Size * 0.25;
  const qreal Bottom = Size * 0.75;
  Painter.drawPolygon(QPolygonF{QPointF(0, Top), QPointF(Size, Top), QPointF(Size / 2.0, Bottom)});
  return QIcon(Picture);
}

bool AtOrAfter(QChar Char, QChar Letter)
{
  return QString(Char).toLower().localeAwareCompare(QString(Letter).toLower()) >= 0;
}
}

// Both settings are kept as references and written later, so they must outlive the bar.
TLetterBar::TLetterBar(QString& LangsSetting, bool& ShowSetting, QWidget* parent)
  : QWidget(parent), FLangsSetting(LangsSetting), FShowSetting(ShowSetting)
{
  setObjectName("BtnPan");
  const QString Color = Params::IsZELKDarkTheme() ? QStringLiteral("#F0F0F0") : QStringLiteral("#666666");
  setStyleSheet(QStringLiteral("QToolButton { border: 1px solid transparent; background: transparent; color: %1; "
                               "font-size: %2px; padding: 0px; }"
                               "QToolButton:hover { color: white; background: #319DD5; }"
                               "QToolButton#LettersLangBtn { background: palette(base); }"
                               "QToolButton#LettersLangBtn:hover { background: #319DD5; }")
                  .arg(Color)
                  .arg(SPix(this, 9)));
  LettersLangBtn = new QToolButton(this);
  LettersLangBtn->setObjectName("LettersLangBtn");
  LettersLangBtn->setIcon(LetterBarSortGlyph(QColor(Color), SPix(this, 8), devicePixelRatioF()));
  LettersLangBtn->setIconSize(QSize(SPix(this, 8), SPix(this, 8)));
  LettersLangBtn->setFocusPolicy(Qt::NoFocus);
  LettersLangPM = new QMenu(this);
  connect(LettersLangBtn, &QToolButton::clicked, this, [this] { LettersLangBtnClick(); });
}

int TLetterBar::ButtonWidth() const
{
  return SPix(this, 22);
}

QStringList TLetterBar::LetterCaptions(const QString& Letters, int Rows)
{
  const int N = Letters.size();
  // A very low bar gives zero or negative Rows, and so no captions.
  const int Q = std::min(Rows, N);
  QStringList Captions;
  if (Q <= 0)
    return Captions;
  if (Q == N)
  {
    for (QChar Letter : Letters)
      Captions << QString(Letter);
    return Captions;
  }
  int Start = 0;
  for (int I = 0; I < Q; ++I)
  {
    // Group i ends before position round(N / Q * (i + 1)) + 1, counted from 1.
    const int End = static_cast<int>(Round(static_cast<double>(N) * (I + 1) / Q));  // halves stay exact
    // Each end is computed from the whole, not by adding up rounded group sizes, so the last one
    // is exactly N. 26 letters in 10 rows end at 3, 5, 8, 10 and so on, giving "a-c", "de", "f-h",
    // "ij".
    const QString Group = Letters.mid(Start, End - Start);
    Captions << (Group.size() > 2 ? Group.left(1) + "-" + Group.right(1) : Group);
    Start = End;
  }
  return Captions;
}

int TLetterBar::JumpIndex(const QStringList& FirstChars, QChar Letter, bool Ascending)
{
  return JumpIndex(
    static_cast<int>(FirstChars.size()),
    [&FirstChars](int I) { return FirstChars[I].isEmpty() ? QChar() : FirstChars[I][0]; }, Letter, Ascending);
}

int TLetterBar::JumpIndex(int Count, const std::function<QChar(int Row)>& FirstChar, QChar Letter, bool Ascending)
{
  if (Count <= 0)
    return -1;
  if (Ascending)
  {
    for (int I = 0; I < Count; ++I)
      if (AtOrAfter(FirstChar(I), Letter))
        return I;
    return Count - 1;
  }
  // In a descending list starting d, c, a, the letter b skips a and stops at c, row 1. A walk from
  // the top would stop at d.
  for (int I = Count - 1; I >= 0; --I)
    if (AtOrAfter(FirstChar(I), Letter))
      return I;
  return 0;
}

std::vector<TLetterBar::TLetters> TLetterBar::LoadLetters()
{
  std::vector<TLetters> List;
  const std::vector<TLanguage>& Languages = ::Languages();
  // Without English the condition in the loop accepts no alphabet, and the list comes back empty.
  const bool HasEnglish =
    std::any_of(Languages.begin(), Languages.end(), [](const TLanguage& Each) { return Each.ID == EnglishID; });
  for (const TLanguage& Language : Languages)
  {
    const QString Letters = TIniFile(Language.FileName).ReadString("Info", "Letters");
    if (!Letters.isEmpty() && (Language.ID == EnglishID || (HasEnglish && Letters != LatinLetters)))
      List.push_back({Language.ID, Language.Name, Letters});
  }
  return List;
}

// Unknown ids and repeats are dropped; the rest keep their order, which is the column order.
// FLettersList must have been read before: against an empty list no id survives and the stored
// setting is emptied.
void TLetterBar::SetLettersLangs(const QStringList& IDs)
{
  FLettersLangs.clear();
  for (const QString& ID : IDs)
    if (std::any_of(FLettersList.begin(), FLettersList.end(),
                    [&](const TLetters& Each) { return QString::number(Each.LanguageID) == ID; }) &&
        !FLettersLangs.contains(ID))
      FLettersLangs << ID;
  FLangsSetting = FLettersLangs.join(u',');
  SetBarWidth(static_cast<int>(FLettersLangs.size()) * ColumnWidth());
  // Needed even after the width was set: swapping one alphabet for another leaves the width as it
  // was, and then no resize event comes.
  BtnPanResize();
}

void TLetterBar::SetBarWidth(int Width)
{
  // Fixed, so that the splitter never sizes the bar on its own: only the drag below does.
  setFixedWidth(Width);
  // The splitter keeps the room it gave the bar before, which would stand empty beside a
  // narrower bar: that room goes to the list.
  if (FSplitter && FSplitter->count() > 1 && FSplitter->indexOf(this) >= 0)
  {
    QList<int> Sizes = FSplitter->sizes();
    const int Index = FSplitter->indexOf(this);
    // In a splitter of two, 600 wide inside with a 5-pixel handle, a bar of 25 leaves the list
    // 570. With more widgets the list takes only what the bar gives up, and the others keep their
    // sizes.
    const int List = BarAtLeft() ? 1 : 0;
    // Beside the bar alone the list takes the whole rest, also when the splitter has not shared
    // its room out yet (its sizes are then 0).
    if (FSplitter->count() == 2 && FSplitter->width() > 0)
      Sizes[List] = std::max(0, FSplitter->contentsRect().width() - FSplitter->handleWidth() - Width);
    else
      Sizes[List] = std::max(0, Sizes[List] + Sizes[Index] - Width);
    Sizes[Index] = Width;
    FSplitter->setSizes(Sizes);
  }
}

// The bar and the list must both be in the splitter by now, as BarHandle finds the handle by the
// bar's index and a bar at the left uses the handle before the list.
void TLetterBar::SetSplitter(QSplitter* Splitter)
{
  FSplitter = Splitter;
  BarHandle()->installEventFilter(this);
}

bool TLetterBar::BarAtLeft() const
{
  return FSplitter && FSplitter->indexOf(const_cast<TLetterBar*>(this)) == 0;
}

QSplitterHandle* TLetterBar::BarHandle() const
{
  // A splitter's handle i stands left of its widget i.
  const int Index = FSplitter->indexOf(const_cast<TLetterBar*>(this));
  return FSplitter->handle(Index == 0 ? 1 : Index);
}

// Rounds to the nearest column. With columns of 25 and a drag begun at 50, a request for 40 gives
// 50, 30 gives 25, 10 gives 0, and 90 is cut to 50. Outside a drag the present width is the limit.
int TLetterBar::Splitter3CanResize(int NewWidth) const
{
  const int Limit = FDragStartWidth >= 0 ? FDragStartWidth : width();
  const int Width = std::clamp(NewWidth, 0, Limit);
  return static_cast<int>(Round(static_cast<double>(Width) / ColumnWidth())) * ColumnWidth();
}

void TLetterBar::Splitter3Moved()
{
  const int Columns = static_cast<int>(Round(static_cast<double>(width()) / ColumnWidth()));
  if (Columns > 0 && Columns < FLettersLangs.size())
    // Every alphabet beyond the columns goes, not only the last: a drag may close several
    // columns at once, and an alphabet kept without a column would be chosen yet never shown.
    SetLettersLangs(FLettersLangs.mid(0, Columns));
  else if (Columns == 1 && FLettersLangs.isEmpty() && !FLettersList.empty())
  {
    // English can be missing here when its language file gives no letters; the first alphabet then
    // serves. ViewLettersExecute comes this way after giving an empty bar one column.
    const bool HasEnglish = std::any_of(FLettersList.begin(), FLettersList.end(),
                                        [](const TLetters& Each) { return Each.LanguageID == EnglishID; });
    SetLettersLangs({QString::number(HasEnglish ? EnglishID : FLettersList.front().LanguageID)});
  }
  else
    BtnPanResize();
}

bool TLetterBar::eventFilter(QObject* watched, QEvent* event)
{
  auto* Handle = qobject_cast<QWidget*>(watched);
  if (!FSplitter || !Handle || Handle != BarHandle())
    return QWidget::eventFilter(watched, event);
  // The bar's width from the pointer: measured from the splitter's edge on the bar's side, as
  // the bar's own position lags behind its width while dragged.
  const auto PointerWidth = [this, event] {
    const int X = static_cast<QMouseEvent*>(event)->globalPosition().toPoint().x();
    if (BarAtLeft())
      return X - FSplitter->mapToGlobal(FSplitter->contentsRect().topLeft()).x();
    // The right edge of contentsRect is its last pixel, hence the 1 added: with that pixel at 599
    // and the pointer at 570 the result is 30.
    return FSplitter->mapToGlobal(FSplitter->contentsRect().topRight()).x() + 1 - X;
  };
  // Returning true keeps an event from the handle itself, so QSplitter neither paints over the
  // line nor moves the handle on its own.
  switch (event->type())
  {
  case QEvent::Paint: PaintSplitterHandle(*Handle); return true;
  case QEvent::MouseButtonPress:
    if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    {
      // A start width of -1 means no drag. The offset records where the pointer gripped the
      // handle, so the bar does not jump at the first move.
      FDragStartWidth = width();
      FDragOffset = PointerWidth() - width();
    }
    return true;
  case QEvent::MouseMove:
    if (FDragStartWidth >= 0)
    {
      // Moves within one column step cause no new layout. The chosen alphabets stay until the
      // release, so dragging back brings their columns into view again.
      const int Width = Splitter3CanResize(PointerWidth() - FDragOffset);
      if (Width != width())
        SetBarWidth(Width);
    }
    return true;
  case QEvent::MouseButtonRelease:
    if (FDragStartWidth >= 0 && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    {
      FDragStartWidth = -1;
      Splitter3Moved();
    }
    return true;
  default: return QWidget::eventFilter(watched, event);
  }
}

void TLetterBar::PaintSplitterHandle(QWidget& Handle) const
{
  QPainter Painter(&Handle);
  Painter.fillRect(Handle.rect(), Handle.palette().color(QPalette::Window));
  // The line on the list's side parts the list from the bar.
  Painter.setPen(Handle.palette().color(QPalette::Dark));
  const int X = BarAtLeft() ? Handle.width() - 1 : 0;
  Painter.drawLine(X, 0, X, Handle.height() - 1);
}

void TLetterBar::resizeEvent(QResizeEvent* event)
{
  QWidget::resizeEvent(event);
  BtnPanResize();
}

// The button shows the caption in upper case, but "Letter" keeps it as given. A click passes on
// its first character: "a-c" yields a, "123" yields 1.
QToolButton* TLetterBar::NewButton(const QString& Caption, int32_t Tag)
{
  auto* Button = new QToolButton(this);
  Button->setText(Caption.toUpper());
  Button->setProperty("Letter", Caption);
  Button->setProperty(ColumnProperty, Tag);
  Button->setFocusPolicy(Qt::NoFocus);
  Button->setAutoRaise(true);
  connect(Button, &QToolButton::clicked, this, [this, Button] {
    const QString Caption = Button->property("Letter").toString();
    if (OnLetter && !Caption.isEmpty())
      OnLetter(Caption[0]);
  });
  Button->show();
  return Button;
}

// The "123" button has no "Column" value, which would read as 0 here, so it must stay out of
// FButtons.
QList<QToolButton*> TLetterBar::ColumnButtons(int Column) const
{
  QList<QToolButton*> Buttons;
  for (QToolButton* Button : FButtons)
    if (Button->property("Column").toInt() == Column)
      Buttons << Button;
  return Buttons;
}

// True only on the call that did the reading, which tells BtnPanResize that the layout is already
// done.
bool TLetterBar::ReadLetters()
{
  if (FLettersRead)
    return false;
  // Set before the work, because SetLettersLangs comes back here through BtnPanResize and the
  // calls would otherwise never end.
  FLettersRead = true;
  FLettersList = LoadLetters();
  QStringList IDs = FLangsSetting.split(u',', Qt::SkipEmptyParts);
  // Alphabets whose language file is gone are no choice; none left, the interface's language
  // gives the bar its column.
  IDs.removeIf([this](const QString& ID) {
    return std::none_of(FLettersList.begin(), FLettersList.end(),
                        [&ID](const TLetters& Each) { return QString::number(Each.LanguageID) == ID; });
  });
  const int Current = CurrentLanguage();
  if (IDs.isEmpty() && Current >= 0)
    IDs << QString::number(::Languages()[Current].ID);
  SetLettersLangs(IDs);  // lays out
  return true;
}

void TLetterBar::ViewLettersExecute()
{
  ReadLetters();
  if (width() > 0)
    FShowSetting = !FShowSetting;
  else
  {
    // A bar with no width shows nothing however it is switched: it gets a column, which also
    // keeps one alphabet or finds one. It is shown even when it was hidden, or the command
    // would do nothing to be seen.
    SetBarWidth(ColumnWidth());
    Splitter3Moved();
    FShowSetting = true;
  }
  setVisible(FShowSetting);
}

bool TLetterBar::ViewLettersChecked()
{
  ReadLetters();
  return FShowSetting && width() > 0;
}

void TLetterBar::BtnPanResize()
{
  if (ReadLetters())
    return;
  // Columns of alphabets no longer chosen go.
  for (int I = static_cast<int>(FButtons.size()) - 1; I >= 0; --I)
    if (!FLettersLangs.contains(QString::number(FButtons[I]->property(ColumnProperty).toInt())))
      delete FButtons.takeAt(I);
  // A bar without width gets no new buttons; those of alphabets still chosen are kept until it has
  // width again.
  if (width() > 0)
    for (int Column = 0; Column < FLettersLangs.size(); ++Column)
      for (const TLetters& Each : FLettersList)
        if (QString::number(Each.LanguageID) == FLettersLangs[Column])
          CreateLetterButtons(Each.Letters, Column, Each.LanguageID);
  LettersLangBtn->setGeometry(width() - ButtonWidth() - 2, height() - ButtonWidth() - 2, ButtonWidth(), ButtonWidth());
  LettersLangBtn->raise();
}

int TLetterBar::SeparatorY() const
{
  return height() - ButtonWidth() - SPix(this, 3);
}

void TLetterBar::paintEvent(QPaintEvent*)
{
  QPainter Painter(this);
  Painter.setPen(palette().color(QPalette::Base));
  Painter.drawLine(0, SeparatorY(), width() - 1, SeparatorY());
}

void TLetterBar::CreateLetterButtons(const QString& Letters, int Column, int32_t Tag)
{
  const int Row = SPix(this, 22);
  const int Width = ButtonWidth();
  // The row taken off is for "123". At a height of 470 with rows and buttons of 22, (470 - 30) /
  // 22 - 1 gives 19 rows, and the last button ends at 443, above the language button at 446.
  const int Rows = (height() - (ButtonWidth() + 8)) / Row - 1;
  const QStringList Captions = LetterCaptions(Letters, Rows);
  // Columns run from right to left: on a bar of 50 with buttons of 22, column 0 starts at 26 and
  // column 1 at 1. Narrowed to 25, column 1 starts at -24, out of sight, so the last alphabets
  // vanish first, the same ones Splitter3Moved drops.
  const int Left = width() - (Width + 3) * (Column + 1) + 1;
  QList<QToolButton*> Old;
  for (QToolButton* Button : FButtons)
    if (Button->property(ColumnProperty).toInt() == Tag)
      Old << Button;
  // Unchanged columns are left alone, which spares a rebuild at each resize. The vertical place
  // needs no check, as it follows from the button's number and the row height.
  bool Same = Old.size() == Captions.size();
  for (int I = 0; Same && I < Old.size(); ++I)
    Same = Old[I]->property("Letter").toString() == Captions[I] && Old[I]->x() == Left &&
           Old[I]->property("Column").toInt() == Column;
  if (Same)
    return;
  for (QToolButton* Button : Old)
  {
    FButtons.removeOne(Button);
    delete Button;
  }
  if (!FDigitsBtn)
    FDigitsBtn = NewButton(QStringLiteral("123"), 0);
  FDigitsBtn->setGeometry(width() - Width - 2, 3, Width, Row);
  for (int I = 0; I < Captions.size(); ++I)
  {
    QToolButton* Button = NewButton(Captions[I], Tag);
    Button->setProperty("Column", Column);
    Button->setGeometry(Left, (I + 1) * Row + 3, Width, Row);
    FButtons << Button;
  }
}

void TLetterBar::LettersLangBtnClick()
{
  LettersLangPM->clear();
  for (const TLetters& Each : FLettersList)
  {
    QAction* Item = LettersLangPM->addAction(Each.Name);
    Item->setCheckable(true);
    const QString ID = QString::number(Each.LanguageID);
    Item->setChecked(FLettersLangs.contains(ID));
    connect(Item, &QAction::triggered, this, [this, ID](bool Checked) {
      // A copy is needed, as SetLettersLangs clears FLettersLangs before it walks the ids given. A
      // newly ticked alphabet goes last, into the leftmost column; with none ticked the bar's
      // width becomes 0.
      QStringList IDs = FLettersLangs;
      if (Checked)
        IDs << ID;
      else
        IDs.removeAll(ID);
      SetLettersLangs(IDs);
    });
  }
  LettersLangPM->popup(LettersLangBtn->mapToGlobal(QPoint(0, LettersLangBtn->height())));
}
