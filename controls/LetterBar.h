#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class QMenu;
class QSplitter;
class QSplitterHandle;
class QToolButton;

// The letter index beside a list: one column of letter buttons per chosen alphabet (from the
// language files' "Letters" values) under a "123" button, and a button at the bottom that
// chooses the alphabets. A click jumps to the first row at or after the letter. The bar stands
// first or last in a splitter, whose handle between it and the list sizes it.
class TLetterBar : public QWidget
{
  Q_OBJECT

public:
  struct TLetters
  {
    int32_t LanguageID = 0;
    QString Name;
    QString Letters;
  };

  // The chosen alphabets (a comma list of language ids) and whether the bar shows are the
  // owning view's settings, kept up to date here.
  TLetterBar(QString& LangsSetting, bool& ShowSetting, QWidget* parent = nullptr);

  // The captions of Rows buttons for the letters: each letter when all fit, else Rows runs of
  // consecutive letters, a run of more than two shown as its first and last letter ("a-c").
  static QStringList LetterCaptions(const QString& Letters, int Rows);
  // The row to jump to among the first characters of the rows, in list order: ascending, the
  // first at or after the letter (none: the last); otherwise, walking up from the last row, the
  // first at or after it (none: the first). -1 for no rows.
  static int JumpIndex(const QStringList& FirstChars, QChar Letter, bool Ascending);
  // The same over Count rows whose first characters FirstChar gives (a null character for an
  // empty text); only the rows walked are asked.
  static int JumpIndex(int Count, const std::function<QChar(int Row)>& FirstChar, QChar Letter, bool Ascending);
  // The alphabets of the language files: a language's own when it differs from the Latin one
  // English (id 9) has, English's always.
  static std::vector<TLetters> LoadLetters();

  int ButtonWidth() const;
  // Lays the columns out for the bar's height; reads the alphabets once.
  void BtnPanResize();
  // The chosen alphabets (language ids as decimal text), kept in the view's setting.
  const QStringList& LettersLangs() const { return FLettersLangs; }
  void SetLettersLangs(const QStringList& IDs);
  const std::vector<TLetters>& LettersList() const { return FLettersList; }
  // The buttons of a column, top to bottom, the "123" button not among them.
  QList<QToolButton*> ColumnButtons(int Column) const;
  QToolButton* DigitsBtn() const { return FDigitsBtn; }
  // Shows or hides the bar, kept in the view's setting; a bar dragged shut gets one column
  // back (and an alphabet when it has none) and is shown.
  void ViewLettersExecute();
  // Shown, and not dragged shut.
  bool ViewLettersChecked();
  // A column per chosen alphabet, each a button wide and 3 pixels apart.
  int ColumnWidth() const { return ButtonWidth() + 3; }
  // The splitter whose handle between the bar and the list sizes it: the handle is painted and
  // dragged here.
  void SetSplitter(QSplitter* Splitter);
  // The width a drag of the splitter asks for, made whole columns, and never wider than the bar
  // was when the drag began (alphabets are added from the menu, not by dragging).
  int Splitter3CanResize(int NewWidth) const;
  // The drag ended: alphabets whose columns no longer fit are unchosen; one column dragged open
  // on a bar without an alphabet gets English's (else the first). Dragged to no column, the bar
  // keeps its alphabets and shows none.
  void Splitter3Moved();

  // Shows the descending sort arrow on the window colour, the highlight behind it while the
  // pointer is over it.
  QToolButton* LettersLangBtn;
  QMenu* LettersLangPM;
  // The row of the line above the language button.
  int SeparatorY() const;
  // A letter button was clicked: its caption's first character.
  std::function<void(QChar Letter)> OnLetter;

protected:
  void resizeEvent(QResizeEvent* event) override;
  // A line in the window colour across the bar above the language button, setting it apart from
  // the letters.
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The alphabets and the chosen ones from the settings, once.
  bool ReadLetters();
  void CreateLetterButtons(const QString& Letters, int Column, int32_t Tag);
  void LettersLangBtnClick();
  void SetBarWidth(int Width);
  void PaintSplitterHandle(QWidget& Handle) const;
  bool BarAtLeft() const;
  QSplitterHandle* BarHandle() const;
  QToolButton* NewButton(const QString& Caption, int32_t Tag);

  QString& FLangsSetting;
  bool& FShowSetting;
  std::vector<TLetters> FLettersList;
  bool FLettersRead = false;
  QStringList FLettersLangs;
  QToolButton* FDigitsBtn = nullptr;
  QList<QToolButton*> FButtons;
  QSplitter* FSplitter = nullptr;
  // While the handle is dragged: the bar's width when the drag began, and the distance from the
  // pointer to the bar's left edge then.
  int FDragStartWidth = -1;
  int FDragOffset = 0;
};
