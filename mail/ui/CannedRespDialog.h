#pragma once

#include <QRect>
#include <QString>
#include <memory>
#include <vector>

#include "foundation/ui/ParentModalForm.h"

class QPushButton;
class QSplitter;
class QTableWidget;
class QWidget;
class TAttachmentList;
class TDB;
class THTMLEditFrame;
class TTemplate;
class TTemplateList;

// The canned responses: ready-made HTML texts with their own inline pictures that the user
// inserts into a message, stored as templates of their own kind whose pictures are attachments
// of the template. The dialog lists them to add, rename (in the list), reorder, edit and delete,
// and writes everything in one transaction on OK; Cancel writes nothing. Opened with HTML it
// starts with a new response made of it, named from its first line.
class TCannedRespDialog : public TParentModalForm
{
  Q_OBJECT

public:
  TCannedRespDialog(QWidget* Owner, TDB& DB);
  ~TCannedRespDialog() override;

  // What the dialog opens with: a new response's HTML (none when empty) and the attachments it
  // came with, of which only the inline pictures join the response (may be nullptr).
  void Prepare(const QString& NewHTML, TAttachmentList* NewAtt);

  // The row's response (nullptr for an empty row).
  TTemplate* RowTemplate(int Row) const;

  QTableWidget* ListSG;
  QPushButton* AddBtn;
  QPushButton* DeleteBtn;
  QPushButton* MoveUpBtn;
  QPushButton* MoveDownBtn;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QSplitter* Splitter1;
  QWidget* TopPan;
  QWidget* BottomPan;
  THTMLEditFrame* HTMLEditFrame1;

  void AddBtnClick();
  void DeleteBtnClick();
  void MoveBtnClick(bool Up);
  void OKBtnClick();

protected:
  void resizeEvent(QResizeEvent* Event) override;

private:
  // The attachment list of a response: made and kept on first use.
  TAttachmentList* GetAttachments(int32_t idTemplate);
  // Shows the row's response in the editor, after the one shown before took the editor's text.
  void ListSGSelectCell(int Row);
  // The text edited in the editor goes into the response shown.
  void TakeEditedText();
  // The name shown for a response without a name of its own.
  QString ShownName(const TTemplate& Template) const;
  void SetCell(int Row, TTemplate* Template, const QString& Text);
  void SetListEnabled(bool Enabled);
  void UpdateBtn();

  TDB& FDB;
  std::unique_ptr<TTemplateList> FRespList;
  std::vector<std::unique_ptr<TAttachmentList>> FAttachmentLists;
  // The response of each row, in row order.
  std::vector<TTemplate*> FRows;
  // The row whose response the editor shows; -1 for none.
  int FShownRow = -1;
  // True while the dialog itself writes cells: no name is taken from them.
  bool FFilling = false;

  // Kept for the run: where the dialog stood and the height of its list part.
  static inline QRect FLastRect;
  static inline int FLastTopHeight = 0;
};

// The name a response made from Html gets: its first line of text, cut to 27 characters and "..."
// when longer.
QString GetNameFromHTML(const QString& Html);

// Opens the dialog modal to Owner: with a new response made of Html and the inline pictures of
// Attachments when Html is not empty. True when the user pressed OK.
bool ManageResponses(QWidget* Owner, TDB& DB, const QString& Html, TAttachmentList* Attachments);
