#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

#include "model/items/SyncItems.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

// The items a sync found changed on both sides, each with this computer's version, the other
// side's and a choice arrow between them that a click turns: this computer's wins (0), the other
// side's wins (1), both stay (2). A double click away from the arrow shows both full texts.
class TSynchrForm : public QDialog
{
  Q_OBJECT

public:
  // Columns: type icon, this computer's version, choice arrow, the other side's version.
  enum TColumn
  {
    colType,
    colItem1,
    colArrow,
    colItem2,
  };
  // A double click this soon after a choice click is the click's, not a request for the texts.
  static constexpr qint64 DoubleClickGuardMs = 600;

  TSynchrForm(std::vector<TSyncItems>& items, QWidget* parent = nullptr);
  ~TSynchrForm() override;

  // Fills the list; a record whose other side is newer starts at 1, any other at 0.
  void FormShow();
  void SetColumnCaptions(const QString& columnsCaption);
  void SyncItemsLVClick(int row, int column);
  void SyncItemsLVDblClick();
  int Choice(int row) const;

  // How the texts are shown; tests replace it.
  std::function<void(const QString& text1, const QString& text2)> FShowPreview;

  QLabel* TextLab;
  QTableView* SyncItemsLV;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

protected:
  void showEvent(QShowEvent* event) override;
  // Keeps the bounds for the next list.
  void resizeEvent(QResizeEvent* event) override;

private:
  std::vector<TSyncItems>& FItems;
  QStandardItemModel* FModel;
  qint64 FLastChoiceClick = 0;
  bool FShown = false;
};

// Both full texts side by side, each in its own scrolling box.
class TPreviewTextForm : public QDialog
{
  Q_OBJECT

public:
  explicit TPreviewTextForm(QWidget* parent = nullptr);
  QPlainTextEdit* Memo1;
  QPlainTextEdit* Memo2;
  QPushButton* CloseBtn;
};

void ShowTextPreview(const QString& text1, const QString& text2);
// The stored item's full text; Text when there is no item.
QString GetFullText(TZELKItem* item, const QString& text);

// Puts the records to the user on the main thread: captions are the column captions separated by
// carriage returns, text the explanation above the list. The choices are in the records
// afterwards, on OK and on Cancel alike; true on OK. A vault closing meanwhile ends it as Cancel.
bool SynchrItems(std::vector<TSyncItems>& items, const QString& columnsCaption, const QString& textStr);
// Ends every open list as Cancel.
void CancelSynchrForms();
