#pragma once

#include <QStringList>
#include <cstdint>

class TAttachmentList;
class TDB;

// What both attachment panels of an item window offer the editors beside them: files dropped
// on a text field go to the item through the panel. Panels are widgets that also derive from
// this interface, so an editor finds them among the widgets of its window.
class TAttachmentsFrame
{
public:
  // How AddFiles takes the files.
  static constexpr int amAttach = 0;  // copies become attachments
  static constexpr int amLink = 1;    // attachments that link to the given files
  static constexpr int amAsk = -1;    // the panel decides (it asks the user)

  virtual ~TAttachmentsFrame() = default;

  // Shows the attachments of the item idParent of the vault (0: none, and nothing can be
  // changed); readOnly: nothing can be changed, disableAdd: nothing can be added.
  virtual void Load(TDB& db, int64_t idParent, bool readOnly, bool disableAdd) = 0;
  // Adds the files to the panel's item in the mode; focus moves to the panel when asked.
  virtual void AddFiles(const QStringList& files, int mode, bool focus) = 0;
  // The panel's own command to choose files and add them.
  virtual void AddBtnClick() = 0;
  virtual bool ReadOnly() const = 0;
  // The list shown (the bound item's, or the panel's own); null before a Load.
  virtual TAttachmentList* GetAttachments() const = 0;
  // Shows the list again after it changed.
  virtual void UpdateAttachments() = 0;
  virtual void LanguageChanged() = 0;
};
