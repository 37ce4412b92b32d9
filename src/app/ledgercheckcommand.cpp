#include "app/ledgercheckcommand.h"

#include "app/commandline.h"
#include "base/apppaths.h"
#include "base/databasesettings.h"
#include "db/database.h"
#include "domain/ledger/ledgercheck.h"

#include <QCoreApplication>

#include <cstdio>

namespace ledgercheckcommand {

bool requested(int argc, char **argv)
{
    return commandline::has(argc, argv, kOption);
}

int run(int &argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vadazored"));
    // The database this counter works on: its file, or the server of [数据库].
    const Result<DatabaseSettings> where = DatabaseSettings::read();
    if (Status opened = where ? Database::openForReading(where.value()) : Status(where.error()); !opened) {
        commandline::write(stderr, QStringLiteral("无法核对账目：") + opened.errorText() + u'\n');
        return kCannotCheck;
    }
    const Result<LedgerReport> report = LedgerCheck::run();
    Database::close();
    if (!report) {
        commandline::write(stderr, QStringLiteral("无法核对账目：") + report.errorText() + u'\n');
        return kCannotCheck;
    }
    commandline::write(stdout, report->lines().join(u'\n') + u'\n');
    return report->balanced() ? kBalanced : kDifferences;
}

} // namespace ledgercheckcommand
