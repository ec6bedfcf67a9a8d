#pragma once

// Tells the views now the program's own writes still waiting to be told (TNotifier::ItemChanged
// and ItemChangesTold, on the main thread; elsewhere it does nothing): the call queued for them
// finds nothing left. An editor that stored its item and closes has the views beneath merge it
// before they show what it uncovered, instead of after whatever the save left queued ahead of
// that call (the commands' states, a focus's repaint). Beside the record of the writes
// (ChangedItems.cpp), which hands them over.
void TellWrittenItemsNow();
