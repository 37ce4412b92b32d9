#include "db/database.h"

#include "base/apppaths.h"
#include "base/foldersync.h"

#include "db/dialect.h"
#include "db/schema.h"
#include "db/sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <algorithm>
#include <optional>

const QString Database::kConnectionName = QStringLiteral("vadazored");

namespace {

struct OpenState {
    QString path;
    bool forWriting = false;
    bool createdNew = false;
    Database::OpenProblem problem = Database::OpenProblem::None;
    std::optional<DatabaseSettings> server; // set while the connection is a server's
    bool inTransaction = false;
    bool lineLost = false; // a failure showed the server's line gone
    QString serverInstance; // which run of which server the connection reached
};

// A server that does not answer is given up after this many seconds, unless
// the settings say otherwise (libpq waits for ever).
const QString kServerConnectTimeout = QStringLiteral("10");
const QString kServerApplicationName = QStringLiteral("vadazored");

OpenState &state()
{
    static OpenState s;
    return s;
}

// A new file is built under the database's name followed by this and a
// unique mark, then renamed into place.
const QString kBuildingMark = QStringLiteral(".new-");

Status refused(Database::OpenProblem problem, const QString &text)
{
    state().problem = problem;
    return Error{text};
}

// What a creation interrupted by a crash left behind (the half-made file and
// its journal): never a database anyone used.
void removeUnfinishedFiles(const QString &path)
{
    const QFileInfo info(path);
    QDir folder(info.absolutePath());
    const QStringList leftOvers = folder.entryList({info.fileName() + kBuildingMark + u'*'}, QDir::Files);
    for (const QString &name : leftOvers)
        QFile::remove(folder.filePath(name));
}

QString cannotWriteText(const QString &path)
{
    return QStringLiteral("数据库文件“%1”不能写入：文件或它所在的文件夹是只读的，或磁盘有写保护。"
                          "请检查文件夹“%2”的写入权限后重新打开软件。")
        .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
}

// The file and its folder must both be writable: the engine writes the file
// and keeps its log and journal beside it.
bool writable(const QString &path)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    return folder.isWritable() && (!file.exists() || file.isWritable());
}

// Makes a new database at path: built under a temporary name beside it and
// renamed into place once complete, so that a failed creation leaves nothing
// half-made behind.
Status createDatabaseFile(const QString &path)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return Error{QStringLiteral("无法创建文件夹“%1”").arg(info.absolutePath())};
    const QString temporary = path + kBuildingMark + QUuid::createUuid().toString(QUuid::Id128);
    const QString name = QStringLiteral("vadazored-create");
    Status status;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(dialect::driverName(), name);
        db.setDatabaseName(temporary);
        if (!db.open()) {
            status = Error{dialect::errorText(db.lastError())};
        } else {
            status = dialect::prepareNewFile(db);
            if (status.ok())
                status = schema::create(db);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (status.ok() && !QFile::rename(temporary, path))
        status = Error{QStringLiteral("无法创建数据库文件“%1”").arg(path)};
    // The new file is in place for good only once its folder is on disk.
    if (status.ok())
        foldersync::syncFolderOf(path);
    if (!status.ok()) {
        QFile::remove(temporary);
        for (const QString &companion : dialect::companionFiles(temporary))
            QFile::remove(companion);
    }
    return status;
}

// Opens the connection on an existing file and checks that the file is this
// system's database. Only reads: a file that is not a database, or another
// program's, is never written. (A journal or log left by a crash is
// recovered here, as on every open: that is what keeps an interrupted save
// from half-existing.)
Status connect(const QString &path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(dialect::driverName(), Database::kConnectionName);
    db.setDatabaseName(path);
    db.setConnectOptions(dialect::connectOptions());
    if (!db.open()) {
        const QSqlError error = db.lastError();
        return refused(dialect::failureOf(error) == dialect::Failure::ReadOnly ? Database::OpenProblem::CannotWrite
                                                                               : Database::OpenProblem::Other,
                       dialect::errorText(error));
    }
    if (Status verified = schema::verify(db); !verified)
        return refused(Database::OpenProblem::NotThisSystems, verified.errorText());
    const Result<int> version = dialect::schemaVersion(db);
    if (!version)
        return refused(Database::OpenProblem::Other, version.errorText());
    if (version.value() > schema::kVersion)
        return refused(Database::OpenProblem::Other, schema::newerVersionText(version.value()));
    return {};
}

