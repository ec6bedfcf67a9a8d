/*
 * Builds a find and replace window, turns its buttons and the find-next key into one signal, and
 * runs the resulting search on a text editor. Every search goes through FindBtnClick, which files
 * the texts in the histories, sets direction and method, and then emits OnFind, whose handler
 * reads them back. Scope, option, sub-notes and replacement text pass between showings through the
 * shared variables that showEvent reads and hideEvent writes. FindInEditor reads the controls
 * directly; its answer serves as found in the next call, so a replace knows that the selection is
 * a hit.
 */
#include "controls/FindDialog.h"

#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/ui/LangControls.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace
{
constexpr int32_t FindNextCommand = 709;
// One text in three parts: showEvent gives parts 0, 1 and 2 to the three option buttons, which
// carry no tag of their own.
constexpr int SearchInTexts = /*lang*/ 508;
constexpr int FindTabText = /*lang*/ 514;
constexpr int ReplaceTabText = /*lang*/ 515;
constexpr int InformationText = /*lang*/ 83;
constexpr int NotFoundText = /*lang*/ 411;
constexpr int ReplacedText = /*lang*/ 512;

QComboBox* HistoryBox(QWidget* parent)
{
  auto* box = new QComboBox(parent);
  box->setEditable(true);
  // The history is kept by the dialog, on every button press, not by Enter in the box.
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setMaxVisibleItems(12);
  box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return box;
}

// Puts the text on top of the history: an entry that matches it without regard to case moves
// there and takes the text as it is now written, so the box keeps showing what was searched.
void AddToHistory(QComboBox* box)
{
  // Copied before the list changes, because removing the current entry also changes the text in
  // the box. With "Foo", "bar" in the list and "BAR" typed, entry 1 goes and the list becomes
  // "BAR", "Foo".
  const QString text = box->currentText();
  // An empty box leaves the history alone, so a plain find with no replacement text adds no blank
  // entry.
  if (text.isEmpty())
    return;
  const int found = box->findText(text, Qt::MatchFixedString);
  if (found >= 0)
    box->removeItem(found);
  box->insertItem(0, text);
  box->setCurrentIndex(0);
}
}

