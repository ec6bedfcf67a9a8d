#pragma once

#include <functional>

class TAttachmFilesFrame;
class TLinksFrame;
class TZELKTabSheet;
class QToolButton;
class QWidget;

// The pages the event and to-do editors share: the item's attachment list filling its page and
// its related items filling theirs. The attachments' page takes the list's caption; Changed runs
// whenever that caption or the count of related items changes, which the page buttons show.
void MakeRelationPages(TZELKTabSheet& Attachments, TZELKTabSheet& References, TAttachmFilesFrame*& Files,
                       TLinksFrame*& Links, const std::function<void()>& Changed);

// The top bar's quick print button of both editors, named QuickPrintTBI. It prints the stored
// item as it is, so it takes no focus from the item's fields.
QToolButton* MakeQuickPrintButton(QWidget* Parent);