QString serverDescription(const DatabaseSettings &settings)
{
    const QString parameters = settings.connectionString();
    return QStringLiteral("PostgreSQL：") + (parameters.isEmpty() ? QStringLiteral("（libpq 的默认设置）") : parameters);
}

// Which connection to a server: the program's own, which saves, or one that
// only reads (lists, finds, exports, reports, the ledger check).
enum class ServerUse { Saving, Reading };

const QString kSessionAttributes = QStringLiteral("target_session_attrs");
// Of several servers, the one that takes writes (the primary).
const QString kWritableServer = QStringLiteral("read-write");
// Of several servers, a standby when one answers, else the primary.
const QString kStandbyIfAny = QStringLiteral("prefer-standby");
// Of several servers, only a standby (whether one answers while no server
// takes writes).
const QString kStandbyOnly = QStringLiteral("standby");

// The libpq parameters of a connection to the server: the settings' own,
// with what the program adds when they do not say it: a bound on the wait
// for a server that does not answer, the program's name in the server's
// list of sessions, and, of several servers, which one to take.
QList<DatabaseSettings::Parameter> serverParameters(const DatabaseSettings &settings, ServerUse use)
{
    QList<DatabaseSettings::Parameter> parameters = settings.parameters;
    auto given = [&](const QString &keyword) {
        return std::any_of(parameters.begin(), parameters.end(), [&](const auto &p) { return p.first == keyword; });
    };
    auto set = [&](const QString &keyword, const QString &value) {
        for (auto &p : parameters) {
            if (p.first == keyword) {
                p.second = value;
                return;
            }
        }
        parameters.append({keyword, value});
    };
    if (!given(QStringLiteral("connect_timeout")))
        set(QStringLiteral("connect_timeout"), kServerConnectTimeout);
    if (!given(QStringLiteral("application_name")))
        set(QStringLiteral("application_name"), kServerApplicationName);
    if (use == ServerUse::Reading && settings.reading == DatabaseSettings::Reading::Standby)
        set(kSessionAttributes, kStandbyIfAny);
    else if (settings.serverCount() > 1 && !given(kSessionAttributes))
        set(kSessionAttributes, kWritableServer);
    return parameters;
}

// Parameters as a libpq connection string, every value quoted.
QString connectionStringOf(const QList<DatabaseSettings::Parameter> &parameters)
{
    DatabaseSettings s;
    s.parameters = parameters;
    return s.connectionString();
}

// Opens the program's connection to the server the settings name (one that
// only reads, for the ledger check from the command line, goes where the
// reading connections go). Every parameter goes
// to libpq as it stands, in the driver's options (the driver's own fields
// take one host and one port only).
Status connectServer(const DatabaseSettings &settings, ServerUse use)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(dialect::driverName(), Database::kConnectionName);
    db.setConnectOptions(connectionStringOf(serverParameters(settings, use)));
    if (!db.open()) {
        const QSqlError error = db.lastError();
        if (dialect::failureOf(error) == dialect::Failure::CannotOpen)
            return refused(Database::OpenProblem::Other, dialect::errorText(error));
        return refused(Database::OpenProblem::Other,
                       QStringLiteral("无法连接数据库服务器（%1）。\n数据库的信息：%2")
                           .arg(serverDescription(settings),
                                (error.databaseText().isEmpty() ? error.text() : error.databaseText()).trimmed()));
    }
    return {};
}

// Of several servers none takes writes: whether one of them answers as a
// standby (the primary is lost and the standby not yet promoted). Tried in
// the reverse order, where the standby of a pair is usually named, so that
// a primary whose machine is gone costs no second wait.
bool onlyStandbyAnswers(const DatabaseSettings &settings)
{
    QList<DatabaseSettings::Parameter> parameters = serverParameters(settings, ServerUse::Saving);
    for (auto &[keyword, value] : parameters) {
        if (keyword == QLatin1String("host") || keyword == QLatin1String("hostaddr")
            || (keyword == QLatin1String("port") && value.contains(u','))) {
            QStringList list = value.split(u',');
            std::reverse(list.begin(), list.end());
            value = list.join(u',');
        } else if (keyword == kSessionAttributes) {
            value = kStandbyOnly;
        }
    }
    const QString name = QStringLiteral("vadazored-standby-probe");
    bool answers = false;
    {
        QSqlDatabase probe = QSqlDatabase::addDatabase(dialect::driverName(), name);
        probe.setConnectOptions(connectionStringOf(parameters));
        answers = probe.open();
        probe.close();
    }
    QSqlDatabase::removeDatabase(name);
    return answers;
}

