/*
 * Runs an interactive spelling check over a text editor and supplies the modal dialog that asks
 * about an unknown word. CheckSpelling walks the document, settles what it can from the ignored
 * words, the custom dictionary and stored corrections, and opens a new TZELKSpellFrm for a word
 * that remains. The dialog records an action and closes; the loop then reads Action and
 * Replacement and applies them to the document. The dialog position is kept in Params::MainForm,
 * which is how one dialog opens where the previous one closed.
 */
#include "foundation/ui/ZELKSpellForm.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/settings/Params.h"
#include "foundation/text/Spell.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/SpellHighlighter.h"
#include "foundation/ui/WindowFunctions.h"

namespace
{
// The widgets carry these text numbers negated as their tags.
constexpr int CaptionText = /*lang*/ 720;
constexpr int IgnoreText = /*lang*/ 721;
constexpr int IgnoreAllText = /*lang*/ 722;
constexpr int ChangeText = /*lang*/ 723;
constexpr int ChangeAllText = /*lang*/ 724;
constexpr int WordText = /*lang*/ 727;
constexpr int ReplacementText = /*lang*/ 728;
constexpr int DictionariesText = /*lang*/ 731;
constexpr int CancelText = /*lang*/ 11;
constexpr int AddText = /*lang*/ 12;
}

TZELKSpellFrm::TZELKSpellFrm(QWidget* owner, const QString& word, const QStringList& suggestions)
  : TParentModalForm(owner)
{
  setObjectName("ZELKSpellFrm");
  SetTag(this, -CaptionText);
  lblTxt = new QLabel(this);
  lblTxt->setObjectName("lblTxt");
  SetTag(lblTxt, -WordText);
  txtWrongWord = new QLineEdit(word, this);
  txtWrongWord->setObjectName("txtWrongWord");
  txtWrongWord->setReadOnly(true);
  txtWrongWord->setFocusPolicy(Qt::NoFocus);
  txtWrongWord->setBackgroundRole(QPalette::Button);
  lblCmb = new QLabel(this);
  lblCmb->setObjectName("lblCmb");
  SetTag(lblCmb, -ReplacementText);
  cmb = new QLineEdit(this);
  cmb->setObjectName("cmb");
  lblCmb->setBuddy(cmb);
  SuggestionsLB = new QListWidget(this);
  SuggestionsLB->setObjectName("SuggestionsLB");
  SuggestionsLB->addItems(suggestions);
  // Moving through the list overwrites the replacement field, including what the user typed there.
  connect(SuggestionsLB, &QListWidget::currentTextChanged, cmb, &QLineEdit::setText);
  // The first click of the double click has made the item current, so cmb already holds its text
  // when the dialog closes.
  connect(SuggestionsLB, &QListWidget::itemDoubleClicked, this, [this] {
    FAction = sfChange;
    done(QDialog::Accepted);
  });

  const auto MakeButton = [this](const char* name, int text, TSpellFormAction action) {
    auto* button = new QPushButton(this);
    button->setObjectName(name);
    SetTag(button, -text);
    // The action is captured by value because the handler runs long after MakeButton's parameters
    // are gone.
    connect(button, &QPushButton::clicked, this, [this, action] {
      FAction = action;
      // Ignoring and adding also end as Accepted, so the result code cannot tell the answers
      // apart; callers need Action.
      done(action == sfCancel ? QDialog::Rejected : QDialog::Accepted);
    });
    return button;
  };
  btnIgnore = MakeButton("btnIgnore", IgnoreText, sfIgnore);
  btnIgnoreAll = MakeButton("btnIgnoreAll", IgnoreAllText, sfIgnoreAll);
  btnChange = MakeButton("btnChange", ChangeText, sfChange);
  btnChangeAll = MakeButton("btnChangeAll", ChangeAllText, sfChangeAll);
  btnAdd = MakeButton("btnAdd", AddText, sfAdd);
  btnCancel = MakeButton("btnCancel", CancelText, sfCancel);
  btnDicts = new QPushButton(this);
  btnDicts->setObjectName("btnDicts");
  SetTag(btnDicts, -DictionariesText);
  connect(btnDicts, &QPushButton::clicked, this, [] {
    if (OnDictionaries)
      OnDictionaries();
  });
  btnIgnore->setDefault(true);
  // Visibility is decided once here, so OnDictionaries has to be set before the dialog is built.
  btnDicts->setVisible(static_cast<bool>(OnDictionaries));

  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  left->addWidget(lblTxt);
  left->addWidget(txtWrongWord);
  left->addWidget(lblCmb);
  left->addWidget(cmb);
  left->addWidget(SuggestionsLB, 1);
  layout->addLayout(left, 1);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* button : {btnIgnore, btnIgnoreAll, btnChange, btnChangeAll, btnAdd, btnCancel})
    buttons->addWidget(button);
  buttons->addStretch();
  buttons->addWidget(btnDicts);
  layout->addLayout(buttons);
  SetLangStr(this);
  // Selecting the first row fills cmb through the connection above, which must therefore already
  // exist. Without suggestions the word itself is offered for editing.
  if (!suggestions.isEmpty())
    SuggestionsLB->setCurrentRow(0);
  else
    cmb->setText(word);
}

