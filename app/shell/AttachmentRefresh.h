#pragma once

// Lets the attachment frames compare their lists with the vault on the views' refresh thread
// when attachments are stored on another connection. Once for the run; main thread.
void InstallAttachmentRefresh();