// On a server's connection: the tables of an empty database are made, in one
// transaction, by the first counter that gets there (the others wait for it
// and then find them made); a database with anything in it is only read
// until it is known to be this system's.
Status readyServerSchema(QSqlDatabase &db, bool mayCreate)
{
    const auto listed = dialect::tablesOf(db);
    if (!listed)
        return refused(Database::OpenProblem::Other, listed.errorText());
    if (listed->isEmpty() && mayCreate) {
        if (!db.transaction())
            return refused(Database::OpenProblem::Other, dialect::errorText(db.lastError()));
        Status made = dialect::holdCreationLock(db);
        if (made.ok()) {
            const auto again = dialect::tablesOf(db);
            if (!again)
                made = again.error();
            else if (again->isEmpty()) {
                made = schema::createInTransaction(db);
                if (made.ok())
                    state().createdNew = true;
            }
        }
        if (!made.ok()) {
            db.rollback();
            state().createdNew = false;
            return refused(Database::OpenProblem::Other, made.errorText());
        }
        if (!db.commit()) {
            state().createdNew = false;
            return refused(Database::OpenProblem::Other, dialect::errorText(db.lastError()));
        }
    }
    if (Status verified = schema::verify(db); !verified)
        return refused(Database::OpenProblem::Other, verified.errorText());
    const Result<int> version = dialect::schemaVersion(db);
    if (!version)
        return refused(Database::OpenProblem::Other, version.errorText());
    if (version.value() != schema::kVersion) {
        if (Status upgraded = schema::upgrade(db); !upgraded) // refuses: the server's tables are not ours
            return refused(Database::OpenProblem::Other, upgraded.errorText());
    }
    return {};
}

Status openServer(const DatabaseSettings &settings, bool forWriting)
{
    Database::close();
    state() = OpenState{};
    dialect::setEngine(dialect::Engine::PostgreSQL);
    const auto ready = [&]() -> Status {
        if (Status connected = connectServer(settings, forWriting ? ServerUse::Saving : ServerUse::Reading);
            !connected)
            return connected;
        QSqlDatabase db = Database::connection();
        if (Status schemaReady = readyServerSchema(db, forWriting); !schemaReady)
            return schemaReady;
        if (forWriting) {
            dialect::Failure failure = dialect::Failure::Other;
            if (Status probed = dialect::probeWritable(db, &failure); !probed)
                return refused(failure == dialect::Failure::ReadOnly ? Database::OpenProblem::CannotWrite
                                                                     : Database::OpenProblem::Other,
                               probed.errorText());
        }
        Status prepared = forWriting ? dialect::prepareConnection(db) : dialect::prepareReader(db);
        if (!prepared)
            return refused(Database::OpenProblem::Other, prepared.errorText());
        return {};
    };
    const Status status = ready();
    if (!status.ok()) {
        Database::OpenProblem problem = state().problem;
        const bool connected = Database::isOpen();
        Database::close();
        if (!connected && forWriting && settings.serverCount() > 1 && onlyStandbyAnswers(settings)) {
            state().problem = Database::OpenProblem::ServerSwitching;
            return Error{Database::kServerSwitching + QStringLiteral("\n数据库的信息：") + status.errorText()};
        }
        state().problem = problem;
        return status;
    }
    state().server = settings;
    state().path = serverDescription(settings);
    state().forWriting = forWriting;
    state().serverInstance = dialect::serverInstance(Database::connection());
    return {};
}

} // namespace

Status Database::open(const DatabaseSettings &settings)
{
    if (settings.engine == DatabaseSettings::Engine::PostgreSQL)
        return openServer(settings, true);
    return open(AppPaths::databaseFile());
}

