// Desktop integration of the window program: opening a folder in the file
// manager and the per-user start-up entry.
//
// The start-up entry is an XDG autostart file, OrvanServer.desktop in
// $XDG_CONFIG_HOME/autostart (default ~/.config/autostart), whose Exec line
// starts the window hidden in the tray: the quoted program path + " --tray".
// Only the file's presence is ever read back.
//
// Thread rule: UI thread only (AbrirCarpeta uses Qt's desktop services).
// FijarInicio throws std::runtime_error with a Spanish message when the file
// cannot be written or removed; nothing else here throws.
#pragma once

#include <string>

// Opens `carpeta` in the desktop's file manager; when that fails, tries
// xdg-open once more. True when either succeeded.
bool AbrirCarpeta(const std::string& carpeta);

// Full path of the autostart file.
std::string RutaInicio();

// The Exec value that starts `programa` hidden in the tray, quoted and
// escaped as desktop entries require.
std::string LineaExecInicio(const std::string& programa);

// Whether the autostart file exists.
bool EstaEnInicio();

// Writes the autostart file for `programa` (replacing an older one) or
// removes it; removing an absent file does nothing.
void FijarInicio(bool activar, const std::string& programa);
