#include "app/notes/NoteFind.h"

#include "app/notes/RichEditFrame.h"
#include "controls/FindDialog.h"
#include "foundation/ui/Scaling.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QTabWidget>
#include <QLineEdit>
#include <QTextEdit>
#include <QTimer>

TNoteFind::TNoteFind(TRichEditFrame& frame, QWidget& owner) : QObject(&owner), FFrame(frame), FOwner(owner)
{
  connect(frame.Find, &QAction::triggered, this, [this] { Execute(false); });
  connect(frame.Replace, &QAction::triggered, this, [this] { Execute(true); });
  connect(frame.FindNext, &QAction::triggered, this, [this] { Next(); });
}

TFindDialog& TNoteFind::Dialog()
{
  if (!FDialog)
  {
    FDialog = new TFindDialog(&FOwner);
    // The page is one text: there is nothing to choose where or in what to search.
    FDialog->ScopeGB->hide();
    FDialog->OptionsGB->hide();
    // Without those groups the dialog is as low as the text field's.
    FDialog->adjustSize();
    FDialog->resize(FDialog->width(), SPix(&FOwner, 140));
    connect(FDialog, &TFindDialog::OnFind, this, [this](TFindDialog* sender) { OnFind(sender); });
  }
  return *FDialog;
}

void TNoteFind::Execute(bool replace)
{
  if (!FFrame.Note())
    return;
  TFindDialog& dialog = Dialog();
  FFound = false;
  dialog.SearchTC->setCurrentIndex(replace ? 1 : 0);
  const QString selected = FFrame.Editor->textCursor().selectedText();
  // Showing empties a find box that holds a text of its history: the selection goes in once
  // the dialog is up.
  if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
    QTimer::singleShot(0, &dialog, [&dialog, selected] {
      dialog.FindCB->setEditText(selected);
      if (QLineEdit* edit = dialog.FindCB->lineEdit())
        edit->selectAll();
    });
  dialog.ShowParentModal();
}

void TNoteFind::Next()
{
  if (FDialog && FFrame.Note() && !FDialog->FindCB->currentText().isEmpty())
    OnFind(FDialog);
}

void TNoteFind::OnFind(TFindDialog* sender)
{
  if (FFrame.Note())
    FFound = FindInEditor(*FFrame.Editor, *sender, FFound);
}
