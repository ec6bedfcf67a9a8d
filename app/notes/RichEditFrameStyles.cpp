// The note page's style templates: the style box, the styles submenu, the template keys, and
// clear formatting.
#include "app/notes/RichEditFrame.h"

#include "app/notes/NoteStyles.h"
#include "app/notes/StyleDialog.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/ShortCutKeys.h"
#include "platform/core/Exception.h"
#include "richtext/ClearFormat.h"
#include "richtext/NoteTabContent.h"
#include "richtext/RichDocument.h"
#include "richtext/StyleTemplates.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextEdit>
#include <optional>

namespace
{
constexpr int DefaultStyleLineText = /*lang*/ 432;
constexpr int EditStyleLineText = /*lang*/ 433;
constexpr int NewStyleLineText = /*lang*/ 434;

// The line of a template: the default one under its language text, the others by name.
QString LineText(const TRVStyleTemplate& templ)
{
  return templ.Name == DefaultStyleName ? GetLangStr(DefaultStyleLineText) : templ.Name;
}

const TRVStyleTemplate* DefaultTemplate()
{
  TRVStyleTemplateCollection& styles = TNoteStyles::Instance().Templates();
  const int index = styles.IndexOfName(DefaultStyleName);
  return index < 0 ? nullptr : &styles.Items[size_t(index)];
}
}  // namespace

