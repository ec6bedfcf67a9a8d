#pragma once

#include <QPointer>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>
#include <functional>

class QFrame;
class QLabel;
class QMenu;
class QMimeData;
class QMouseEvent;
class QToolButton;
class TPopListForm;

// The text edit of the token field: chips are text objects in it, typed text is plain text.
class TTagsEdit : public QTextEdit
{
  Q_OBJECT

public:
  using QTextEdit::QTextEdit;
  std::function<bool(QKeyEvent*)> OnKey;  // true: handled; an event it ignored goes on to the window
  std::function<void()> OnPaste;
  std::function<void()> OnDrop;
  std::function<void(const QStringList& files)> OnDropFiles;
  std::function<void()> OnAfterDrop;
  std::function<void()> OnFocusOut;
  std::function<QString()> OnCopy;  // the selection as text
  // Mouse events on chips; true: used, the editor does not see them.
  std::function<bool(QMouseEvent*)> OnChipMousePress;
  std::function<bool(QMouseEvent*)> OnChipMouseMove;
  std::function<bool(QMouseEvent*)> OnChipMouseRelease;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  QMimeData* createMimeDataFromSelection() const override;
  void dropEvent(QDropEvent* event) override;

private:
  bool FDropping = false;
};

// The one-line token field: a list of short texts shown as chips, in tag mode (tag names) or
// in e-mail mode (mail addresses, bare or with a display name), the mode being e-mail exactly
// when a completion handler is set. The token list is the model: the chips are rebuilt from
// it, and typed, pasted or dropped text becomes tokens by the rules of TokenText.h. One or two
// rows of chips show; from the third the field scrolls.
class TTagsFrame : public QWidget
{
  Q_OBJECT

public:
  explicit TTagsFrame(QWidget* parent = nullptr);
  ~TTagsFrame() override;

  // E-mail mode: fills the completion list for the word being typed. Set before Load.
  using TGetStringsEvent = std::function<void(TTagsFrame& sender, const QString& editText, QStringList& strings)>;
  void SetOnGetStrings(TGetStringsEvent handler) { FOnGetStrings = std::move(handler); }
  bool IsEmailsFrame() const { return static_cast<bool>(FOnGetStrings); }

  // Lays the field out for its mode and empties it.
  void Load();
  void SetTags(const QString& value);
  QString GetTags() const;
  const QStringList& Tags() const { return FTags; }
  // Commits what is being typed, as leaving the field does.
  void EndEdit() { TagEdExit(); }
  void AddTag(const QString& tag);
  void DeleteTag(const QString& tag);
  void RenameTag(const QString& oldTag, const QString& newTag);
  void SetReadOnly(bool value);
  bool ReadOnly() const { return FReadOnly; }
  int ButtonHeight() const { return FButtonHeight; }
  // The text being typed (outside the chips).
  QString TypedText() const;

  std::function<void()> OnChange;
  // The colour of a tag (tag mode); by default the registry of known tags.
  std::function<int32_t(const QString& tag)> OnGetTagColor;
  // The tags offered for completion in tag mode.
  std::function<QStringList()> OnGetTagList;
  // The tag picker of the "..." button: the tags as text in and out, true on OK.
  std::function<bool(QWidget* owner, QPoint at, QString& tags)> OnSelectTags;
  // The tag properties dialog: name in and out (empty for a new tag), true on OK.
  std::function<bool(QWidget* owner, QString& name)> OnTagProperties;
  // Deletes a tag from every item of the vault.
  std::function<void(const QString& tag)> OnDeleteTagEverywhere;
  // Opens the contact that has the address, or adds one; OnGetStrings telling whether one is
  // known names the command.
  std::function<void(const QString& address)> OnOpenOrAddContact;
  // The context menu for a point of the editor (the chip there, if any), as it is shown.
  QMenu* MakeContextMenu(QPoint at);
  // The token of the chip at a point of the editor's viewport, or -1.
  int ChipAt(QPoint at) const;
  // A click on a tag's chip (tag mode): the tag explorer on that tag.
  std::function<void(const QString& tag)> OnTagClick;
  // Runs the drag of chips (taking the data over) and answers the action the target took; by
  // default a drag of the desktop.
  std::function<Qt::DropAction(QMimeData* data)> OnExecDrag;
  // Files dropped on the field: they go to the attachments of the window (the host's).
  std::function<void(const QStringList& files)> OnDropFiles;
  // Whether the chip (its index among the tokens) lies inside the editor's selection.
  bool IsButtonSelected(int chip) const;
  // A completed token goes in at the caret's place, unless it is there already.
  void OnInputTag(const QString& tag);
  // The text the copy command puts on the clipboard for the selection.
  QString SelectionText() const;
  TPopListForm* PopListForm() const;

  QFrame* Shape1 = nullptr;
  QLabel* Label1 = nullptr;
  QFrame* TagsFPan = nullptr;
  TTagsEdit* TagEd = nullptr;
  QToolButton* SelectBtn = nullptr;
  QToolButton* HideBtn = nullptr;

  void FrameResize();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void UpdateTags();
  void TagEdChange();
  void TagEdExit();
  bool TagEdKeyDown(QKeyEvent* event);
  void TagEdCaretMove();
  void Completion();
  void SelectBtnClick();
  QMenu* MakeTagsMenu(int chip);
  QMenu* MakeEmailsMenu(int chip);
  void SelectChip(int chip);
  bool ChipMousePress(QMouseEvent* event);
  bool ChipMouseMove(QMouseEvent* event);
  bool ChipMouseRelease(QMouseEvent* event);
  int ChipPosition(int chip) const;
  // The run of typed text the caret is in: its start and end positions, or false.
  bool CaretRun(int& start, int& end) const;
  bool FirstRun(int& start, int& end) const;
  int ChipsBefore(int position) const;
  QStringList ChipTexts() const;
  void PlaceCaretAfterChip(int chip);
  void Changed();
  QString RunText(int start, int end) const;
  bool AcceptsToken(const QString& text) const;

  QStringList FTags;
  bool FReadOnly = false;
  int FButtonHeight = 20;
  bool FChangingHeight = false;
  int FCurEditPos = -1;
  bool FPasted = false;
  bool FDropped = false;
  bool FUpdating = false;
  TGetStringsEvent FOnGetStrings;
  QPointer<TPopListForm> FPopListForm;
  int FClickedControl = -1;  // the chip last pressed
  QPoint FClickPoint;
  bool FChipPressed = false;
};
