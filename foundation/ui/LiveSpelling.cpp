/*
 * Ties a text editor to a spelling highlighter on its document and offers corrections on a right
 * click. Attach creates the child object and the highlighter, and Detach removes both. The event
 * filter and ShowPopupMenu both build their menu with CreateMenu, whose actions change the text or
 * the dictionaries and note the outcome in FChosen.
 */
#include "foundation/ui/LiveSpelling.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "foundation/settings/LangStr.h"
#include "foundation/text/Spell.h"
#include "foundation/ui/SpellHighlighter.h"

namespace
{
constexpr int IgnoreAllText = /*lang*/ 725;
constexpr int AddToDictionaryText = /*lang*/ 726;
constexpr int NoSuggestionsText = /*lang*/ 729;
// More would make the menu longer than it helps.
constexpr int MaxSuggestions = 10;
}

TLiveSpelling::TLiveSpelling(QAbstractScrollArea& editor) : QObject(&editor), FEditor(editor)
{
  setObjectName(QStringLiteral("LiveSpelling"));
  // A scroll area receives its mouse and context menu events on the viewport, so the filter goes
  // there and not on the editor.
  editor.viewport()->installEventFilter(this);
}

TLiveSpelling* TLiveSpelling::Of(QAbstractScrollArea& editor)
{
  // Looking at direct children only keeps the helper of an editor nested inside this one from
  // being taken for its own.
  return editor.findChild<TLiveSpelling*>(QStringLiteral("LiveSpelling"), Qt::FindDirectChildrenOnly);
}

TLiveSpelling* TLiveSpelling::Attach(QAbstractScrollArea& editor)
{
  TLiveSpelling* spelling = Of(editor);
  if (!spelling)
    spelling = new TLiveSpelling(editor);
  QTextDocument* document = spelling->Document();
  // The highlighter is found through the document, so a document that already has one is rechecked
  // instead of getting a second.
  if (TSpellHighlighter* highlighter = SpellHighlighterOf(document))
    highlighter->Recheck();
  else
    new TSpellHighlighter(document);
  return spelling;
}

void TLiveSpelling::Detach(QAbstractScrollArea& editor)
{
  TLiveSpelling* spelling = Of(editor);
  if (!spelling)
    return;
  if (TSpellHighlighter* highlighter = SpellHighlighterOf(spelling->Document()))
  {
    // The highlighter leaves the document before it is deleted, which takes its underlines away.
    highlighter->setDocument(nullptr);
    delete highlighter;
  }
  delete spelling;
}

QTextDocument* TLiveSpelling::Document() const
{
  if (auto* edit = qobject_cast<QTextEdit*>(&FEditor))
    return edit->document();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(&FEditor))
    return plain->document();
  return nullptr;
}

// Answers -1 for an editor of neither supported class; Document() is null for the same editors.
int TLiveSpelling::PositionAt(const QPoint& point) const
{
  if (auto* edit = qobject_cast<QTextEdit*>(&FEditor))
    return edit->cursorForPosition(point).position();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(&FEditor))
    return plain->cursorForPosition(point).position();
  return -1;
}

std::unique_ptr<QMenu> TLiveSpelling::CreateMenu(const QPoint& point, QString& word)
{
  QTextDocument* document = Document();
  TSpellHighlighter* highlighter = SpellHighlighterOf(document);
  if (!highlighter)
    return nullptr;
  const QTextCursor cursor = SpellWordCursor(document, PositionAt(point));
  if (cursor.isNull())
    return nullptr;
  // The word is handed out before it is checked, so the caller may receive a correctly spelt word
  // together with a null menu.
  word = cursor.selectedText();
  if (highlighter->IsRight(word))
    return nullptr;
  auto menu = std::make_unique<QMenu>(&FEditor);
  menu->setObjectName(QStringLiteral("SpellMenu"));
  // Of 14 suggestions the first 10 are offered, in the order Suggest gives them.
  const QStringList suggestions = Spell().Suggest(word).mid(0, MaxSuggestions);
  for (const QString& suggestion : suggestions)
  {
    QAction* action = menu->addAction(suggestion);
    action->setObjectName(QStringLiteral("SuggestionMI"));
    // The captured cursor still selects the misspelt word, and Qt moves it along with edits to the
    // document. The handler works on a copy because captures are const here, and insertText
    // replaces the selection.
    connect(action, &QAction::triggered, this, [this, cursor, suggestion] {
      // One undo step puts the word back.
      QTextCursor replace(cursor);
      replace.beginEditBlock();
      replace.insertText(suggestion);
      replace.endEditBlock();
      FChosen = spReplace;
    });
  }
  if (suggestions.isEmpty())
    menu->addAction(GetLangStr(NoSuggestionsText))->setEnabled(false);
  menu->addSeparator();
  QAction* ignore = menu->addAction(GetLangStr(IgnoreAllText));
  ignore->setObjectName(QStringLiteral("IgnoreAllMI"));
  // The word is captured by value, because the parameter refers to a string owned by the caller.
  connect(ignore, &QAction::triggered, this, [this, word] {
    Spell().AddIgnore(word);
    FChosen = spAdded;
  });
  QAction* add = menu->addAction(GetLangStr(AddToDictionaryText));
  add->setObjectName(QStringLiteral("AddToDictionaryMI"));
  connect(add, &QAction::triggered, this, [this, word] {
    Spell().AddToCustomDict(word);
    FChosen = spAdded;
  });
  return menu;
}

TSpellPopupOption TLiveSpelling::ShowPopupMenu(const QPoint& point, QString& word)
{
  // Reset first, so a menu closed without a choice answers spCancel and not the outcome of an
  // earlier one. The handlers run before exec returns, so FChosen is final by then.
  FChosen = spCancel;
  std::unique_ptr<QMenu> menu = CreateMenu(point, word);
  if (!menu)
    return spCancel;
  menu->exec(FEditor.viewport()->mapToGlobal(point));
  return FChosen;
}

bool TLiveSpelling::eventFilter(QObject* watched, QEvent* event)
{
  // An editor whose own context menu lists the suggestions keeps its right click.
  if (event->type() == QEvent::ContextMenu && watched == FEditor.viewport() &&
      !FEditor.property(OwnSpellMenuProperty).toBool())
  {
    QString word;
    const QPoint point = static_cast<QContextMenuEvent*>(event)->pos();
    std::unique_ptr<QMenu> menu = CreateMenu(point, word);
    // Once the spelling menu was shown the event ends here, and the editor's own menu does not
    // open for that click. Without one the event goes on to the editor.
    if (menu)
    {
      menu->exec(FEditor.viewport()->mapToGlobal(point));
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}
