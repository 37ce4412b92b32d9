#include "base/receiptsettings.h"

#include "base/apppaths.h"
#include "base/inifile.h"
#include "base/settingskeys.h"

using namespace settingskeys;

ReceiptSettings ReceiptSettings::read()
{
    const IniFile ini = IniFile::load(AppPaths::settingsFile());
    ReceiptSettings s;
    s.shopName = ini.readString(kSection, kShopName, QString());
    s.footer = ini.readString(kSection, kFooter, QString());
    s.port = ini.readString(kSection, kPort, QString());
    s.print = ini.readBool(kSection, kPrintReceipts, false);
    s.preview = ini.readString(kSection, kPreview, QStringLiteral("是"));
    s.copies = ini.readString(kSection, kCopies, QStringLiteral("1"));
    s.width = ini.readString(kSection, kWidth, QStringLiteral("76"));
    return s;
}
