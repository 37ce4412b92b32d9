#pragma once

// Qt's own texts in Chinese: the buttons of message boxes (确定, 取消), the
// file dialogs, the print preview. Qt's translation (Debian package
// qt6-translations-l10n) is loaded from Qt's translations folder.
namespace qttranslation {

// Installs the translation on the running application; false when it is
// not installed on this machine (Qt then speaks English).
bool install();

} // namespace qttranslation
