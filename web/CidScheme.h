#pragma once

class QWebEngineProfile;

// Pictures of HTML mail named by "cid:" addresses, served from the attachment lists the windows
// on screen offer (the host's CidData; mail/ui/CidSchemeHandler.h keeps the lists).

// Declares the "cid" scheme to the browser engine, before any profile is made.
void RegisterCidScheme();
// Serves "cid:" requests of the profile's pages (one handler per process, owned here).
void InstallCidHandler(QWebEngineProfile* Profile);
