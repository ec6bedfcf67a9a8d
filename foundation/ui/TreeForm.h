#pragma once

#include <QHash>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/core/ColumnLayout.h"
#include "foundation/core/TreeItem.h"

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class TNodeTree;
struct TTreeNode;

// Which picker a window is: each kind keeps its own size in the settings.
enum TTreeFormKind
{
  tfkPassGroup,
  // A to-do's and a note's parent: their sizes are kept for the run only.
  tfkToDo,
  tfkNote
};

// What a picker offers: the candidate parents in the order of their view (parents before
// children), their texts, and the view that owns them, which lives as long as the picker.
// The layer that knows the items fills it (for password groups: MakePassGroupPickerSource in
// controls/).
struct TTreeFormSource
{
  TTreeFormKind Kind = tfkPassGroup;
  std::unique_ptr<IColumnLayout> View;
  // Whatever else owns the items, when no view does.
  std::shared_ptr<void> Owner;
  std::vector<ITreeItem*> Items;
  std::function<QString(const ITreeItem&)> GetText;
  // The item's whole text for its hint (a note's with its tabs); GetText when unset.
  std::function<QString(ITreeItem&)> GetHint;
  // A completed to-do is drawn grey and struck out, or left out with HideCompleted.
  std::function<bool(const ITreeItem&)> IsCompleted;
  bool HideCompleted = false;
};

// The drop-down picker of an item's parent: a small borderless window below (or, near the
// bottom of the screen, above) the editor's parent button with an incremental search, a tree of
// the possible parents under a "(None)" row, and OK. It never offers the item itself nor
// anything below it. The context menu of a to-do's or a note's picker opens the row's item
// (OpenItem, ItemEditors.h, which refuses a private item the module hides). It closes when it
// loses the focus; OK, Enter and a double click close it
// with ModalResultOK() true and GetSelectedID() the chosen parent (0 for none). Its edges
// resize it (the right edge and the one away from the button) and the size is kept in the
// settings of its kind. The window deletes itself once closed; read the result in Closed.
//
// Use: new TTreeForm(owner); SetCurrentItem, SetParentBtn, SetSource; connect Closed; Show().
class TTreeForm : public QWidget
{
  Q_OBJECT

public:
  // What an edge of the window does under the mouse.
  enum THitZone
  {
    hzNone,
    hzRight,
    hzBottom,
    hzBottomRight,
    hzTop,
    hzTopRight
  };

  explicit TTreeForm(QWidget* Owner);
  ~TTreeForm() override;

  void SetCurrentItem(ITreeItem* Item) { FCurrentItem = Item; }
  void SetParentBtn(QWidget* Button) { FParentBtn = Button; }
  void SetCurrentListID(int64_t ID) { FCurrentListID = ID; }
  // Takes the candidates, drops the impossible ones (the current item, and repeatedly every item
  // whose parent is not among them, so all its descendants go) and builds the tree with the
  // current item's parent focused.
  void SetSource(TTreeFormSource Source);
  // Sizes and places the window at the parent button and shows it with the search box focused.
  void Show();

  int64_t GetSelectedID() const { return FSelectedID; }
  bool ModalResultOK() const { return FModalResultOK; }
  bool GetFromTop() const { return FFromTop; }
  const QString& GetSearchText() const { return FSearchText; }
  void SetSearchText(const QString& Text);
  TNodeTree& Tree() const { return *FTreeVT; }
  QLineEdit& SearchEdit() const { return *FSearchEd; }
  QPushButton& OKButton() const { return *FOKBtn; }
  // The context menu, null in a password group's picker; its Open acts on the focused row.
  QMenu* ContextMenu() const { return FTreePM; }
  QAction* OpenAction() const { return FOpenMI; }
  // The edge under a point of the window, as the window is shown (below or above its button).
  THitZone HitTest(const QPoint& Point) const;

signals:
  void Closed();

protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void UpdateTree();
  void FocusChanged();
  void CloseWith(bool OK);
  QString NodeText(const TTreeNode& Node) const;
  void OpenMIClick();
  QString HintText(const TTreeNode& Node);

  QLineEdit* FSearchEd;
  TNodeTree* FTreeVT;
  QPushButton* FOKBtn;
  QMenu* FTreePM = nullptr;
  QAction* FOpenMI = nullptr;
  QHash<int64_t, QString> FHints;
  QString FSearchText;
  ITreeItem* FCurrentItem = nullptr;
  TTreeFormSource FSource;
  int64_t FCurrentListID = 0;
  int64_t FSelectedID = 0;
  bool FFromTop = false;
  QWidget* FParentBtn = nullptr;
  bool FModalResultOK = false;
  bool FClosing = false;
  bool FShown = false;
  THitZone FResizing = hzNone;
  QPoint FResizeStart;
  QRect FResizeGeometry;
};

// Opens the picker of an item's parent under its parent button: the source's items of the list
// listId, the item currentId (0 for a new one) and what lies below it left out; closed runs once
// it has closed (read the result from the returned picker there, then let it go).
TTreeForm* OpenParentPicker(QWidget* owner, QWidget* parentBtn, int64_t listId, int64_t currentId,
                            TTreeFormSource source, const std::function<void()>& closed);
