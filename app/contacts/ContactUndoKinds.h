#pragma once

// Teaches the undo stack contacts and contact groups: a copy keeps the contact's picture and
// attachments, a group's copy its members too, and writing a copy back writes them whole.
void RegisterContactUndoKinds();