QString TZELKSpellFrm::Replacement() const
{
  return cmb->text();
}

int TZELKSpellFrm::ShowAtLastPlace()
{
  if (Params::MainForm.SpellFormLeft == 0 && Params::MainForm.SpellFormTop == 0)
    return ShowParentModal();
  // Moved before it shows: the window manager then puts its frame there, which a move while the
  // window is being mapped would not.
  ensurePolished();
  // Before the first show the widget has no real size yet; adjustSize gives it the layout's, which
  // the clamping below depends on.
  if (!testAttribute(Qt::WA_Resized))
    adjustSize();
  // This is the outer rectangle: done stores the frame's corner and move expects it too, so the
  // frame margins are added to the size only.
  QRect frame(QPoint(Params::MainForm.SpellFormLeft, Params::MainForm.SpellFormTop),
              rect().marginsAdded(WindowFrameMargins(this)).size());
  const QScreen* screen = QGuiApplication::screenAt(frame.center());
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  if (screen)
  {
    const QRect area = screen->availableGeometry();
    // The inner max keeps the upper limit from dropping below the lower one, which std::clamp
    // requires; a window wider than the area then starts at its left edge. With an area of 0 to
    // 1919 and a width of 400 the largest left is 1520.
    frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width() + 1)));
    frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1)));
  }
  move(frame.topLeft());
  return ShowParentModal(true);
}

void TZELKSpellFrm::showEvent(QShowEvent* event)
{
  TParentModalForm::showEvent(event);
  // With the focus in the list, the arrow keys choose a suggestion at once.
  SuggestionsLB->setFocus();
}

void TZELKSpellFrm::done(int result)
{
  // Buttons, Escape and the close box all end in done, so the place is saved here, before the base
  // class hides the window.
  Params::MainForm.SpellFormLeft = frameGeometry().left();
  Params::MainForm.SpellFormTop = frameGeometry().top();
  TParentModalForm::done(result);
}

namespace
{
QTextDocument* DocumentOf(QAbstractScrollArea& editor)
{
  if (auto* edit = qobject_cast<QTextEdit*>(&editor))
    return edit->document();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(&editor))
    return plain->document();
  // CheckSpelling takes null as nothing to check and reports success.
  return nullptr;
}

void Select(QAbstractScrollArea& editor, const QTextCursor& cursor)
{
  if (auto* edit = qobject_cast<QTextEdit*>(&editor))
  {
    edit->setTextCursor(cursor);
    edit->ensureCursorVisible();
  }
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(&editor))
  {
    plain->setTextCursor(cursor);
    plain->ensureCursorVisible();
  }
}

// Replaces the selected word; the position after the new text.
int ReplaceWord(QTextCursor cursor, const QString& text)
{
  cursor.beginEditBlock();
  cursor.insertText(text);
  cursor.endEditBlock();
  // The cursor stands behind the inserted text, so the check resumes there and does not examine
  // the replacement again.
  return cursor.position();
}
}

bool CheckSpelling(QAbstractScrollArea& editor, int* shown)
{
  if (shown)
    *shown = 0;
  QTextDocument* document = DocumentOf(editor);
  if (!document)
    return true;
  TSpell& spell = Spell();
  int position = 0;
  for (QTextCursor word = NextSpellWord(document, position); !word.isNull(); word = NextSpellWord(document, position))
  {
    QString text = word.selectedText();
    // Moved on before any decision, so a word left as it is cannot be found again by the next
    // search.
    position = word.selectionEnd();
    if (spell.IsIgnored(text) || spell.InCustomDict(text))
      continue;
    // Replace changes text in place; when it returns true, text holds the correction to insert.
    if (spell.Replace(text))
    {
      position = ReplaceWord(word, text);
      continue;
    }
    if (spell.Spell(text))
      continue;
    Select(editor, word);
    if (shown)
      ++*shown;
    TZELKSpellFrm form(editor.window(), text, spell.Suggest(text));
    form.ShowAtLastPlace();
    switch (form.Action())
    {
    // Replacements made before the cancel stay in the document.
    case sfCancel: return false;
    case sfIgnore: break;
    case sfIgnoreAll: spell.AddIgnore(text); break;
    case sfAdd: spell.AddToCustomDict(text); break;
    case sfChangeAll:
      // The stored correction lets spell.Replace above handle later occurrences without asking.
      spell.AddCorrection(text, form.Replacement());
      position = ReplaceWord(word, form.Replacement());
      break;
    case sfChange: position = ReplaceWord(word, form.Replacement()); break;
    }
  }
  return true;
}
