/*
 * Translates object trees by the number stored in each object's tag property. SetLangStr walks a
 * component and its descendants, and Translate picks where the text belongs for each kind of
 * object: caption, tab, list entries or placeholder. Control_SetText does the plain captions and
 * skips unchanged ones. The language menu stores language indexes as tags, and PostLanguageChanged
 * tells the open windows to translate themselves again.
 */
#include "foundation/ui/LangControls.h"

#include "foundation/settings/LangStr.h"
#include "foundation/ui/PageTabs.h"
#include "foundation/ui/WindowFunctions.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QWidget>

#include <algorithm>

namespace
{
// A control's hint is the text numbered this much above its caption's.
constexpr int HintTextOffset = 10000;
const char* const TagProperty = "tag";

QString WithoutAmpersands(QString text)
{
  return text.remove(u'&');
}

// A label shows an accelerator only when it has a control to give the focus to.
QString LabelText(const QLabel* label, QString text)
{
  // Only the first ampersand is looked at. Without a buddy "&Name" becomes "Name", while "A&&B"
  // stays as it is, because a doubled ampersand stands for a literal one.
  const qsizetype amp = text.indexOf(u'&');
  if (!label->buddy() && amp >= 0 && (amp + 1 >= text.size() || text[amp + 1] != u'&'))
    text.remove(amp, 1);
  return text;
}

// The root is the object the caller named, and the rest are its descendants. A root label skips
// the label branch and ends in the general one, so it keeps its ampersand and gets a hint.
void Translate(QObject* object, bool isRoot)
{
  const int tag = Tag(object);
  if (tag >= 0)
    return;
  const QString text = GetLangStr(-tag);
  const QString hint = GetLangStr(HintTextOffset - tag);

  if (auto* action = qobject_cast<QAction*>(object))
  {
    Control_SetText(action, text);
    // Must follow Control_SetText, because without a hint of its own the action's new caption,
    // less its ampersands, becomes the tool tip.
    const QString tip = hint.isEmpty() ? WithoutAmpersands(action->text()) : hint;
    if (!tip.isEmpty())
      action->setToolTip(tip);
    return;
  }
  if (auto* label = qobject_cast<QLabel*>(object); label && !isRoot)
  {
    Control_SetText(label, LabelText(label, text));
    return;
  }
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget)
    return;
  // A page of a tab control has its caption on the tab, not on the page widget, so it is set
  // through the tabs.
  if (!isRoot)
    if (IPageTabs* tabs = PageTabsOf(widget))
    {
      tabs->SetPageCaption(widget, QString(text).replace(u'\r', u'\n'));
      return;
    }
  if (auto* combo = qobject_cast<QComboBox*>(widget); combo && !combo->isEditable())
  {
    // A fixed list holds all its entries in one text, separated by carriage returns. Refilling it
    // loses the selection, so that is restored by position and limited to the new length: entry 2
    // of three becomes entry 1 when the new text has two.
    const int selected = combo->currentIndex();
    combo->clear();
    combo->addItems(text.split(u'\r'));
    combo->setCurrentIndex(std::min(selected, combo->count() - 1));
  }
  else if (combo)
    combo->lineEdit()->setPlaceholderText(text);
  else if (auto* edit = qobject_cast<QLineEdit*>(widget))
    edit->setPlaceholderText(text);
  else
    Control_SetText(widget, text);
  // An empty hint is set as well, which removes the one from the previous language.
  widget->setToolTip(hint);
}
}

void SetTag(QObject* object, int tag)
{
  object->setProperty(TagProperty, tag);
}

int Tag(const QObject* object)
{
  // An unset property converts to 0, which Translate leaves alone.
  return object->property(TagProperty).toInt();
}

QCheckBox* NewLangCheckBox(QWidget* parent, const char* name, int text)
{
  auto* box = new QCheckBox(parent);
  box->setObjectName(name);
  SetTag(box, -text);
  return box;
}

QLabel* NewLangLabel(QWidget* parent, int text, QWidget* buddy)
{
  auto* label = new QLabel(parent);
  SetTag(label, -text);
  if (buddy)
    label->setBuddy(buddy);
  return label;
}

// The specific classes are tried first and the window title after them, so a label shown as a
// window still answers with its label text. Anything else falls back to its "text" property, and
// null gives an empty string.
QString Control_GetText(const QObject* control)
{
  if (const auto* action = qobject_cast<const QAction*>(control))
    return action->text();
  if (const auto* label = qobject_cast<const QLabel*>(control))
    return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(control))
    return button->text();
  if (const auto* group = qobject_cast<const QGroupBox*>(control))
    return group->title();
  if (const auto* edit = qobject_cast<const QLineEdit*>(control))
    return edit->text();
  if (const auto* widget = qobject_cast<const QWidget*>(control); widget && widget->isWindow())
    return widget->windowTitle();
  return control ? control->property("text").toString() : QString();
}

void Control_SetText(QObject* control, const QString& text)
{
  // Line breaks are converted before the comparison; otherwise a text with carriage returns would
  // differ from what is shown every time and be set again.
  const QString shown = QString(text).replace(u'\r', u'\n');
  if (!control || Control_GetText(control) == shown)
    return;
  if (auto* action = qobject_cast<QAction*>(control))
    action->setText(shown);
  else if (auto* label = qobject_cast<QLabel*>(control))
    label->setText(shown);
  else if (auto* button = qobject_cast<QAbstractButton*>(control))
    button->setText(shown);
  else if (auto* group = qobject_cast<QGroupBox*>(control))
    group->setTitle(shown);
  else if (auto* edit = qobject_cast<QLineEdit*>(control))
    edit->setText(shown);
  else if (auto* widget = qobject_cast<QWidget*>(control); widget && widget->isWindow())
    widget->setWindowTitle(shown);
  else
    control->setProperty("text", shown);
}

void SetLangStr(QObject* component)
{
  if (!component)
    return;
  Translate(component, true);
  // findChildren searches all levels, so nested controls and actions owned by them are reached
  // too.
  for (QObject* child : component->findChildren<QObject*>())
    Translate(child, false);
}

void SetLangTag(QObject* object, int text)
{
  SetTag(object, -text);
  Translate(object, true);
}

void CreateLanguagesMenu(QMenu* parent, const std::function<void(int languageIndex)>& onChoose)
{
  parent->clear();
  auto* group = new QActionGroup(parent);
  group->setExclusive(true);
  std::vector<int> order(Languages().size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = static_cast<int>(i);
  // Only the indexes are sorted. If language 0 is "English" and language 1 "Deutsch", the order is
  // 1, 0, and each entry still carries its index in Languages().
  std::sort(order.begin(), order.end(), [](int a, int b) {
    return Languages()[a].Name.compare(Languages()[b].Name, Qt::CaseInsensitive) < 0;
  });
  for (int index : order)
  {
    QAction* action = parent->addAction(Languages()[index].Name);
    action->setCheckable(true);
    action->setChecked(index == CurrentLanguage());
    action->setActionGroup(group);
    // An index is never negative, so translating the menu leaves the language names as they are.
    SetTag(action, index);
    QObject::connect(action, &QAction::triggered, parent, [onChoose, index] { onChoose(index); });
  }
}

// The events are posted, so each is handled once control returns to the event loop, and Qt deletes
// them. The form class is matched by its name in the meta-object.
void PostLanguageChanged()
{
  // Windows, and the forms embedded in other windows (module views).
  for (QWidget* widget : QApplication::allWidgets())
    if (widget->isWindow() || widget->inherits("TLanguageForm"))
      QCoreApplication::postEvent(widget, new QEvent(LanguageChangedEvent));
}