Status Database::openForReading(const DatabaseSettings &settings)
{
    if (settings.engine == DatabaseSettings::Engine::PostgreSQL)
        return openServer(settings, false);
    return openForReading(AppPaths::databaseFile());
}

bool Database::onServer()
{
    return state().server.has_value();
}

QString Database::readingConnectionString()
{
    return state().server ? connectionStringOf(serverParameters(*state().server, ServerUse::Reading)) : QString();
}

QString Database::serverInstance()
{
    return state().serverInstance;
}

const QString Database::kServerSwitching = QStringLiteral(
    "数据库服务器正在切换：主服务器连不上，备用服务器还没有接替（它现在只能读取）。"
    "本次操作没有完成，没有记账。请稍后重试；如果一直这样，请通知管理员把备用服务器提升为主服务器。");

Status Database::ensureConnected()
{
    if (!state().server)
        return {};
    // A server that went away while the program stood idle (its machine
    // died, a standby took over) has closed the line: seen now, the action
    // reconnects instead of failing first.
    if (!state().inTransaction)
        dialect::takeIdleInput(connection());
    if (isOpen() && !lineLost())
        return {};
    if (state().inTransaction)
        return Error{dialect::failureMessage(dialect::Failure::ConnectionLost)};
    const DatabaseSettings settings = *state().server;
    const bool forWriting = state().forWriting;
    if (Status reopened = openServer(settings, forWriting); !reopened) {
        // Kept for the next try: the line may come back.
        state().server = settings;
        state().forWriting = forWriting;
        if (state().problem == OpenProblem::ServerSwitching)
            return reopened;
        return Error{QStringLiteral("与数据库服务器的连接断开了，重新连接没有成功。本次操作没有完成，请检查网络后重试。"
                                    "\n数据库的信息：") + reopened.errorText()};
    }
    return {};
}

void Database::noteFailure(const QSqlError &error)
{
    if (state().server && dialect::failureOf(error) == dialect::Failure::ConnectionLost)
        state().lineLost = true;
}

bool Database::lineLost()
{
    return state().server && (state().lineLost || dialect::connectionLost(connection()));
}

void Database::setInTransaction(bool open)
{
    state().inTransaction = open;
}

Status Database::open(const QString &path)
{
    close();
    dialect::setEngine(dialect::Engine::SQLite);
    state() = OpenState{};
    const QFileInfo info(path);
    removeUnfinishedFiles(path);
    if (!info.exists()) {
        if (Status created = createDatabaseFile(path); !created) {
            return refused(writable(path) ? OpenProblem::Other : OpenProblem::CannotWrite,
                           writable(path) ? created.errorText() : cannotWriteText(path));
        }
        state().createdNew = true;
    } else if (!info.isFile() || info.size() == 0) {
        return refused(OpenProblem::NotThisSystems, QStringLiteral("“%1”不是本系统的数据库").arg(path));
    }
    if (!writable(path))
        return refused(OpenProblem::CannotWrite, cannotWriteText(path));

    const auto ready = [&path]() -> Status {
        if (Status connected = connect(path); !connected)
            return connected;
        QSqlDatabase db = connection();
        // A file the engine cannot write (or that another program keeps
        // locked) is found now, not at the first save.
        dialect::Failure failure = dialect::Failure::Other;
        QString engineText;
        if (Status probed = dialect::probeWritable(db, &failure, &engineText); !probed) {
            if (failure == dialect::Failure::ReadOnly || failure == dialect::Failure::CannotOpen)
                return refused(OpenProblem::CannotWrite,
                               cannotWriteText(path) + QStringLiteral("\n数据库的信息：") + engineText);
            return refused(OpenProblem::Other, probed.errorText());
        }
        // An earlier layout is upgraded in the file's own journal mode (a
        // rollback journal for files of the first layout), then the
        // connection gets its write-ahead log.
        if (Status upgraded = schema::upgrade(db); !upgraded)
            return refused(OpenProblem::Other, upgraded.errorText());
        if (Status prepared = dialect::prepareConnection(db); !prepared)
            return refused(OpenProblem::Other, prepared.errorText());
        return {};
    };
    const Status status = ready();
    if (!status.ok()) {
        const OpenProblem problem = state().problem;
        close();
        state().problem = problem;
        return status;
    }
    state().path = path;
    state().forWriting = true;
    return {};
}

