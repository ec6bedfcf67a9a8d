#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class TDB;

// The text and target of a link: a target is an item of the vault (picked in the item picker,
// several at once), an internet address (with a button that opens it) or a file. The kind chosen
// last is offered first the next time, for the rest of the run.
class THyperlinkDialog : public TParentModalForm
{
  Q_OBJECT

public:
  // The kinds of target, which are the pages' indexes too.
  enum TKind
  {
    hkItem = 0,
    hkInternet = 1,
    hkFile = 2,
  };

  THyperlinkDialog(QWidget* owner, TDB* db);

  // Fills the dialog for a link: the text, the target (its kind found from it) and whether only
  // internet addresses may be chosen.
  void Prepare(const QString& text, const QString& target, bool onlyInternetLink);
  // The text and target OK gives: the picked items' captions for several items, the target with
  // its scheme completed and without double quotes.
  QString ResultText() const;
  QString ResultTarget() const;
  // The text of the target box of the page shown.
  QString GetLink() const;
  int Kind() const;

  QLabel* Label1;
  QRadioButton* ItemRB;
  QRadioButton* InternetRB;
  QRadioButton* FileRB;
  QLabel* Label2;
  QLineEdit* TextEd;
  QStackedWidget* PageControl1;
  QLineEdit* ItemLinkEd;
  QPushButton* BrowseBtn;
  QLineEdit* IntLinkEd;
  QPushButton* TestBtn;
  QLineEdit* FileNameEd;
  QPushButton* FileBrowseBtn;
  QLabel* Label6;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  // The kind of the last link confirmed with OK; the item kind when the program starts.
  static int& LastKind();
  // The item picker (the program installs SelectLinks): links holds the starting link and gives
  // the picked items' links one per line, captions their captions as comma text; false when
  // cancelled. Without one nothing is picked. The vault may be null.
  static inline std::function<bool(QWidget* owner, TDB* db, QString& captions, QString& links)> SelectItemLinks;
  // Picks a file to open (start: the current name); empty when none. The open-file dialog
  // unless tests replace it.
  static inline std::function<QString(QWidget* owner, const QString& start)> ChooseFile;

  void BrowseBtnClick();
  void FileBrowseBtnClick();
  void TestBtnClick();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void KindClick();
  void TextChanged();
  void SetItemsReadOnly(bool readOnly);

  TDB* FDB;
  bool FChangeText = false;
  QString FOldTarget;
  QString FCommaText;
  // Set while the dialog fills its boxes, which are no typing.
  bool FFilling = false;
};

// Edits a link's text and target; true on OK, with both then holding the results; nothing
// changes on Cancel. The vault is the one the item picker looks in (may be null).
bool HyperlinkEdit(QWidget* owner, QString& text, QString& target, bool onlyInternetLink, TDB* db = nullptr);

// The name a picked file is linked as: its bare name when it lies in the program's folder,
// else its full path; a name that is no file stands for its folder.
QString HyperlinkFileName(const QString& chosen, const QString& programFolder);
