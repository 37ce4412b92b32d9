#include "db/backup.h"

#include "base/foldersync.h"
#include "db/database.h"
#include "db/dialect.h"
#include "db/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

namespace backup {

namespace {

constexpr qint64 kCopyChunk = 1 << 20;

RenameHook &renameHook()
{
    static RenameHook hook;
    return hook;
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A name for a file being made, hidden beside the file it will become (in
// the same folder, so that the rename is a rename, not a copy; short, so
// that a long chosen name does not make it too long).
QString temporaryBeside(const QString &path, const QString &purpose)
{
    return QFileInfo(path).absolutePath() + QStringLiteral("/.vadazored-") + purpose + u'-'
         + QUuid::createUuid().toString(QUuid::Id128);
}

void removeWithSideFiles(const QString &path)
{
    QFile::remove(path);
    for (const QString &side : dialect::companionFiles(path))
        QFile::remove(side);
}

// Puts a finished file in place under its final name, on disk once it
// answers true: the folder is synced after the rename.
bool renameInto(const QString &from, const QString &to, Existing existing)
{
    if (renameHook() && !renameHook()(from, to))
        return false;
    if (existing == Existing::Keep) {
        if (!QFile::rename(from, to)) // fails when "to" exists
            return false;
    } else {
        std::error_code error;
        std::filesystem::rename(std::filesystem::path(from.toStdU16String()),
                                std::filesystem::path(to.toStdU16String()), error);
        if (error)
            return false;
    }
    foldersync::syncFolderOf(to);
    return true;
}

// Copies the bytes of source into a new file at target, a working file that
// is read and removed again (not synced: it never outlives the work). copied
// is told the bytes copied so far after each chunk; false cancels (an empty
// error). What a failed copy wrote is the caller's to remove.
Status copyBytes(const QString &source, const QString &target,
                 const std::function<bool(qint64)> &copied = {})
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("无法读取文件“%1”").arg(shown(source))};
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return Error{QStringLiteral("无法写入文件“%1”").arg(shown(target))};
    QByteArray chunk;
    qint64 total = 0;
    while (!(chunk = in.read(kCopyChunk)).isEmpty()) {
        if (out.write(chunk) != chunk.size())
            return Error{QStringLiteral("无法写入文件“%1”").arg(shown(target))};
        total += chunk.size();
        if (copied && !copied(total))
            return Error{};
    }
    if (in.error() != QFileDevice::NoError)
        return Error{QStringLiteral("无法读取文件“%1”").arg(shown(source))};
    if (!out.flush())
        return Error{QStringLiteral("无法写入文件“%1”").arg(shown(target))};
    return {};
}

// A restore's files beside the database: the new database under a hidden
// name of its own, and beside it, under that name and this ending, the copy
// of the chosen file (with its journal or log) that it is built from.
const QString kRestorePurpose = QStringLiteral("restore");
const QString kReadingEnding = QStringLiteral(".source");
const QString kCopyPurpose = QStringLiteral("copy");

// The names of this program's temporary files: the purpose, a unique mark,
// and the engine's journals beside them.
QRegularExpression leftoverPattern(const QString &purpose, const QString &ending)
{
    return QRegularExpression(QStringLiteral(R"(^\.vadazored-%1-[0-9a-fA-F]{32}%2(-wal|-shm|-journal)?$)")
                                  .arg(purpose, QRegularExpression::escape(ending)));
}

const QString kAttachSource = QStringLiteral(R"(ATTACH DATABASE :file AS "source")");
// %1 the table, %2 its columns, %3 each column's value, checked.
const QString kCopyTable = QStringLiteral(R"(INSERT INTO main.%1 (%2) SELECT %3 FROM "source".%1)");
const QString kPageCount = QStringLiteral("PRAGMA page_count");
// How often the waiting thread tells how far a restore has come.
constexpr auto kProgressInterval = std::chrono::milliseconds(50);
const QString kSourcePageCount = QStringLiteral(R"(PRAGMA "source".page_count)");

// A restore's work runs on a thread of its own, while the calling thread
// waits and tells how far it has come. The steps, as the operator sees them
// go: the copy of the chosen file by its bytes, then the engine's work (the
// check of the file, the rows, the indexes) by the engine's steps, against
// what a file of that many pages takes. Each part has its share of the
// whole. A cancel ends the engine's statement at once.
class RestoreWork {
public:
    static constexpr qint64 kTotal = 1000;
    enum class Part { Copy, Check, Rows, Indexes };

