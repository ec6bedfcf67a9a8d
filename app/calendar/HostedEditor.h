#pragma once

#include <QLayout>
#include <QObject>
#include <QWidget>

class TAttachmentList;

// The event and to-do editors each host an editor of the other kind in a pane of their own
// when the user changes what the new item is; these are the steps both take alike.

// Puts a fresh editor, made once the one before is gone, in the host's pane. When the hosted
// editor closes by itself (saved, cancelled, Esc) while its pane is shown, the host closes too,
// as saved: what the user had was carried into the hosted editor.
template <class Editor, class Make>
void HostEditor(QWidget* host, QWidget* pane, Editor*& hosted, bool& closingSaved, Make make)
{
  delete hosted;
  Editor* editor = make();
  hosted = editor;
  editor->setParent(pane, Qt::Widget);
  pane->layout()->addWidget(editor);
  QObject::connect(editor, &QObject::destroyed, host, [host, pane, &hosted, &closingSaved](QObject* gone) {
    if (gone != hosted)
      return;
    hosted = nullptr;
    if (pane->isVisible())
    {
      closingSaved = true;
      host->close();
    }
  });
}

// Replaces the attachments of one item with copies of another's, as the hosted editor hands
// its item back.
void CarryAttachments(TAttachmentList& to, TAttachmentList& from);
