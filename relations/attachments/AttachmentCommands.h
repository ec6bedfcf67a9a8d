#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class TAttachment;

// Opens one attachment. A linked file opens from its own path with the desktop's program; a
// linked file that is gone is reported (text 2321) and raises Exception("remove") when the
// user agrees to remove the attachment, Exception("dontremove") otherwise. Any other attachment
// opens from a private copy that is watched for changes (TFileRunThread); readOnly: the changes
// are never offered for storing.
void OpenAttachment(TAttachment& attachment, bool readOnly);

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
