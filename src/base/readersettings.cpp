#include "base/readersettings.h"

#include "base/apppaths.h"
#include "base/inifile.h"
#include "base/settingskeys.h"

ReaderSettings ReaderSettings::read()
{
    const IniFile ini = IniFile::load(AppPaths::settingsFile());
    ReaderSettings s;
    s.device = ini.readString(settingskeys::kSection, settingskeys::kReaderDevice, QString()).trimmed();
    return s;
}
