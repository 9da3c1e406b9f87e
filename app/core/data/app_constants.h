#pragma once
// Names and folders that every part of TarvikApp shares.
#include <QString>

namespace tarvik::app {

// The shared key under the current user (exchange with the add-in, the user's Language);
// the same path under the local machine holds InstanceID and StandAlonePassword.
inline const QString AppRegKey = QStringLiteral("Software\\TarvikGroup\\Orbendat");
// Appended to the documents and public documents folders.
inline const QString AppFolderName = QStringLiteral("/Tarvik Group Orbendat/");
// Root element of the text files.
inline const QString TextRootName = QStringLiteral("TARVIK_APP_TEXT");

// The culture code in use until the settings say otherwise.
inline const QString kDefaultLanguageCode = QStringLiteral("de-DE");

}  // namespace tarvik::app