TFindDialog::TFindDialog(QWidget* parent) : TParentModalForm(parent)
{
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  SetTag(this, -3241);

  SearchTC = new QTabWidget(this);
  SearchTC->addTab(new QWidget, QString());
  SearchTC->addTab(new QWidget, QString());
  // Each page needs a layout of its own, since SearchTCChange adds the shared panel to the layout
  // of the current page.
  for (int i = 0; i < 2; ++i)
    new QVBoxLayout(SearchTC->widget(i));

  // Made without a parent: the SearchTCChange call at the end of the constructor puts it on a
  // page, which then owns it.
  FPanel = new QWidget;
  auto* grid = new QGridLayout(FPanel);
  Label1 = new QLabel(FPanel);
  SetTag(Label1, -501);
  FindCB = HistoryBox(FPanel);
  Label1->setBuddy(FindCB);
  Label2 = new QLabel(FPanel);
  SetTag(Label2, -504);
  ReplaceCB = HistoryBox(FPanel);
  Label2->setBuddy(ReplaceCB);

  MatchWordCB = new QCheckBox(FPanel);
  SetTag(MatchWordCB, -522);
  MatchCaseCB = new QCheckBox(FPanel);
  SetTag(MatchCaseCB, -523);

  // Radio buttons exclude each other within one parent, so the scope and option groups each need
  // their own group box to keep separate choices.
  ScopeGB = new QGroupBox(FPanel);
  SetTag(ScopeGB, -505);
  AllRB = new QRadioButton(ScopeGB);
  SetTag(AllRB, -502);
  DisplayedRB = new QRadioButton(ScopeGB);
  SetTag(DisplayedRB, -1751);
  SelectedRB = new QRadioButton(ScopeGB);
  SetTag(SelectedRB, -1765);
  SelLeafRB = new QRadioButton(ScopeGB);
  SetTag(SelLeafRB, -1775);
  SubNotesCB = new QCheckBox(ScopeGB);
  SetTag(SubNotesCB, -503);
  AllRB->setChecked(true);
  auto* scope = new QVBoxLayout(ScopeGB);
  for (QWidget* w :
       {static_cast<QWidget*>(AllRB), static_cast<QWidget*>(DisplayedRB), static_cast<QWidget*>(SelectedRB),
        static_cast<QWidget*>(SelLeafRB), static_cast<QWidget*>(SubNotesCB)})
    scope->addWidget(w);

  OptionsGB = new QGroupBox(FPanel);
  SetTag(OptionsGB, -507);
  Options0RB = new QRadioButton(OptionsGB);
  Options1RB = new QRadioButton(OptionsGB);
  Options2RB = new QRadioButton(OptionsGB);
  Options0RB->setChecked(true);
  auto* options = new QVBoxLayout(OptionsGB);
  options->addWidget(Options0RB);
  options->addWidget(Options1RB);
  options->addWidget(Options2RB);

  FindBtn = new QPushButton(FPanel);
  SetTag(FindBtn, -509);
  FindBtn->setDefault(true);
  FindPrevBtn = new QPushButton(FPanel);
  SetTag(FindPrevBtn, -506);
  ReplaceBtn = new QPushButton(FPanel);
  SetTag(ReplaceBtn, -510);
  ReplaceAllBtn = new QPushButton(FPanel);
  SetTag(ReplaceAllBtn, -511);
  CancelBtn = new QPushButton(FPanel);
  SetTag(CancelBtn, -11);
  // An auto-default button becomes the default when it gets the focus. With that off, Enter keeps
  // going to Find, the default set above.
  for (QPushButton* button : {FindBtn, FindPrevBtn, ReplaceBtn, ReplaceAllBtn, CancelBtn})
    button->setAutoDefault(false);

  // Texts on the left, the buttons in a column on the right: Find, Replace, then Find
  // previous or Replace all (one place, one per tab) and Cancel.
  auto* groups = new QHBoxLayout;
  groups->addWidget(ScopeGB, 1, Qt::AlignTop);
  groups->addWidget(OptionsGB, 1, Qt::AlignTop);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* button : {FindBtn, ReplaceBtn, FindPrevBtn, ReplaceAllBtn, CancelBtn})
    buttons->addWidget(button);
  buttons->addStretch();
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(FindCB, 0, 1);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(ReplaceCB, 1, 1);
  grid->addWidget(MatchWordCB, 2, 0, 1, 2);
  grid->addWidget(MatchCaseCB, 3, 0, 1, 2);
  grid->addLayout(groups, 4, 0, 1, 2);
  // The button column spans rows 0 to 5. Row 5 holds nothing else and takes the spare height, so
  // the rows on the left stay together at the top.
  grid->addLayout(buttons, 0, 2, 6, 1);
  grid->setRowStretch(5, 1);
  grid->setColumnStretch(1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(SearchTC);
  resize(472, 268);

  // Connected after the controls exist and have their first choices, because the handlers touch
  // many of them. The two calls at the end then bring the state up to date.
  connect(SearchTC, &QTabWidget::currentChanged, this, [this] { SearchTCChange(); });
  connect(FindCB, &QComboBox::editTextChanged, this, [this] { FindCBChange(); });
  connect(FindCB, &QComboBox::activated, this, [this] { FindCBChange(); });
  connect(ReplaceCB, &QComboBox::editTextChanged, this, [this] { OnChange(); });
  // A switch between two radio buttons toggles both, so OnChange runs twice for it; it must give
  // the same result however often it runs.
  for (QAbstractButton* box : {static_cast<QAbstractButton*>(AllRB), static_cast<QAbstractButton*>(DisplayedRB),
                               static_cast<QAbstractButton*>(SelectedRB), static_cast<QAbstractButton*>(SelLeafRB),
                               static_cast<QAbstractButton*>(SubNotesCB), static_cast<QAbstractButton*>(Options0RB),
                               static_cast<QAbstractButton*>(Options1RB), static_cast<QAbstractButton*>(Options2RB)})
    connect(box, &QAbstractButton::toggled, this, [this] { OnChange(); });
  for (QPushButton* button : {FindBtn, FindPrevBtn, ReplaceBtn, ReplaceAllBtn})
    connect(button, &QPushButton::clicked, this, [this, button] { FindBtnClick(button); });
  connect(CancelBtn, &QPushButton::clicked, this, &TFindDialog::reject);

  SearchTCChange();
  FindCBChange();
}

