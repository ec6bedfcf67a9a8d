#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QWidget;
class TDB;
class TAttachment;
class TAttachmentList;
class TAttachmentView;
class TZELKItem;

// A language text as a command's caption, its accelerator mark dropped.
QString AttachmentActionText(int id);
// The captions of a frame's commands on its attachments: open, save as, add and delete (the
// frames word delete differently, deleteText).
void SetAttachmentCommandTexts(QAction* open, QAction* saveAs, QAction* add, QAction* remove, int deleteText);

// Opens one attachment. A linked file opens from its own path with the desktop's program; a
// linked file that is gone is reported (text 2321) and raises Exception("remove") when the
// user agrees to remove the attachment, Exception("dontremove") otherwise. Any other attachment
// opens from a private copy that is watched for changes (TFileRunThread); readOnly: the changes
// are never offered for storing.
// A calendar file (".ics", ".ical", ".ifb", ".icalendar", ".vcs") attached to a message goes to
// the calendar file opener instead, when one is installed, and its answer is returned; anything
// else answers true.
bool OpenAttachment(TAttachment& attachment, bool readOnly);

// Opens a stored or mailed message file (".eml") in the program's own message window. The mail
// windows install it; it answers false when it leaves the file to the desktop (messages are
// not offered), and raises Exception for a file it cannot show.
using TMessageFileOpener = std::function<bool(TAttachment& attachment)>;
void SetMessageFileOpener(TMessageFileOpener opener);

// Takes a calendar file attached to a message into the vault (an invitation, a saved event);
// true when something was imported and kept. The mail windows install it.
using TCalendarFileOpener = std::function<bool(TAttachment& attachment)>;
void SetCalendarFileOpener(TCalendarFileOpener opener);

// Writes the attachment's bytes to a new file at path that only the user may read and write.
// False when a file of that name is there already (it is left alone); Exception when the file
// cannot be made or written, and then no file is left.
bool WritePrivateCopy(TAttachment& attachment, const QString& path);

// The attachment has bytes to save: it is stored, or links a file the program made in its
// private temporary folder.
bool CanSaveAttachment(const TAttachment& attachment);

// Asks for a file name (chooseName gets the suggested name and answers the chosen path, empty
// when cancelled) and writes the attachment's bytes there. A link to a file outside the
// private temporary folder has no bytes of its own: nothing happens. False when nothing was
// written.
bool SaveAttachment(TAttachment& attachment, const std::function<QString(const QString& suggested)>& chooseName);

// Every file lies directly in the private temporary folder (files the program made itself);
// also true for no files.
bool AllFilesFromTemp(const QStringList& files);

// Opens the attachment as OpenAttachment does and answers true when its linked file is gone and
// the user agreed to remove it. Any other failure (a copy that cannot be written) is shown; a
// kept broken link is no failure.
bool OpenAttachmentAskingRemove(TAttachment& attachment, bool readOnly);

// The desktop's icon for the file's type; a stored file has only its name to go by.
QIcon AttachmentFileIcon(const QWidget* owner, const QString& fileName);

// Settles how files are added when mode is TAttachmentsFrame::amAsk: files the program put in
// its own temporary folder are copies already and are stored without a question; otherwise ask
// answers false on Cancel or sets the mode. False: nothing is to be added.
bool ChooseAddMode(const QStringList& files, int& mode, const std::function<bool(int& mode)>& ask);

// Adds the files to the list: copies (amAttach; a folder gives its plain files, and the same
// file, by name and size, is taken once) or links to them (any other mode; full paths, in one
// transaction). storeInDB: written to the vault at once, else held in memory for the host.
// A copy that fails leaves nothing half-added; failures are shown. True when the list grew.
bool AddAttachmentFiles(TAttachmentList& list, const QStringList& files, int mode, bool storeInDB);

// Sorts the list in place by the view's sort keys (then name, then date, newest first).
void SortAttachments(TAttachmentList& list, TAttachmentView& view);

// The module whose settings an item's attachment frames follow; -1 for no item.
int AttachmentModule(int64_t idParent);

// The usual dialogs behind the frames' seams: the store-or-link question (false on Cancel, else
// mode is amAttach or amLink) and the save dialog, starting in [Files] LastExportDir.
bool AskAddMode(QWidget* owner, int& mode);
QString ChooseSaveName(QWidget* owner, const QString& suggested);