Status Database::openForReading(const QString &path)
{
    close();
    dialect::setEngine(dialect::Engine::SQLite);
    state() = OpenState{};
    const QFileInfo info(path);
    if (!info.exists())
        return refused(OpenProblem::Other, QStringLiteral("没有找到数据库文件“%1”").arg(QDir::toNativeSeparators(path)));
    if (!info.isFile() || info.size() == 0)
        return refused(OpenProblem::NotThisSystems, QStringLiteral("“%1”不是本系统的数据库").arg(path));
    const auto ready = [&path]() -> Status {
        if (Status connected = connect(path); !connected)
            return connected;
        QSqlDatabase db = connection();
        if (Status prepared = dialect::prepareReader(db); !prepared)
            return refused(OpenProblem::Other, prepared.errorText());
        return {};
    };
    const Status status = ready();
    if (!status.ok()) {
        const OpenProblem problem = state().problem;
        close();
        state().problem = problem;
        return status;
    }
    state().path = path;
    return {};
}

Status Database::reopen()
{
    const OpenState previous = state();
    if (previous.server)
        return openServer(*previous.server, previous.forWriting);
    if (previous.path.isEmpty())
        return Error{QStringLiteral("数据库没有打开")};
    return previous.forWriting ? open(previous.path) : openForReading(previous.path);
}

void Database::close()
{
    sql::forgetPreparedCommands();
    if (QSqlDatabase::contains(kConnectionName)) {
        {
            QSqlDatabase db = QSqlDatabase::database(kConnectionName, false);
            if (db.isOpen())
                (void)dialect::checkpoint(db); // if busy, the engine folds the rest when the last connection closes
            db.close();
        }
        QSqlDatabase::removeDatabase(kConnectionName);
    }
    state().path.clear();
    state().forWriting = false;
    state().server.reset();
    state().inTransaction = false;
}

bool Database::isOpen()
{
    return QSqlDatabase::contains(kConnectionName)
        && QSqlDatabase::database(kConnectionName, false).isOpen();
}

QSqlDatabase Database::connection()
{
    return QSqlDatabase::database(kConnectionName, false);
}

QString Database::path()
{
    return state().path;
}

bool Database::createdNew()
{
    return state().createdNew;
}

Database::OpenProblem Database::lastOpenProblem()
{
    return state().problem;
}

Status Database::checkpoint()
{
    if (!isOpen())
        return Error{QStringLiteral("数据库没有打开")};
    QSqlDatabase db = connection();
    return dialect::checkpoint(db);
}

namespace {

// Two decimal digits, as the stored forms write them.
void twoDigits(char16_t *at, int value)
{
    at[0] = char16_t(u'0' + value / 10);
    at[1] = char16_t(u'0' + value % 10);
}

} // namespace

// Written out digit by digit: a save writes a day and a time, an import
// hundreds of thousands, and the formatting of QDate::toString costs more
// than the rest of a row.
QVariant Database::dateValue(const QDate &date)
{
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    if (!date.isValid() || year < 1 || year > 9999)
        return date.toString(Qt::ISODate);
    char16_t text[10];
    twoDigits(text, year / 100);
    twoDigits(text + 2, year % 100);
    text[4] = u'-';
    twoDigits(text + 5, month);
    text[7] = u'-';
    twoDigits(text + 8, day);
    return QString(reinterpret_cast<const QChar *>(text), 10);
}

QVariant Database::timeValue(const QTime &time)
{
    if (!time.isValid())
        return time.toString(QStringLiteral("HH:mm:ss"));
    char16_t text[8];
    twoDigits(text, time.hour());
    text[2] = u':';
    twoDigits(text + 3, time.minute());
    text[5] = u':';
    twoDigits(text + 6, time.second());
    return QString(reinterpret_cast<const QChar *>(text), 8);
}

QDate Database::toDate(const QVariant &stored)
{
    return QDate::fromString(stored.toString().left(10), Qt::ISODate);
}

QTime Database::toTime(const QVariant &stored)
{
    return QTime::fromString(stored.toString().left(8), QStringLiteral("HH:mm:ss"));
}
