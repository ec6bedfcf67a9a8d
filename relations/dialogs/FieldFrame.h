#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QToolButton;
class TFieldFrame;

// One labelled row of a field frame. The row owns its input control, also one its host passed
// in, so a hidden row keeps its value and shows again with it.
class TFFField
{
public:
  TFFField(TFieldFrame* frame, int32_t id, int32_t parentID, const QString& title, QWidget* editControl,
           const QString& hint, bool visible);
  ~TFFField();
  TFFField(const TFFField&) = delete;
  TFFField& operator=(const TFFField&) = delete;

  // Moves the row to that position of its frame's list.
  void SetIndex(int value);

  TFieldFrame* FFrame;
  int32_t FID;
  int32_t FParentID;
  QString FTitle;
  bool FVisible;
  QString FHint;
  // The row's panel while the row is on screen.
  QPointer<QWidget> FOwner;
  QPointer<QWidget> FEditControl;
};

// A collapsible frame of labelled rows, one per field, as item editors show their fields. The
// frame decides which rows show and in what order (a sub-field row right below its parent), lets
// the user bring hidden rows in through each row's title drop-down or the add-field link, swap a
// row's field and remove rows; the host gives each row its input control.
class TFieldFrame : public QWidget
{
  Q_OBJECT

public:
  explicit TFieldFrame(QWidget* parent = nullptr);
  ~TFieldFrame() override;

  // The host may make a new row (AddField) and return it; nullptr leaves things as they are.
  using TFFOnCustomFieldRequest = std::function<TFFField*(TFieldFrame& frame)>;

  // Without a control the row gets an edit box with the hint as its placeholder. Rows are laid
  // out by UpdateView only.
  TFFField* AddField(int32_t id, int32_t parentID, const QString& title, QWidget* editControl, const QString& hint,
                     bool visible);
  TFFField* AddField(int32_t id, int32_t parentID, const QString& title, const QString& value, const QString& hint,
                     bool visible);
  TFFField* AddField(int32_t id, const QString& title, QWidget* editControl, bool visible);
  TFFField* AddField(int32_t id, const QString& title, const QString& value, bool visible);

  void DeleteField(int index);
  void ClearFields();
  int FieldsCount() const { return int(FFields.size()); }
  TFFField* GetFields(int index) const { return FFields.at(size_t(index)).get(); }
  TFFField* FindFieldWithOwner(const QWidget* panel) const;
  int IndexFieldWithID(int32_t id) const;
  TFFField* FindFieldWithID(int32_t id) const;
  // Visible top-level rows.
  int VisibleFieldsCount() const;

  QString Title() const { return FTitle; }
  void SetTitle(const QString& value);
  bool Collapsed() const { return FCollapsed; }
  void SetCollapsed(bool value);
  bool Fixed() const { return FFixed; }
  void SetFixed(bool value);
  QString CustomText() const { return FCustomText; }
  void SetCustomText(const QString& value);
  int FieldTitlesWidth() const { return FFieldTitlesWidth; }
  void SetFieldTitlesWidth(int value);
  void SetOnCustomFieldRequest(TFFOnCustomFieldRequest handler);

  void UpdateView();

  // The row's choice in its title drop-down; the last entry asks the custom-field handler.
  void OnFieldSelect(TFFField* current, int entry);
  void RemoveBTNClick(TFFField* row);
  void AddFieldBTNClick();

  // The image index the collapse button shows: 1 collapsed, 0 open.
  int CollBTNImageIndex() const { return FCollapsed ? 1 : 0; }

  QWidget* TitlePNL;
  QLabel* TitleLBL;
  QToolButton* CollBTN;
  QWidget* ContentPNL;
  QWidget* AddFieldPNL;
  QToolButton* AddFieldBTN;

  bool FHideDeleteBtn = false;
  int32_t FTag = 0;
  std::function<void(TFFField& row)> FOnHideField;

  // Parts of a row panel, found by these object names.
  static constexpr const char* TitleComboName = "TitleCB";
  static constexpr const char* TitleLabelName = "TitleLBL";
  static constexpr const char* RemoveButtonName = "RemoveBTN";

signals:
  // After every layout.
  void Resized();

private:
  friend class TFFField;
  void ShowField(TFFField& row);
  QWidget* MakeRowPanel();
  void TakeOffScreen(TFFField& row);
  void FocusRow(TFFField* row);
  int Pix(int pixels) const;

  QString FTitle;
  bool FCollapsed = false;
  bool FFixed = false;
  QString FCustomText;
  int FFieldTitlesWidth;
  TFFOnCustomFieldRequest FOnCustomFieldRequest;
  std::vector<std::unique_ptr<TFFField>> FFields;
};