    explicit RestoreWork(qint64 sourceBytes) : m_bytes(std::max<qint64>(1, sourceBytes)) {}

    // The calling thread.
    qint64 done() const { return m_done.load(); }
    void cancel()
    {
        const std::lock_guard guard(m_lock);
        m_cancelled = true;
        if (m_interrupt)
            m_interrupt();
    }

    // The work's thread.
    bool cancelled() const { return m_cancelled.load(); }
    void start(Part part, qint64 pages = 0)
    {
        m_part = part;
        m_ticks = 0;
        m_expectedTicks = std::max<qint64>(1, pages / pagesPerTick(part));
        advance(shareBefore(part));
    }
    bool copied(qint64 bytes)
    {
        advance(shareBefore(Part::Copy) + share(Part::Copy) * std::min(bytes, m_bytes) / m_bytes);
        return !cancelled();
    }
    // One tick of the engine in the current part.
    bool tick()
    {
        ++m_ticks;
        advance(shareBefore(m_part) + share(m_part) * std::min(m_ticks, m_expectedTicks) / m_expectedTicks);
        return !cancelled();
    }
    // What ends the statement running on the connection now; empty: none.
    void setInterrupt(std::function<void()> interrupt)
    {
        const std::lock_guard guard(m_lock);
        m_interrupt = std::move(interrupt);
        if (m_interrupt && m_cancelled)
            m_interrupt();
    }

private:
    // The shares, by what each part took on a large database.
    static qint64 share(Part part)
    {
        switch (part) {
        case Part::Copy:
            return 60;
        case Part::Check:
            return 120;
        case Part::Rows:
            return 370;
        case Part::Indexes:
            return 450;
        }
        return 0;
    }
    static qint64 shareBefore(Part part)
    {
        qint64 before = 0;
        for (Part p : {Part::Copy, Part::Check, Part::Rows, Part::Indexes}) {
            if (p == part)
                break;
            before += share(p);
        }
        return before;
    }
    // The pages of the file that the engine works through between two
    // ticks, about, in each part.
    static qint64 pagesPerTick(Part part)
    {
        switch (part) {
        case Part::Copy:
            return 1;
        case Part::Check:
            return 42;
        case Part::Rows:
            return 8;
        case Part::Indexes:
            return 31;
        }
        return 1;
    }
    void advance(qint64 done)
    {
        if (done > m_done.load())
            m_done.store(done);
    }

