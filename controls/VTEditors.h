#pragma once

#include "foundation/core/DateTime.h"
#include "foundation/ui/Edit.h"

#include <QComboBox>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVariant>
#include <functional>
#include <memory>

class QAbstractItemView;
class QKeyEvent;
class TDateTimeFrame;
class TTagEditFrame;
class TVTEditDelegate;

// How an in-place editor reports the value the user entered: the text editors a QString, the
// drop-down list its new index (an int, -1 for no choice), the date editor a TDateTime. The
// editors never write into the list themselves: the host stores the value and shows it.
using TOnNewDataEvent = std::function<void(QAbstractItemView* sender, const QVariant& data)>;

// One in-place edit of one cell. The host creates the editor for the cell the tree wants to
// edit (TVTEditDelegate::OnCreateEditor); the tree prepares, places and begins it, and ends or
// cancels it once. A value is reported at most once, by the end that finds it changed; once
// cancelled, never.
class TVTCustomEditor : public QObject
{
  Q_OBJECT

public:
  ~TVTCustomEditor() override;

  QWidget* Edit() const { return FEdit; }
  TOnNewDataEvent OnNewData;
  // Up and Down stay in the editor instead of ending the edit and moving to another row.
  bool DontEndOnUpDown = false;
  // Tab goes to the host window (add-new rows move between their columns with it).
  bool WantTabs = false;
  // The host's rectangle replaces the cell's.
  void SetCustomBounds(const QRect& rect);

  // Creates the control, hidden, on parent (the tree's viewport).
  virtual bool PrepareEdit(TVTEditDelegate* delegate, const QModelIndex& index, QWidget* parent);
  virtual void SetBounds(QRect rect);
  virtual bool BeginEdit();
  virtual bool EndEdit();
  bool CancelEdit();
  QRect GetBounds() const;
  bool Cancelled() const { return FCancel; }

protected:
  // The keys every editor shares: Enter ends, Escape cancels, a plain Up or Down ends and
  // moves the tree's focus. True when the key was used.
  virtual bool KeyDown(QKeyEvent* event);
  void DoNewData(const QVariant& data);
  // Sends the control's keys and focus changes to the editor (every part of a composed one).
  void Watch(QWidget* control);
  bool eventFilter(QObject* watched, QEvent* event) override;
  QAbstractItemView* Tree() const;
  // The tree's margin on either side of a cell's text.
  static int TextMargin();

  QPointer<QWidget> FEdit;
  QPointer<TVTEditDelegate> FDelegate;
  QPersistentModelIndex FIndex;
  bool FCancel = false;
  // False where the control hands its keys to KeyDown itself (the tag-text field's hook).
  bool FWatchKeys = true;
  bool FCustomBoundsSet = false;
  QRect FCustomBoundsRect;
};

// The plain line edit of the text editor: it grows with its text when the host gave no
// rectangle, and with WantTabs (Tag 999) hands Tab to its window instead of moving the focus.
class TVTEdit : public TEdit
{
  Q_OBJECT

public:
  explicit TVTEdit(QWidget* parent = nullptr);
  int Tag = 0;
  bool GrowWithText = false;

protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void Grow();
};

class TVTTextEdit : public TVTCustomEditor
{
  Q_OBJECT

public:
  // forNew: the row is the add-new row, where any non-empty text counts as entered.
  TVTTextEdit(const QString& text, TOnNewDataEvent onNewData, bool capitalazeable = false, bool hideBorder = false,
              bool forNew = false);

  bool PrepareEdit(TVTEditDelegate* delegate, const QModelIndex& index, QWidget* parent) override;
  void SetBounds(QRect rect) override;
  bool EndEdit() override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QString FText;
  bool FForNew;
  bool FCapitalazeable;
  bool FDontCapitalize = false;
  bool FHideBorder;
};

class TVTTagTextEdit : public TVTCustomEditor
{
  Q_OBJECT

public:
  // dontCheckChanges: the text is reported even when unchanged.
  TVTTagTextEdit(const QString& text, TOnNewDataEvent onNewData, bool liveSpelling = false, bool dontDetectURL = false,
                 bool capitalazeable = false, bool dontCheckChanges = false, bool hideBorder = false);

