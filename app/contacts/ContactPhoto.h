#pragma once

#include <QString>
#include <functional>

class QWidget;
class TContact;

// The picture file to load as a contact's photo, chosen with the filter given; the file to save
// it to, proposed under Name. Empty when the user cancelled. Tests answer in place of a user.
extern std::function<QString(QWidget* Owner, const QString& Filter)> ChoosePictureToOpen;
extern std::function<QString(QWidget* Owner, const QString& Name, const QString& Filter)> ChoosePictureToSave;

// A picture file chosen (the dialog titled Title), read and cropped by the user becomes the
// contact's photo; the contact is not stored. False when the user cancelled or the file is no
// picture it could read (said in a message): the photo stays as it was.
bool LoadContactPhoto(QWidget* Owner, const QString& Title, TContact& Contact);
// The contact's photo written to a file the user chooses, in the format it came in; a file that
// cannot be written is said in a message.
void SaveContactPhoto(QWidget* Owner, const QString& Title, TContact& Contact);