void TFindDialog::SearchTCChange()
{
  // One set of controls serves both tabs; it moves to the tab shown.
  QWidget* page = SearchTC->currentWidget();
  if (page && FPanel->parentWidget() != page)
  {
    // Adding the panel to this layout gives it a new parent and takes it off the old page.
    // Changing the parent hides a widget, hence the show() that follows.
    page->layout()->addWidget(FPanel);
    FPanel->show();
  }
  const bool replace = SearchTC->currentIndex() == 1;
  // The replace controls and Find previous exclude each other: tab 1 shows the former, tab 0 the
  // latter.
  Label2->setVisible(replace);
  ReplaceCB->setVisible(replace);
  ReplaceBtn->setVisible(replace);
  ReplaceAllBtn->setVisible(replace);
  FindPrevBtn->setVisible(!replace);
}

void TFindDialog::FindCBChange()
{
  // All four actions need a text to find. The shortcut in keyPressEvent does not pass through
  // these buttons and tests for the text itself.
  const bool any = !FindCB->currentText().isEmpty();
  FindBtn->setEnabled(any);
  ReplaceBtn->setEnabled(any);
  ReplaceAllBtn->setEnabled(any);
  FindPrevBtn->setEnabled(any);
  OnChange();
}

void TFindDialog::OnChange()
{
  // A single leaf can only be searched one way.
  const bool leaf = SelLeafRB->isChecked();
  // Leaving the single-leaf scope enables the other two options again but keeps option 1 checked;
  // the earlier choice is not restored. Checking option 1 here can run OnChange once more through
  // its toggled signal, which ends there because a second check changes nothing.
  Options0RB->setEnabled(!leaf);
  Options2RB->setEnabled(!leaf);
  if (leaf)
    Options1RB->setChecked(true);
}

void TFindDialog::FindBtnClick(QPushButton* sender)
{
  // Both histories are updated and both fields set before the signal, as a directly connected
  // handler reads them while emit is still running.
  AddToHistory(FindCB);
  AddToHistory(ReplaceCB);
  // Find previous differs from Find by this flag alone: both use fmFind.
  FDown = sender != FindPrevBtn;
  FFindMethod = sender == ReplaceAllBtn ? fmReplaceAll : sender == ReplaceBtn ? fmReplace : fmFind;
  emit OnFind(this);
}