  bool PrepareEdit(TVTEditDelegate* delegate, const QModelIndex& index, QWidget* parent) override;
  bool BeginEdit() override;
  bool EndEdit() override;
  TTagEditFrame* Frame() const;

private:
  QString FText;
  bool FLiveSpelling;
  bool FDontDetectURL;
  bool FCapitalazeable;
  bool FDontCheckChanges;
  bool FHideBorder;
};

// The drop-down list of the choice editor; it keeps Tab.
class TVTComboBox : public QComboBox
{
  Q_OBJECT

public:
  explicit TVTComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}
  bool ListOpen() const { return FListOpen; }
  void showPopup() override;
  void hidePopup() override;

protected:
  bool focusNextPrevChild(bool) override { return false; }

private:
  bool FListOpen = false;
};

class TVTComboBoxEdit : public TVTCustomEditor
{
  Q_OBJECT

public:
  // text: the choices, one a line; itemIndex: the current one.
  TVTComboBoxEdit(const QString& text, int itemIndex, TOnNewDataEvent onNewData, bool closeOnSelect = false,
                  bool autoDropDown = false);

  bool PrepareEdit(TVTEditDelegate* delegate, const QModelIndex& index, QWidget* parent) override;
  void SetBounds(QRect rect) override;
  bool BeginEdit() override;
  bool EndEdit() override;

protected:
  bool KeyDown(QKeyEvent* event) override;

private:
  QString FText;
  int FItemIndex;
  bool FCloseOnSelect;
  bool FAutoDropDown;
};

class TVTDateTimeEdit : public TVTCustomEditor
{
  Q_OBJECT

public:
  // A zero dateTime is no date; setTime starts such an edit at now rounded to ten minutes.
  TVTDateTimeEdit(TDateTime dateTime, TOnNewDataEvent onNewData, bool showCheckBox = false, bool showTime = false,
                  TDateTime minDate = TDateTime(), bool setTime = false);

  bool PrepareEdit(TVTEditDelegate* delegate, const QModelIndex& index, QWidget* parent) override;
  bool EndEdit() override;
  TDateTimeFrame* Frame() const;
  TDateTime DateTime() const { return FDateTime; }

private:
  TDateTime FDateTime;
  bool FShowCheckBox;
  bool FShowTime;
  TDateTime FMinDate;
  bool FSetTime;
};

// Cancelled runs once the event loop is back after an edit of the delegate's tree was cancelled
// (Escape): an add-new row drops what was typed there.
void VTWhenEditCancelled(TVTEditDelegate& Delegate, QObject& Context, std::function<void()> Cancelled);

// The item delegate through which a tree edits its cells with the editors above. The host
// answers OnCreateEditor for the cell (null: the cell is not edited) and sets the editor's
// options there; the tree's own edit triggers (or edit()) start an edit.
class TVTEditDelegate : public QStyledItemDelegate
{
  Q_OBJECT

public:
  explicit TVTEditDelegate(QAbstractItemView* tree);
  ~TVTEditDelegate() override;

  std::function<std::shared_ptr<TVTCustomEditor>(const QModelIndex& index)> OnCreateEditor;

  QAbstractItemView* Tree() const { return FTree; }
  // The last edit ended with Enter (or with a choice in a drop-down list).
  bool EditDoneWithEnterKey = false;
  // The running edit, or null.
  TVTCustomEditor* Editor() const { return FEditor.get(); }

  // Ends the running edit (reporting its value) or cancels it; the tree gets the focus.
  void EndEditNode();
  void CancelEditNode();

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
  // The cell as the style draws it, a long text shortened first (DrawItemCell).
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
  // The editors handle their keys and focus themselves.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Close(bool cancel);

  QAbstractItemView* FTree;
  mutable std::shared_ptr<TVTCustomEditor> FEditor;
  mutable bool FBegun = false;
  mutable bool FClosing = false;
};