void TRichEditFrame::SaveStyles()
{
  try
  {
    TNoteStyles::Instance().Save();
  }
  catch (const Exception& error)
  {
    PromptMessageBox(error.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
  }
}

void TRichEditFrame::RefreshStyleCB()
{
  SaveStyles();
  const TRVStyleTemplateCollection& styles = TNoteStyles::Instance().Templates();
  // The first load of the templates may have brought the notes' default font.
  if (FDocument && FDocument->defaultFont() != NoteDefaultFont())
    FDocument->setDefaultFont(NoteDefaultFont());
  {
    const QSignalBlocker block(StyleCB);
    StyleCB->clear();
    for (const TRVStyleTemplate& templ : styles.Items)
      StyleCB->addItem(LineText(templ), templ.Id);
    for (const int line : {EditStyleLineText, NewStyleLineText})
      StyleCB->addItem(GetLangStr(line).remove(u'<').remove(u'>'), 0);
  }
  // A template may have taken its key from a command.
  ApplyShortCuts();
  // The keys of the templates: a key of the page like the formatting commands' own.
  for (QAction* action : FStyleActions)
    delete action;
  FStyleActions.clear();
  for (const TRVStyleTemplate& templ : styles.Items)
  {
    if (templ.ShortCut == 0)
      continue;
    auto* action = new QAction(this);
    action->setObjectName(QStringLiteral("StyleKey%1").arg(templ.Id));
    action->setShortcut(ShortCutToKeySequence(templ.ShortCut));
    action->setShortcutContext(Qt::WidgetShortcut);
    const int id = templ.Id;
    connect(action, &QAction::triggered, this, [this, id] {
      const int line = StyleCB->findData(id);
      if (line < 0 || line >= StyleCB->count() - 2)
        return;
      StyleCB->setCurrentIndex(line);
      StyleCBItemClick(line);
    });
    FStyleActions.push_back(action);
  }
  UpdateStyleCBFromCaret();
  UpdateStylesMenu();
}

void TRichEditFrame::LanguageChanged()
{
  // The default template's line and the two command lines are language texts; the styles
  // submenu is rebuilt from the box.
  RefreshStyleCB();
}

void TRichEditFrame::UpdateStylesMenu()
{
  StyleSMI->clear();
  const TRVStyleTemplateCollection& styles = TNoteStyles::Instance().Templates();
  for (int line = 0; line < StyleCB->count() - 2; ++line)
  {
    QAction* item = StyleSMI->addAction(StyleCB->itemText(line));
    const int index = styles.IndexOfId(StyleCB->itemData(line).toInt());
    if (index >= 0 && styles.Items[size_t(index)].ShortCut != 0)
      item->setShortcut(ShortCutToKeySequence(styles.Items[size_t(index)].ShortCut));
    // The key is the page's action's; here it is only shown.
    item->setShortcutContext(Qt::WidgetShortcut);
    item->setCheckable(true);
    item->setChecked(line == StyleCB->currentIndex());
    connect(item, &QAction::triggered, this, [this, line] {
      StyleCB->setCurrentIndex(line);
      StyleCBItemClick(line);
    });
  }
  StyleSMI->menuAction()->setEnabled(StyleCB->isEnabled());
}

void TRichEditFrame::UpdateStyleCBFromCaret()
{
  const int lines = StyleCB->count();
  const QSignalBlocker block(StyleCB);
  if (lines <= 2)
  {
    StyleCB->setCurrentIndex(-1);
    FOldStyle = -1;
    return;
  }
  const TRVStyleTemplateCollection& styles = TNoteStyles::Instance().Templates();
  int id = StyleTemplateIdAt(Editor->textCursor());
  // A page read back from its stored text has lost the marks but kept the looks.
  if (id <= 0)
    id = MatchingStyleTemplateId(Editor->textCursor(), styles, FDocument ? FDocument->defaultFont() : NoteDefaultFont());
  if (id <= 0 && !styles.Items.empty())
    id = styles.Items.front().Id;
  int selected = 0;
  if (styles.IndexOfId(id) >= 0)
    for (int line = lines - 3; line >= 0; --line)
      if (StyleCB->itemData(line).toInt() == id)
      {
        selected = line;
        break;
      }
  StyleCB->setCurrentIndex(selected);
  FOldStyle = selected;
}

void TRichEditFrame::StyleCBItemClick(int index)
{
  const int lines = StyleCB->count();
  if (index == lines - 2 || index == lines - 1)
  {
    OpenStyleDialog(index == lines - 1);
    return;
  }
  if (index < 0 || index >= lines)
    return;
  FOldStyle = index;
  ApplyStyleTemplate();
}

void TRichEditFrame::ApplyStyleTemplate()
{
  if (!FNote || FReadOnly || FOldStyle < 0 || FOldStyle >= StyleCB->count() - 2)
    return;
  const TRVStyleTemplate* templ = TNoteStyles::Instance().Templates().FindById(StyleCB->itemData(FOldStyle).toInt());
  if (!templ)
    return;
  QTextCursor cursor = Editor->textCursor();
  ::ApplyStyleTemplate(cursor, *templ);
  Editor->setTextCursor(cursor);
  if (!cursor.hasSelection())
  {
    // Typing goes on in the template's text.
    QTextCharFormat typing = TemplateTextFormat(Editor->currentCharFormat(), *templ);
    typing.setProperty(rpStyleTemplateId, templ->Id);
    Editor->setCurrentCharFormat(typing);
  }
  RichViewEditCurTextStyleChanged();
  RichViewEditCurParaStyleChanged(true);
  UpdateStyleCBFromCaret();
  Editor->setFocus();
}

void TRichEditFrame::ClearFormatExecute()
{
  if (!FNote || FReadOnly)
    return;
  QTextCursor cursor = Editor->textCursor();
  QTextBlockFormat defaultPara;
  if (const TRVStyleTemplate* templ = DefaultTemplate())
    defaultPara = TemplateParaFormat(defaultPara, *templ);
  ::ClearFormat(cursor, defaultPara);
  Editor->setTextCursor(cursor);
  if (!cursor.hasSelection())
    Editor->setCurrentCharFormat(cursor.charFormat());
  RichViewEditCurTextStyleChanged();
  RichViewEditCurParaStyleChanged(true);
  UpdateStyleCBFromCaret();
}

void TRichEditFrame::OpenStyleDialog(bool newStyle)
{
  TNoteStyles& program = TNoteStyles::Instance();
  TRVStyleTemplateCollection& styles = program.Templates();
  const int lines = StyleCB->count();
  TStyleLines styleLines;
  for (int line = 0; line < lines; ++line)
    styleLines.emplace_back(StyleCB->itemText(line), StyleCB->itemData(line).toInt());
  {
    const QSignalBlocker block(StyleCB);
    StyleCB->setCurrentIndex(FOldStyle);
  }
  // The edit line without a chosen template makes a new one.
  if (!newStyle && FOldStyle < 0)
    newStyle = true;
  QString name;
  int id = 0;
  // The template as it was, by whose look text read back without marks is known.
  std::optional<TRVStyleTemplate> before;
  if (newStyle)
  {
    id = FOldStyle >= 1 && FOldStyle < lines - 2 ? StyleCB->itemData(FOldStyle).toInt() : 0;
    const QTextCursor caret = Editor->textCursor();
    if (!NewRVStyle(window(), styles, styleLines, name, id, FontInfoOfFormat(Editor->currentCharFormat(), FDocument->defaultFont()),
                    ParaInfoOfFormat(caret.blockFormat())))
      return;
  }
  else
  {
    id = StyleCB->itemData(FOldStyle).toInt();
    name = StyleCB->itemText(FOldStyle);
    if (const TRVStyleTemplate* edited = styles.FindById(id))
      before = *edited;
    if (!EditRVStyle(window(), styles, styleLines, name, id))
      return;
    if (id < 0)
    {
      styles.RemoveId(-id);
      program.SetChanged();
      const QSignalBlocker block(StyleCB);
      StyleCB->setCurrentIndex(0);
      FOldStyle = 0;
      return;
    }
  }
  const TRVStyleTemplate* templ = styles.FindById(id);
  if (!templ)
    return;
  const TRVStyleTemplate changed = *templ;
  if (changed.Name == DefaultStyleName)
    program.SetDefaultFont(FontOfFontInfo(changed.TextStyle));
  program.SetChanged();
  // The page's text that took the template shows it as it is now.
  if (!newStyle && FNote && !FReadOnly)
    RestyleTemplateText(*FDocument, changed, before ? &*before : nullptr, FDocument->defaultFont());
  const int line = StyleCB->findData(id);
  if (line < 0 || line >= StyleCB->count() - 2)
    return;
  {
    const QSignalBlocker block(StyleCB);
    StyleCB->setCurrentIndex(line);
  }
  FOldStyle = line;
  ApplyStyleTemplate();
  UpdateStylesMenu();
}
