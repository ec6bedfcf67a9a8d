#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// A pop-up under a column header that filters a list by the column's values: a check list of
// the distinct values with a search box, or for dates a tree of years, months and days. The
// result is the chosen values with the control lines IncludeLine (always, when not every value
// is chosen) and AndLine (all chosen values must match, only where that choice shows); no lines
// at all means no filter. It closes without a result as soon as the user clicks elsewhere.
class TFilterForm : public QWidget
{
  Q_OBJECT

public:
  static inline const QString IncludeLine = QStringLiteral("~INCLUDE~");
  static inline const QString AndLine = QStringLiteral("~AND~");
  enum : int
  {
    mrNone = 0,
    mrOK = 1,
    mrCancel = 2,
  };

  explicit TFilterForm(QWidget* parent = nullptr);
  ~TFilterForm() override;

  // Reads a previous filter into FNotSelected, FSelectedMode and the any/all choice.
  void SetPreviousFilter(const QStringList& lines);
  // Arranges the pop-up for its values; call before showing it.
  void Loaded();
  void UpdateVariants();
  void UpdateButtons();
  void VariantsLBClickCheck(int row);
  void VariantsVTChecked();
  void SetSearchText(const QString& text);
  void OKBtnClick();
  void CancelBtnClick();
  int ModalResult() const { return FModalResult; }
  // The node of a day number (0: the no-date node, the root's first child), made when missing.
  QTreeWidgetItem* DayNode(int dayNumber);
  QTreeWidgetItem* RootNode() const;

  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QLineEdit* SearchEd;
  QListWidget* VariantsLB;
  QTreeWidget* VariantsVT;
  QComboBox* LogicCB;
  QLabel* Label1;

  QStringList FVariants;
  QStringList FNotSelected;
  QString FSearchText;
  bool FSelectedMode = false;
  int32_t FFieldID = 0;
  bool Dates = false;
  bool AndVisible = false;

signals:
  // The pop-up ended: mrOK with the result in FNotSelected, or mrCancel.
  void Closed(int modalResult);

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void Check(QListWidgetItem* row);
  void AddNotSelected(const QString& text);
  static int DayNumberOf(const QString& value);
  QTreeWidgetItem* ChildWithData(QTreeWidgetItem* parent, int data, bool first);

  int FModalResult = mrNone;
  bool FFilling = false;
};
