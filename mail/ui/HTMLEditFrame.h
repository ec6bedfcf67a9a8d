#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>

#include "foundation/text/Colors.h"

class QAction;
class QComboBox;
class TAttachmentList;
class TComposeHTMLEdit;
class TDB;
class TFormatToolbar;
struct TComposeEditState;

// A small HTML editor for short texts that carry their own pictures: a format bar over the
// compose window's editing page. The pictures live as "cid:" attachments of a list the owner
// hands in; the frame offers that list to the cid handler while it shows the text, so they
// display. The owner calls Done before it gives another list, then Init, then SetText.
class THTMLEditFrame : public QWidget
{
  Q_OBJECT

public:
  THTMLEditFrame(QWidget* Parent, TDB& DB);
  ~THTMLEditFrame() override;

  // Prepares the frame for one text whose pictures are the attachments of List (not owned).
  void Init(TAttachmentList* List);
  // Withdraws the list from the cid handler.
  void Done();
  // Shows Value; an empty text gives a block in the default colour and the compose font, so
  // that typing starts in that style. Raises no change.
  void SetText(const QString& Value);
  // The edited HTML, its inserted pictures turned into attachments of the list first.
  QString GetText();
  // True when the text has neither pictures nor visible text.
  bool IsEmpty();
  // Whether the user changed the text since SetText.
  bool Modified();
  // Gives the keyboard to the text with the caret at its start.
  void FocusText();

  // The colour of text typed into an empty editor; the window-text colour unless the owner sets one.
  TColor FDefTextColor;

  TFormatToolbar* FormatTB = nullptr;
  QComboBox* FontsCB = nullptr;
  QComboBox* FontSizeCB = nullptr;
  TComposeHTMLEdit* HTMLEd = nullptr;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  QAction* AddAction(const char* Name, int Text, const QKeySequence& Key, std::function<void()> Slot,
                     bool Checkable = false);
  void HTMLEdDisplayChanged(const TComposeEditState& State);
  void FontsCBChange();
  void FontSizeCBChange();
  void SetFontColor(TColor Color);
  void InsertImage();
  void InsertHyperlink();
  void InsertSymbol();
  void PastePlain();

  TDB& FDB;
  TAttachmentList* FAttachments = nullptr;
  // Local pictures the user inserted here: only these may be read into the text.
  QSet<QString> FInsertedPictures;
  TColor FLastFontColor = clWindowText;
  // True while the frame itself updates the bar: the boxes apply nothing then.
  bool FShowing = false;
  QAction* FFontColorAC = nullptr;
  // Bold, italic and underline: their keys typed in the text are the page's.
  QList<QAction*> FPageKeys;
};
