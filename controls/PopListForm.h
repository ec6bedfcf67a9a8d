#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QListWidget;
class QTextEdit;
class TDB;
class TZELKSearchInfoList;
struct TZELKSearchInfo;
class QSizeGrip;
class TIconList;

// One completion: its text and its object (an image index when the list has images).
struct TPopListEntry
{
  QString Text;
  qintptr Object = 0;
};
using TPopListEntries = QList<TPopListEntry>;

class TPopListForm;
// Fills the list for the word instead of filtering the entries. Called synchronously, which
// is why it is a callback and not a signal.
using TPopListUpdateListEvent = std::function<void(TPopListForm* sender, const QString& word, TPopListEntries& list)>;

// The completion list that opens at the caret of an edit control while the user types. It
// never takes the focus: the edit control keeps the keys and hands each typed character to
// CheckAndShowList and each key-down to CheckKeyDown. It closes when the word has no
// completion, when a key ends the word and when the mouse is pressed anywhere outside it.
// Closed with no symbol it frees itself; hosts keep it in a QPointer.
class TPopListForm : public QWidget
{
  Q_OBJECT

public:
  // Symbols: what the list completes.
  static constexpr char16_t psNone = 0;
  static constexpr char16_t psHostList1 = 1;  // host lists that stay alive between words
  static constexpr char16_t psHostList2 = 2;
  static constexpr char16_t psTag = u'#';
  static constexpr char16_t psMention = u'@';

  explicit TPopListForm(QWidget* editControl);
  ~TPopListForm() override;

  // A new list for an edit control in place of the one open there, which is freed.
  static TPopListForm* Replace(QPointer<TPopListForm>& open, QWidget* editControl, QChar symbol);
  // Where a list under a formatted-text editor's caret opens: below the caret's line (its
  // height and 5 pixels, 20 pixels without one), in screen coordinates.
  static QPoint AnchorBelowCaret(const QTextEdit& editor);
  // The lines of a list of items for a word: the hits of the quick item search (kept in hits,
  // line for line), each its time text and subject with its type's picture; keep may change a
  // hit or leave it out (false).
  static void FillItemList(TDB& db, const QString& word, TZELKSearchInfoList& hits, TPopListEntries& list,
                           const std::function<bool(TZELKSearchInfo& hit)>& keep = {});

  // A character was typed in the edit control (a backspace as '\b').
  void CheckAndShowList(QChar key, QPoint topLeft, int textHeight);
  // The host sets the whole word.
  void CheckAndShowList(const QString& word, QPoint topLeft, int textHeight);
  // A key went down in the edit control (a Qt key code); true when the list used it, and
  // then the edit control must not.
  bool CheckKeyDown(int key);
  // Filters, places, shows or closes the list for the current word.
  void UpdateList();
  // The host's entries for the current word, found after the word was typed (a search off the
  // main thread): shown, or the list closed when there are none.
  void SetFoundList(const TPopListEntries& list);

  // What the list completes (one of the symbols above), from which entries (duplicates
  // allowed), and the word typed since it opened.
  QChar Symbol() const { return FSymbol; }
  void SetSymbol(QChar symbol) { FSymbol = symbol; }
  const TPopListEntries& List() const { return FList; }
  void SetList(const TPopListEntries& list) { FList = list; }
  const QString& CurWord() const { return FCurWord; }
  // Pictures before the entries (an entry's object is its picture's index); none by default.
  void SetImageList(const TIconList* images) { FImageList = images; }
  void SetOnUpdateList(TPopListUpdateListEvent handler) { FOnUpdateList = std::move(handler); }
  // A word without entry may be chosen as a new word.
  void SetUnknownWords(bool allowed) { FUnknownWords = allowed; }
  // The list of tags: every tag the program knows, and a new word may be chosen as a new tag.
  void ListKnownTags();
  // Every entry, unfiltered, also before a word is typed.
  void SetShowAll(bool all) { FShowAll = all; }

  QListWidget* ListLB = nullptr;

  // Row height and the largest number of rows shown at once.
  int EntryHeight() const { return FEntryHeight; }
  static constexpr int MaxVisibleEntries = 8;

signals:
  // An entry (Index >= 0) or a new word (Index -1, Object 0) was chosen.
  void OnItemSelected(TPopListForm* sender, int index, const QString& word, qintptr object);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  bool CompletesTags() const;
  void ShowEntries();
  void CloseList();
  void ListLBClick();

  TPopListEntries FList;
  QString FCurWord;
  QChar FSymbol;
  QPoint FTopLeft;      // screen point under the caret where the list opens
  int FTextHeight = 0;  // height of the caret line
  const TIconList* FImageList = nullptr;
  QPointer<QWidget> FEditControl;
  TPopListUpdateListEvent FOnUpdateList;
  bool FAfterResize = false;  // the next activation goes back to the owner
  bool FUnknownWords = false;
  bool FShowAll = false;
  int FEntryHeight = 16;
  QSizeGrip* FGrip = nullptr;

  friend class TPopListDelegate;
};