void TFindDialog::showEvent(QShowEvent* event)
{
  // A spontaneous show comes from the window system, such as restoring a minimised window. The
  // user's current choices must survive that, so the shared ones are loaded just for a show made
  // by the program.
  if (!event->spontaneous())
  {
    SearchTCChange();
    SetLangStr(this);
    Options0RB->setText(GetLangSubStr(SearchInTexts, 0));
    Options1RB->setText(GetLangSubStr(SearchInTexts, 1));
    Options2RB->setText(GetLangSubStr(SearchInTexts, 2));
    // Unchecking the checked button of an exclusive group has no effect, so these lines work by
    // the one that passes true. For scope 0 none does, which is why AllRB is then checked
    // explicitly.
    DisplayedRB->setChecked(FindScope == 1);
    SelectedRB->setChecked(FindScope == 2);
    SelLeafRB->setChecked(FindScope == 3);
    if (FindScope == 0)
      AllRB->setChecked(true);
    SubNotesCB->setChecked(FindInSubNotes);
    SearchTC->setTabText(0, GetLangStr(FindTabText));
    SearchTC->setTabText(1, GetLangStr(ReplaceTabText));
    // Laid out for the translated texts before the first paint.
    FPanel->layout()->activate();
    layout()->activate();
    // Comes after the scope, whose toggled signals may force option 1 through OnChange. A stored
    // single-leaf scope goes with a stored option 1, so the two agree.
    if (FindOption == 1)
      Options1RB->setChecked(true);
    else if (FindOption == 2)
      Options2RB->setChecked(true);
    ReplaceCB->setEditText(LastReplaceText);
    FindCB->setFocus();
    // A text taken from the history was searched already: the box starts empty for the next
    // one. Typed text that was never searched stays.
    const bool searched = FindCB->findText(FindCB->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
    // The match above heeds case, unlike AddToHistory: with "Foo" in the history, a box showing
    // "Foo" is emptied, while "foo" counts as new and stays. The text is saved first because
    // setting index -1 clears the box.
    const QString typed = searched ? QString() : FindCB->currentText();
    FindCB->setCurrentIndex(-1);
    FindCB->setEditText(typed);
    FindCBChange();
  }
  TParentModalForm::showEvent(event);
}

void TFindDialog::hideEvent(QHideEvent* event)
{
  // There is no test for a spontaneous hide here, so minimising stores the choices too.
  FindScope = DisplayedRB->isChecked() ? 1 : SelectedRB->isChecked() ? 2 : SelLeafRB->isChecked() ? 3 : 0;
  FindInSubNotes = SubNotesCB->isChecked();
  FindOption = Options1RB->isChecked() ? 1 : Options2RB->isChecked() ? 2 : 0;
  LastReplaceText = ReplaceCB->currentText();
  TParentModalForm::hideEvent(event);
}

void TFindDialog::keyPressEvent(QKeyEvent* event)
{
  // Find next, on the key the user gave it (F3 unless changed).
  if (const uint16_t findNext = Params::GetShortCut(FindNextCommand, true);
      findNext != 0 && KeyToShortCut(event->keyCombination()) == findNext)
  {
    // Goes the way of the Find button, so the key searches forward and files the texts as well.
    // With an empty box the key is still consumed and does not reach the base class.
    if (!FindCB->currentText().isEmpty())
      FindBtnClick(FindBtn);
    return;
  }
  TParentModalForm::keyPressEvent(event);
}

bool FindInEditor(QTextEdit& editor, const TFindDialog& dialog, bool found)
{
  const QString what = dialog.FindCB->currentText();
  if (what.isEmpty())
    return false;
  QTextDocument::FindFlags flags;
  if (!dialog.Down())
    flags |= QTextDocument::FindBackward;
  if (dialog.MatchCaseCB->isChecked())
    flags |= QTextDocument::FindCaseSensitively;
  if (dialog.MatchWordCB->isChecked())
    flags |= QTextDocument::FindWholeWords;
  const QString with = dialog.ReplaceCB->currentText();
  QTextDocument* document = editor.document();

  if (dialog.FindMethod() == fmReplaceAll)
  {
    int count = 0;
    if (!editor.isReadOnly())
    {
      // This cursor does no editing itself; it groups the changes made through the hits, so one
      // undo takes back the whole replacement.
      QTextCursor edit(document);
      edit.beginEditBlock();
      for (QTextCursor hit = document->find(what, 0, flags & ~QTextDocument::FindBackward); !hit.isNull();
           hit = document->find(what, hit, flags & ~QTextDocument::FindBackward))
      {
        // After the insertion the cursor stands behind the new text, and the next search starts
        // there. Replacing "a" by "aa" in "a b a" therefore makes two replacements and ends,
        // instead of finding its own output again.
        hit.insertText(with);
        ++count;
      }
      edit.endEditBlock();
    }
    const QString text =
      count > 0 ? FormatText(GetLangStr(ReplacedText), {QString::number(count)}) : GetLangStr(NotFoundText);
    PromptMessageBox(text, GetLangStr(InformationText), MB_OK | MB_ICONINFORMATION);
    // No hit is left selected, so the next replace must not begin by overwriting the selection.
    return false;
  }

  // A copy of the editor's cursor: moving it leaves the editor's selection alone until
  // setTextCursor is given the hit.
  QTextCursor cursor = editor.textCursor();
  if (found && dialog.FindMethod() == fmReplace && cursor.hasSelection() && !editor.isReadOnly())
  {
    cursor.insertText(with);
    if (flags & QTextDocument::FindBackward)
      cursor.setPosition(cursor.position() - int(with.size()));
  }
  // The search starts at the end of a selection going forward and at its start going backward.
  // With characters 4 to 7 selected as the last hit, it goes on from 7 or back from 4 and does not
  // find that hit again.
  QTextCursor hit = document->find(what, cursor, flags);
  // Once past the end (or the start), the search goes round once more from the other end.
  if (hit.isNull())
  {
    // A new cursor stands at position 0, right for a forward search; backward needs the end. This
    // round covers the whole document, so a sole hit that is already selected is found again and
    // counts as success.
    QTextCursor from(document);
    if (flags & QTextDocument::FindBackward)
      from.movePosition(QTextCursor::End);
    hit = document->find(what, from, flags);
  }
  if (hit.isNull())
  {
    PromptMessageBox(GetLangStr(NotFoundText), GetLangStr(InformationText), MB_OK | MB_ICONINFORMATION);
    return false;
  }
  editor.setTextCursor(hit);
  return true;
}
