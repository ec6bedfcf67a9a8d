#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QListWidget>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;
class TImageList;
class TNoteIcon;
class TNoteIconList;
class TPicture;
class TSelIconDialog;

// The gallery's icon view: items drawn by the dialog, and a drag of the selected icon that
// reorders the all-icons group, run on the mouse itself so that it needs no drag-and-drop
// session.
class TIconsListWidget : public QListWidget
{
  Q_OBJECT

public:
  explicit TIconsListWidget(TSelIconDialog* dialog);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  TSelIconDialog* FDialog;
  QPoint FPressPos;
  bool FPressed = false;
  bool FDragging = false;
};

// Set when the user asked for the web site's icon instead of picking one; the dialog then ends
// with Cancel and the caller fetches the icon.
inline bool FavIconRequested = false;

// The icon gallery: the recently used icons and all icons of the vault, an icon or none to pick,
// custom icons to add from files or delete, the order to change by dragging, and for notes the
// default icon of new notes. The caller's icon list and image list stay untouched until OK:
// the dialog works on its own order of the icons, owns the icons added in it and its own copy of
// the images, and hands everything over on OK, so a cancelled gallery leaves no trace.
class TSelIconDialog : public TParentModalForm
{
  Q_OBJECT

public:
  TSelIconDialog(TImageList& images, TNoteIconList& icons, QWidget* owner = nullptr);
  ~TSelIconDialog() override;

  // How the add button asks for a file; an empty name adds nothing. Tests replace it.
  static inline std::function<QString(QWidget* owner)> ChooseIconFile;

  TIconsListWidget* IconsLV = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* AddBtn = nullptr;
  QPushButton* DeleteBtn = nullptr;
  QPushButton* NoIconBtn = nullptr;
  QPushButton* FavIconBtn = nullptr;
  QCheckBox* DefaultCB = nullptr;
  QComboBox* DefaultChoiceCB = nullptr;

  // The icon to select at show; after OK the chosen one, -1 for none.
  int32_t FidNoteIcon = -1;

  // Fills the view from the caller's list: recent group, then all icons in display order.
  void FormShow();
  void SetDefaultControlsShown(bool shown);

  // The icons of the recent group and of the all-icons group, as shown.
  std::vector<TNoteIcon*> RecentIcons() const { return FRecentIconsList; }
  std::vector<TNoteIcon*> ShownIcons() const;
  TNoteIcon* SelectedIcon() const;
  // The group (0 recent, 1 all icons) of the selected item; -1 with none.
  int SelectedGroup() const;
  void SelectIconAt(int group, int position);

  // Adds the picture of a file as a new icon at the front; false when the file gave none.
  bool AddIconFromFile(const QString& fileName);
  // Asks, then takes the selected icon out of the gallery; it is deleted from the vault on OK.
  void DeleteSelected();

  // A drag of the selected icon over the point of the view (viewport coordinates); true when
  // dropping there would move it. buttonDown: a mouse button is still held.
  bool IconsLVDragOver(const QPoint& pos, bool buttonDown);
  void IconsLVLeave(bool buttonDown);
  void IconsLVEndDrag();
  QListWidgetItem* DropItem() const { return FDropItem; }
  bool DropToLeftOf() const { return FDropToLeftOf; }

  // Hands the changes to the caller's lists and stores them; the dialog closes with OK.
  void OKBtnClick();

private:
  friend class TIconsListWidget;
  friend class TIconsDelegate;

  void UpdateIcons();
  void UpdateButtons();
  void DoubleClick();
  bool MayEditIcons() const;
  int ItemGroup(const QListWidgetItem* item) const;
  TNoteIcon* ItemIcon(const QListWidgetItem* item) const;
  // The position of an item of the all-icons group within that group; -1 for others.
  int AllPosition(const QListWidgetItem* item) const;
  QListWidgetItem* AddItem(TNoteIcon* icon, int group);
  void AddHeader(int textId, bool shown);

  TImageList& FIconList;
  TNoteIconList& FNoteIcons;
  // The images shown: the caller's, plus those of the icons added here.
  std::unique_ptr<TImageList> FImages;
  // The gallery's order of the icons: the first FActualCount are live, the rest deleted here.
  std::vector<TNoteIcon*> FIcons;
  // Icons added in this dialog, owned until OK hands them to the caller's list.
  std::vector<std::unique_ptr<TNoteIcon>> FAdded;
  std::vector<TNoteIcon*> FRecentIconsList;
  int FActualCount = 0;
  bool FJustLoaded = false;
  QListWidgetItem* FDropItem = nullptr;
  bool FDropToLeftOf = false;
};

// Shows the gallery. icons and images are the caller's; id is the icon to select and, after OK,
// the chosen one (-1: no icon). The site-icon button is shown and enabled as asked; the default
// controls of notes only when defaultShown. True only for OK.
bool SelectIcon(TImageList& images, TNoteIconList& icons, int32_t& id, bool favIconEnabled, bool favIconShown,
                bool defaultShown, QWidget* owner = nullptr);

// Reads a picture for a new icon: a picture file (bmp, jpg, jpeg, png, gif) as it is, otherwise
// the small image of the icon the file holds, as PNG. A file without an icon is reported to the
// user and gives false; a picture file that does not decode raises EInvalidGraphic.
bool GetIconFromFile(const QString& fileName, TPicture& picture);
