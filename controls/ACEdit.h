#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <functional>

class QListWidget;

// A plain-text edit for a list of entries split by a delimiter (a comma by default) that
// offers completions of the entry being typed in a list under the caret. The owner supplies
// the completions; choosing one replaces the entry and appends the delimiter, or, when the
// owner takes the choice itself (OnSelect), leaves the text to the owner. The control keeps
// one line of text (pasted line breaks are joined) and, with automatic height, grows with its
// wrapped lines up to MaxLines, then scrolls.
class TACEdit : public QPlainTextEdit
{
  Q_OBJECT

public:
  // Fills the list with the completions of the fragment. Called synchronously, which is why
  // it is a callback and not a signal.
  using TGetStringsEvent = std::function<void(TACEdit* sender, const QString& fragment, QStringList& list)>;
  using TSelectEvent = std::function<void(TACEdit* sender, int index, const QString& text)>;
  // A key the completion list did not use; true consumes it.
  using TKeyDownEvent = std::function<bool(TACEdit* sender, QKeyEvent* key)>;

  explicit TACEdit(QWidget* parent = nullptr);
  ~TACEdit() override;

  QChar Delimiter() const { return FDelimiter; }
  void SetDelimiter(QChar delimiter) { FDelimiter = delimiter; }
  bool AutoVSize() const { return FAutoVSize; }
  void SetAutoVSize(bool on);
  int MaxLines() const { return FMaxLines; }
  void SetMaxLines(int lines);
  bool UseScreenBounds() const { return FUseScreenBounds; }
  void SetUseScreenBounds(bool on) { FUseScreenBounds = on; }
  // Colour emoji come from the font rendering itself; the flag is kept for the layouts.
  bool ColorEmoji() const { return FColorEmoji; }
  void SetColorEmoji(bool on) { FColorEmoji = on; }

  TGetStringsEvent OnGetStrings;
  TSelectEvent OnSelect;
  TKeyDownEvent OnKeyDown;

  // Shows or refreshes the completion list for the entry at the caret.
  void ShowAC();
  // Closes the list, accepting its selected entry when asked.
  void HideAC(bool applySelection);

  // The list while it is shown, else null.
  QListWidget* DropDown() const { return FDropDown; }
  // 1-based position of the first character of the entry being completed.
  int NewTextStart() const { return FNewTextStart; }
  // Height of the control for the given number of lines.
  int CalcTextHeight(int lines) const;
  // Lines the text takes as laid out (wrapped lines count).
  int LineCount() const;

signals:
  void Resized();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Change();
  void AdjustMemoHeight();
  void UpdateScrollBar();
  void HookForm();
  void UnhookForm();

  QChar FDelimiter = u',';
  bool FAutoVSize = true;
  int FMaxLines = 4;
  bool FColorEmoji = false;
  bool FUseScreenBounds = false;
  int FNewTextStart = 1;
  bool FChanging = false;
  bool FForwarding = false;
  bool FHiding = false;
  QPointer<QWidget> FParentForm;
  QListWidget* FDropDown = nullptr;
};
