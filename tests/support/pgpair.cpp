#include "support/pgpair.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace {

// How long the making of the pair, a kill or a promotion may take at most
// before the test gives up on it (a busy machine is slow, never this slow).
constexpr int kMostWaitMs = 120'000;

// The state letter of a process in /proc, or 0 when it is gone.
char processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() ? line[close + 2] : 0;
}

qint64 parentOf(const QString &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() : 0;
}

} // namespace

PgPair::PgPair()
{
    m_synchronous = qEnvironmentVariable("VADAZORED_TEST_PG_STANDBY", QStringLiteral("sync")) != QLatin1String("async");
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // The servers run as the user postgres when the test runs as root: they
    // must reach their folders inside.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup
                                            | QFile::ExeOther);
    m_folder = m_dir.filePath(QStringLiteral("pair"));
    QProcess start;
    start.setProcessChannelMode(QProcess::SeparateChannels);
    start.start(QStringLiteral("/bin/sh"), {script(), QStringLiteral("--start"), m_folder});
    if (!start.waitForFinished(kMostWaitMs) || start.exitStatus() != QProcess::NormalExit || start.exitCode() != 0) {
        m_error = QStringLiteral("the pair did not start: ") + QString::fromLocal8Bit(start.readAllStandardError());
        start.kill();
        return;
    }
    for (const QString &line : QString::fromLocal8Bit(start.readAllStandardOutput()).split(u'\n')) {
        const QString name = line.section(u'=', 0, 0), value = line.section(u'=', 1);
        if (name == QLatin1String("VADAZORED_TEST_PG_PRIMARY"))
            m_primary = value;
        else if (name == QLatin1String("VADAZORED_TEST_PG_STANDBY_SERVER"))
            m_standby = value;
        else if (name == QLatin1String("VADAZORED_TEST_PG_PAIR"))
            m_both = value;
    }
    if (m_primary.isEmpty() || m_standby.isEmpty() || m_both.isEmpty())
        m_error = QStringLiteral("the pair's script said nothing of it");
}

bool PgPair::installed()
{
    return !QDir(QStringLiteral("/usr/lib/postgresql")).entryList({QStringLiteral("*")}, QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
}

PgPair::~PgPair()
{
    if (m_folder.isEmpty())
        return;
    // A process left frozen would not hear the stop.
    for (qint64 pid : {walReceiver(), walSender()}) {
        if (pid > 0)
            ::kill(pid_t(pid), SIGCONT);
    }
    QProcess stop;
    stop.start(QStringLiteral("/bin/sh"), {script(), QStringLiteral("--stop"), m_folder});
    stop.waitForFinished(kMostWaitMs);
}

QString PgPair::script() const
{
    return QStringLiteral(VADAZORED_SCRIPTS "/with-postgres-pair.sh");
}

QString PgPair::scalar(const QString &conninfo, const QString &statement, QString *error)
{
    static QAtomicInt counter;
    const QString name = QStringLiteral("pgpair-%1").arg(counter.fetchAndAddRelaxed(1));
    QString value, failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(conninfo);
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            QSqlQuery q(db);
            if (!q.exec(statement))
                failure = q.lastError().text();
            else if (q.next())
                value = q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (error)
        *error = failure;
    return value;
}

QList<qint64> PgPair::primaryProcesses() const
{
    QFile pidFile(m_folder + QStringLiteral("/primary/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return {};
    const qint64 postmaster = pidFile.readLine().trimmed().toLongLong();
    if (postmaster <= 0 || processState(postmaster) == 0)
        return {};
    QList<qint64> processes{postmaster};
    const QStringList all = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : all) {
        bool numeric = false;
        const qint64 id = pid.toLongLong(&numeric);
        if (numeric && parentOf(pid) == postmaster)
            processes << id;
    }
    return processes;
}

bool PgPair::killPrimary()
{
    const QList<qint64> processes = primaryProcesses();
    if (processes.isEmpty())
        return false;
    // Frozen first, all of them, so that none does anything more (sends the
    // standby more of the log, answers a client) while the others die.
    for (qint64 pid : processes)
        ::kill(pid_t(pid), SIGSTOP);
    for (qint64 pid : processes)
        ::kill(pid_t(pid), SIGKILL);
    const QDeadlineTimer deadline(kMostWaitMs);
    for (qint64 pid : processes) {
        for (;;) {
            const char state = processState(pid);
            if (state == 0 || state == 'Z') // its sockets are closed once it is a zombie
                break;
            if (deadline.hasExpired())
                return false;
            QThread::msleep(5);
        }
    }
    return true;
}

qint64 PgPair::walReceiver() const
{
    return scalar(m_standby, QStringLiteral("SELECT pid FROM pg_stat_wal_receiver")).toLongLong();
}

qint64 PgPair::walSender() const
{
    if (primaryProcesses().isEmpty())
        return 0;
    return scalar(m_primary, QStringLiteral("SELECT pid FROM pg_stat_replication")).toLongLong();
}

bool PgPair::promoteStandby(QString *error)
{
    const QString promoted =
        scalar(m_standby, QStringLiteral("SELECT pg_promote(true, %1)").arg(kMostWaitMs / 1000), error);
    if (promoted != QLatin1String("true"))
        return false;
    return scalar(m_standby, QStringLiteral("SELECT pg_is_in_recovery()"), error) == QLatin1String("false");
}