    const qint64 m_bytes;
    std::atomic<qint64> m_done{0};
    std::atomic<bool> m_cancelled{false};
    std::mutex m_lock;
    std::function<void()> m_interrupt; // guarded by m_lock
    Part m_part = Part::Copy;
    qint64 m_ticks = 0;
    qint64 m_expectedTicks = 1;
};

// A connection of the restore's own, on the work's thread: a cancel ends
// its statement; closed and removed when it goes.
class OwnConnection {
public:
    OwnConnection(const QString &name, const QString &path, RestoreWork &work) : m_name(name), m_work(work)
    {
        m_db = QSqlDatabase::addDatabase(dialect::driverName(), name);
        m_db.setDatabaseName(path);
    }
    ~OwnConnection()
    {
        m_work.setInterrupt({});
        dialect::watchStatements(m_db, nullptr);
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    OwnConnection(const OwnConnection &) = delete;
    OwnConnection &operator=(const OwnConnection &) = delete;

    bool open()
    {
        if (!m_db.open())
            return false;
        m_work.setInterrupt(dialect::interrupter(m_db));
        return true;
    }
    QSqlDatabase &db() { return m_db; }

private:
    QString m_name;
    RestoreWork &m_work;
    QSqlDatabase m_db;
};

// The reasons a chosen file is refused, as the operator reads them.
QString damaged(const QStringList &problems)
{
    return QStringLiteral("文件已损坏：") + problems.mid(0, 5).join(u'\n');
}

QString notThisSystems(const QString &why)
{
    return QStringLiteral("这不是本系统的数据库：") + why;
}

// Makes the copy of the chosen file read: its bytes, and the journal or log
// beside it as the engine would find it there.
Status copyChosenFile(const QString &source, const QString &reading, RestoreWork &progress)
{
    const auto copied = [&progress](qint64 bytes) { return progress.copied(bytes); };
    if (Status status = copyBytes(source, reading, copied); !status)
        return status;
    const QStringList sourceSides = dialect::companionFiles(source);
    const QStringList readingSides = dialect::companionFiles(reading);
    for (qsizetype i = 0; i < sourceSides.size(); ++i) {
        // The log's index is made again from the log.
        if (sourceSides[i].endsWith(QLatin1String("-shm")) || !QFileInfo(sourceSides[i]).isFile())
            continue;
        if (Status status = copyBytes(sourceSides[i], readingSides[i]); !status)
            return status;
    }
    // The copies become a database the engine writes to (its journal played
    // back, its log folded in), whatever the chosen file's permissions.
    for (const QString &file : QStringList{reading} + readingSides) {
        if (QFile::exists(file))
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    }
    return {};
}

// Opens the copy of the chosen file, with what the engine finds beside it,
// checks it, and brings an earlier layout to this one.
Status readyChosenFile(const QString &reading, RestoreWork &progress)
{
    const std::function<bool()> tick = [&progress] { return progress.tick(); };
    OwnConnection connection(QStringLiteral("vadazored-restore-source"), reading, progress);
    QSqlDatabase &db = connection.db();
    if (!connection.open())
        return Error{damaged({dialect::errorText(db.lastError())})};
    if (Status distrusted = dialect::distrustSchema(db); !distrusted)
        return distrusted;
    dialect::watchStatements(db, &tick);

    qint64 pages = 0;
    {
        QSqlQuery q(db);
        if (q.exec(kPageCount) && q.next())
            pages = q.value(0).toLongLong();
    }
    progress.start(RestoreWork::Part::Check, pages);
    const Result<QStringList> problems = dialect::integrityProblems(db, dialect::Check::Quick);
    if (progress.cancelled())
        return Error{};
    if (!problems)
        return problems.error();
    if (!problems->isEmpty())
        return Error{damaged(problems.value())};

    const Result<int> version = dialect::schemaVersion(db);
    if (!version)
        return version.error();
    if (version.value() > schema::kVersion)
        return Error{schema::newerVersionText(version.value())};
    if (Status verified = schema::verify(db); !verified)
        return Error{notThisSystems(verified.errorText())};
    if (version.value() < schema::kVersion) {
        if (Status upgraded = schema::upgrade(db); !upgraded)
            return progress.cancelled() ? Error{} : upgraded;
    }
    // Every column the rows are copied from, the ids and booking ids too.
    for (const QString &table : schema::tables()) {
        const Result<QStringList> present = dialect::columnsOf(db, table);
        if (!present)
            return present.error();
        for (const schema::Column &column : schema::layoutOf(table)) {
            if (!present->contains(column.name))
                return Error{notThisSystems(QStringLiteral("表“%1”中没有列“%2”").arg(table, column.name))};
        }
    }
    // Whole in its one file, for reading from the new database.
    return dialect::keepInOneFile(db);
}

// Builds the new database at target from the checked copy at reading, in
// one transaction.
Status buildRestoredDatabase(const QString &reading, const QString &target, RestoreWork &progress)
{
    const std::function<bool()> tick = [&progress] { return progress.tick(); };
    OwnConnection connection(QStringLiteral("vadazored-restore-build"), target, progress);
    QSqlDatabase &db = connection.db();
    if (!connection.open())
        return Error{dialect::errorText(db.lastError())};
    if (Status ready = dialect::prepareNewFile(db); !ready)
        return ready;
    if (Status distrusted = dialect::distrustSchema(db); !distrusted)
        return distrusted;
    if (Status registered = dialect::registerCheckedValues(db); !registered)
        return registered;
    QSqlQuery q(db);
    q.prepare(kAttachSource);
    q.bindValue(QStringLiteral(":file"), reading);
    if (!q.exec())
        return Error{dialect::errorText(q.lastError())};
    qint64 pages = 0;
    if (q.exec(kSourcePageCount) && q.next())
        pages = q.value(0).toLongLong();

    dialect::watchStatements(db, &tick);
    const auto failed = [&](const QString &text) -> Status {
        db.rollback();
        return progress.cancelled() ? Error{} : Error{text};
    };
    if (!db.transaction())
        return Error{dialect::errorText(db.lastError())};
    if (Status made = schema::createTables(db); !made)
        return failed(made.errorText());
    progress.start(RestoreWork::Part::Rows, pages);
    for (const QString &table : schema::tables()) {
        QStringList names;
        QStringList values;
        for (const schema::Column &column : schema::layoutOf(table)) {
            names << schema::quoted(column.name);
            values << dialect::checkedValue(table, column.name, column.type, column.required, schema::quoted(QStringLiteral("id")));
        }
        if (!q.exec(kCopyTable.arg(schema::quoted(table), names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")))))
            return failed(q.lastError().databaseText().isEmpty() ? dialect::errorText(q.lastError())
                                                                 : q.lastError().databaseText());
    }
    progress.start(RestoreWork::Part::Indexes, pages);
    if (Status indexed = schema::createIndexes(db); !indexed)
        return failed(indexed.errorText());
    if (!db.commit())
        return failed(dialect::errorText(db.lastError()));
    return {};
}

} // namespace

Status write(const QString &target, Existing existing)
{
    const QFileInfo info(target);
    if (!QFileInfo(info.absolutePath()).isDir())
        return Error{QStringLiteral("文件夹“%1”不存在").arg(shown(info.absolutePath()))};
    if (info.isDir())
        return Error{QStringLiteral("“%1”是一个文件夹").arg(shown(target))};
    if (existing == Existing::Keep && info.exists())
        return Error{QStringLiteral("文件“%1”已经存在").arg(shown(target))};

    QSqlDatabase db = Database::connection();
    const QString temporary = temporaryBeside(target, kCopyPurpose);
    Status status = dialect::copyDatabase(db, temporary);
    if (status && !renameInto(temporary, target, existing))
        status = Error{QStringLiteral("无法写入文件“%1”").arg(shown(target))};
    if (!status)
        removeWithSideFiles(temporary);
    return status;
}

Result<QString> prepareRestore(const QString &source, const QString &databasePath, const Progress &progress)
{
    if (!dialect::hasDatabaseHeader(source))
        return Error{QStringLiteral("“%1”不是数据库文件").arg(shown(source))};
    const QString target = temporaryBeside(databasePath, kRestorePurpose);
    const QString reading = target + kReadingEnding;
    RestoreWork work(QFileInfo(source).size());
    std::mutex lock;
    std::condition_variable finishedSignal;
    bool finished = false;
    Status status;
    std::thread worker([&] {
        Status outcome = copyChosenFile(source, reading, work);
        if (outcome)
            outcome = readyChosenFile(reading, work);
        if (outcome)
            outcome = buildRestoredDatabase(reading, target, work);
        removeWithSideFiles(reading);
        const std::lock_guard guard(lock);
        status = std::move(outcome);
        finished = true;
        finishedSignal.notify_all();
    });

    const auto report = [&](qint64 done) {
        if (progress && !work.cancelled() && !progress(done, RestoreWork::kTotal))
            work.cancel();
    };
    report(0);
    for (;;) {
        {
            std::unique_lock guard(lock);
            if (finishedSignal.wait_for(guard, kProgressInterval, [&] { return finished; }))
                break;
        }
        report(work.done());
    }
    worker.join();
    // A cancel at the very end counts too: the operator saw nothing done.
    if (status)
        report(RestoreWork::kTotal);
    if (!status || work.cancelled()) {
        removeWithSideFiles(target);
        if (work.cancelled())
            return QString();
        return status.error();
    }
    return target;
}

Status replaceDatabase(const QString &preparedCopy, const QString &databasePath)
{
    Database::close();
    // A journal of the old database left beside the new one would be played
    // back onto it at the next open.
    bool cleared = true;
    for (const QString &side : dialect::companionFiles(databasePath)) {
        if (QFile::exists(side) && !QFile::remove(side))
            cleared = false;
    }
    // Gone for good before the new file takes the name: a log that came back
    // after a power cut would be played onto the new file.
    if (cleared)
        foldersync::syncFolderOf(databasePath);
    if (cleared && renameInto(preparedCopy, databasePath, Existing::Replace))
        return {};
    discard(preparedCopy);
    const Status reopened = Database::open(databasePath);
    QString text = QStringLiteral("无法替换数据库文件“%1”").arg(shown(databasePath));
    if (!reopened)
        text += u'\n' + reopened.errorText();
    return Error{text};
}

void discard(const QString &preparedCopy)
{
    removeWithSideFiles(preparedCopy);
}

void removeLeftovers(const QString &databaseFolder, const QString &backupFolder)
{
    const auto removeMatching = [](const QString &folder, const QRegularExpression &pattern) {
        QDir dir(folder);
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (pattern.match(name).hasMatch())
                QFile::remove(dir.filePath(name));
        }
    };
    removeMatching(backupFolder, leftoverPattern(kCopyPurpose, QString()));
    removeMatching(databaseFolder, leftoverPattern(kRestorePurpose, QString()));
    removeMatching(databaseFolder, leftoverPattern(kRestorePurpose, kReadingEnding));
}

void setRenameHookForTesting(RenameHook hook)
{
    renameHook() = std::move(hook);
}

} // namespace backup
