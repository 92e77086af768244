#pragma once
// Where the program keeps the port it starts with: the section "Startup" of
// its settings. The port dialog's OK stores port and baud, the axis search the
// baud it found, and the start-up reads both (default "0").

#include <QString>

namespace StartupSettings {
inline const QString Startup = QStringLiteral("Startup");
// The port number, or "USB" for the bridge.
inline const QString Backup_CommPort = QStringLiteral("Backup_CommPort");
// The baud text.
inline const QString Backup_Settings = QStringLiteral("Backup_Settings");
}  // namespace StartupSettings
