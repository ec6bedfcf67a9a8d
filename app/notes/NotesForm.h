#pragma once

#include "foundation/ui/SyncForm.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QMenu;
class QMenuBar;
class QTimer;
class TDB;
class TNodeTree;
class TNote;
class TNoteTreeInfoList;
class TNoteView;
class TRichEditFrame;
struct TTreeNode;
class TUndoStack;
class TVTEditDelegate;
class TMySearchEdit;

// The notes view of the main window: the note trees in a list above the tree of the chosen
// tree's notes (nested by parent), and the page of the focused note on the right, which loads a
// moment after the focus settled and is stored before another note loads, on SaveData and when
// the view goes.
class TNotesForm : public TSyncForm
{
  Q_OBJECT

public:
  TNotesForm(TDB& DB, QWidget* parent = nullptr);
  ~TNotesForm() override;

  void UpdateData() override;
  void LanguageChanged() override;
  void SaveData() override;
  void SelectRecord(const QString& Params, int64_t idItem) override;
  QString GetSelection(bool ForEdit) override;
  void DropToTrash() override;
  TUndoStack* GetUndoStack() override;
  // Takes back the view's last change of notes (a note deleted comes back), and shows it.
  void UndoExecute();

  // The focused note, null for none.
  TNote* GetSelected() const;
  // The tree shown.
  int32_t CurrentTree() const { return FidTree; }
  // Shows the tree: its notes, the one it selected last focused.
  void ShowTree(int32_t idTree);
  // A new note, stored, in the tree shown (below Parent when given), focused and its title in
  // the in-place editor when edit is set.
  TNote* NewNote(TNote* Parent, bool edit);
  // A new tree, stored and shown.
  void NewTree();
  // The focused note's title in the in-place editor.
  void RenameSelected();
  // Deletes the focused note and its sub-notes: to the trash after a question when it holds
  // text, unless atOnce.
  void DeleteSelected(bool atOnce);
  // Shows the focused note's page now rather than after the pause.
  void LoadSelectedNow();

  // A status bar panel's text: the page's word counts go to panel 1.
  std::function<void(int panel, const QString& text)> OnStatusText;

  // Opens the note in a window of its own (Enter or a double click on it, Open in window).
  std::function<void(int64_t idNote)> OnOpenNote;
  void OpenSelected();
  // The focused note's properties (Alt+Enter); the tree follows what OK stored.
  void PropertiesSelected();

  // Answers the question before a note that holds text goes to the trash (tests replace it).
  std::function<bool(const QString& question)> OnConfirm;
  // Tells the user something that asks for no answer (tests replace it).
  std::function<void(const QString& message)> OnInform;

  // A tag typed or pasted into the page of the note shown joins the note's tags, stored at
  // once. A tag that would make them longer than the vault holds is left out, and the user is
  // told so once for the note: the page is stored all the same.
  void AddInputTag(const QString& tag);

  // The find box over the tree: typing shows only the notes whose title or tabs match the
  // query (the find boxes' query language) and marks its words on the page shown; emptied
  // (Escape, the cross) it shows every note again.
  void SetFilter(const QString& query);
  TMySearchEdit* FindEd;

  QComboBox* TreesCB;
  TNodeTree* NotesVT;
  TRichEditFrame* RichEdFrame;
  QMenuBar* NotesMenuBar;
  QAction* NewNoteMI;
  QAction* OpenMI;
  QAction* PropertiesMI;
  QAction* PrintMI;
  QAction* PrintPreviewMI;
  QAction* SavePdfMI;
  QAction* NewSubNoteMI;
  QAction* NewTreeMI;
  QAction* RenameMI;
  QAction* CopyLinkMI;
  QAction* DeleteMI;
  QAction* DeleteAtOnceMI;
  QAction* UndoMI;
  QAction* WordWrapMI;
  QAction* RulerMI;
  QAction* LineNumbersMI;
  QAction* ShowPDFMI;

private:
  void CreateMenu();
  void LoadTrees();
  // The notes of the tree shown, read afresh.
  void ReadTree();
  void FillTree(int64_t focusedId);
  void UpdateActions();
  TTreeNode* NodeOf(int64_t idNote) const;
  static TNote* NodeNote(const TTreeNode* Node);

  TDB& FDB;
  std::unique_ptr<TNoteTreeInfoList> FTrees;
  std::unique_ptr<TNoteView> FView;
  std::unique_ptr<TUndoStack> FUndoStack;
  TVTEditDelegate* FDelegate;
  QTimer* FLoadTimer;
  int32_t FidTree = 0;
  // A new note's title is being typed: Enter goes on into its page.
  int64_t FNewTitleNote = 0;
  // The query the tree is filtered by, and the notes it finds; empty: every note.
  QString FFilter;
  QSet<int64_t> FFound;
  // The notes' titles and tab texts, upper-cased, read while the box holds text.
  QHash<int64_t, QString> FNoteTexts;
  // The notes whose full tags the user was told of.
  QSet<int64_t> FToldTagsFull;
  // Shown notes written since the last look: read again when another writer changed them.
  QSet<int64_t> FWrittenNotes;
  bool FReadAgain = false;
  // Whether a written note's stored version is not the one shown (another writer's, such as a
  // sync run); this view's own stores leave them equal.
  bool ChangedElsewhere(const QSet<int64_t>& Notes) const;
  bool Shown(int64_t idNote) const;
};
