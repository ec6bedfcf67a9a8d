#pragma once

#include <QEvent>
#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QMenu;
class QObject;
class QWidget;

// Translating windows from the language file. A translatable object carries a negative
// tag (the "tag" property): its text is language text -tag and its hint (tool tip) text
// 10000 - tag, so tag -25 shows text 25 with hint 10025. Objects with a tag of 0 or
// more are left alone.

void SetTag(QObject* object, int tag);
int Tag(const QObject* object);  // 0 when none was set

// Controls that show language text `text` once their window is translated; the check box named
// for tests, the label the caption of its buddy.
QCheckBox* NewLangCheckBox(QWidget* parent, const char* name, int text);
QLabel* NewLangLabel(QWidget* parent, int text, QWidget* buddy = nullptr);

// A control's text: a label's or button's text, a group box's title, a window's title.
QString Control_GetText(const QObject* control);
// Sets it only when it differs, so unchanged controls do not repaint. The carriage
// returns that stand for line breaks in language texts become line breaks.
void Control_SetText(QObject* control, const QString& text);

// Translates the object and every object below it by their tags.
void SetLangStr(QObject* component);
// Tags the object with the language text and translates it now: it follows every later
// SetLangStr of a window it belongs to. A menu is reached through its menuAction().
void SetLangTag(QObject* object, int text);

// Fills the menu with one checkable entry per language, sorted by name, the current one
// checked; choosing one calls onChoose with the language's index.
void CreateLanguagesMenu(QMenu* parent, const std::function<void(int languageIndex)>& onChoose);

// Sent to every window and every TLanguageForm after the language was switched;
// TLanguageForm translates itself on it.
inline const QEvent::Type LanguageChangedEvent = static_cast<QEvent::Type>(QEvent::User + 10000);
void PostLanguageChanged();
