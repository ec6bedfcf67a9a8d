#include "app/notes/NoteStyles.h"

#include "foundation/core/ProgramFolders.h"
#include "richtext/NoteTabContent.h"

TNoteStyles& TNoteStyles::Instance()
{
  static TNoteStyles styles;
  return styles;
}

void TNoteStyles::EnsureLoaded()
{
  // The settings folder is set once in the program; a test gives each case its own.
  if (FLoaded && FFolder == Params::SettingsFolder)
    return;
  FFolder = Params::SettingsFolder;
  FStyles = LoadStyleTemplates(FFolder, NoteDefaultFont());
  FLoaded = true;
}

TRVStyleTemplateCollection& TNoteStyles::Templates()
{
  EnsureLoaded();
  return FStyles.Styles;
}

void TNoteStyles::SetChanged()
{
  EnsureLoaded();
  FStyles.Changed = true;
  emit TemplatesChanged();
}

void TNoteStyles::Save()
{
  EnsureLoaded();
  if (FStyles.Changed)
    SaveStyleTemplates(Params::SettingsFolder, FStyles);
}

void TNoteStyles::SetDefaultFont(const QFont& font)
{
  SetNoteDefaultFont(font);
  EnsureLoaded();
  const int index = FStyles.Styles.IndexOfName(DefaultStyleName);
  if (index >= 0)
    MakeDefaultTemplate(FStyles.Styles.Items[size_t(index)], font);
  emit TemplatesChanged();
}
