#include "app/ledgercheckcommand.h"

#include "base/apppaths.h"
#include "base/databasesettings.h"
#include "db/database.h"
#include "domain/ledger/ledgercheck.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace ledgercheckcommand {

namespace {

void write(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

bool requested(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kOption) == 0)
            return true;
    }
    return false;
}

int run(int &argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vadazored"));
    // The database this counter works on: its file, or the server of [数据库].
    const Result<DatabaseSettings> where = DatabaseSettings::read();
    if (Status opened = where ? Database::openForReading(where.value()) : Status(where.error()); !opened) {
        write(stderr, QStringLiteral("无法核对账目：") + opened.errorText() + u'\n');
        return kCannotCheck;
    }
    const Result<LedgerReport> report = LedgerCheck::run();
    Database::close();
    if (!report) {
        write(stderr, QStringLiteral("无法核对账目：") + report.errorText() + u'\n');
        return kCannotCheck;
    }
    write(stdout, report->lines().join(u'\n') + u'\n');
    return report->balanced() ? kBalanced : kDifferences;
}

} // namespace ledgercheckcommand
