#pragma once

// The mail windows' part of the web module's host (foundation/ui/WebModule.h): the "cid:"
// pictures come from the attachment lists the windows on screen offer (CidSchemeHandler.h),
// and links followed in a body go where OpenMailLink sends them.
void PrepareMailWebHost();

// A function of the web module by its name, with the mail part of the host in place
// (Exception when the module cannot be loaded).
void* MailWebFunction(const char* Name);
