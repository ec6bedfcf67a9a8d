#pragma once

class QPrinter;
class QWidget;
class TMessage;

// Prints a message's print document (mail/html/MessagePrint.h) with the page footer drawn by
// us. Prompt asks for the printer and its settings first (the print dialog over Owner);
// ShowStatus shows the status window while the document is made, whose cancel skips the
// printing. ShowAllImages: the user chose to see this message's remote pictures. The pictures
// are copied into temporary files for the renderer and deleted afterwards, whatever happens.
// True when the pages went to the printer; false for a message that is not loaded, a
// cancelled dialog or status.
bool PrintMessage(TMessage& Message, bool Prompt, bool ShowStatus, bool ShowAllImages, QPrinter& Printer,
                  QWidget* Owner);
// The same on the run's printer, which keeps the user's choices until the program ends.
bool PrintMessage(TMessage& Message, bool Prompt, bool ShowStatus, bool ShowAllImages = false,
                  QWidget* Owner = nullptr);
