#include "db/schema.h"

#include "base/permissions.h"
#include "db/dialect.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace schema {

namespace {

using dialect::ColumnType;

// A table as the program makes it. Column types stand as {key}, {money},
// {text}, {caseless} and {flag}: the engine spells them (dialect). Money
// columns hold whole numbers of 1/10000 yuan; dates and times are text in ISO
// order; card numbers and operator ids, wherever they stand, compare without
// regard to letter case.
struct Index {
    const char *name;
    bool unique;
    const char *columns;
    const char *where = nullptr; // a partial index: the rows it holds
};
struct Table {
    QString name;
    const char *body;
    QList<Index> indexes;
};

const QList<Table> &layout()
{
    static const QList<Table> tables{
        {kCards, R"(
            "id" {key},
            "卡号" {caseless} NOT NULL,
            "金额" {money} NOT NULL DEFAULT 0,
            "使用单位" {text},
            "姓名" {text},
            "性别" {text},
            "密码" {text},
            "备注" {text})",
         {{"卡信息_卡号", true, R"("卡号")"}}},
        // The journal's card number index carries the amount, so that a
        // card's journal sum is read from the index alone (the ledger check).
        {kJournal, R"(
            "id" {key},
            "实收金额" {money},
            "姓名" {text},
            "性别" {text},
            "备注" {text},
            "卡号" {caseless},
            "使用单位" {text},
            "操作类别" {text},
            "金额" {money},
            "日期" {text},
            "时间" {text},
            "经手人" {caseless},
            "记账号" {text})",
         {{"流水_卡号", false, R"("卡号", "金额")"}, {"流水_日期", false, R"("日期")"},
          {"流水_记账号", false, R"("记账号")", R"("记账号" IS NOT NULL)"}}},
        {kCollections, R"(
            "id" {key},
            "备注" {text},
            "金额" {money},
            "日期" {text},
            "时间" {text},
            "类别" {text},
            "经手人" {caseless})",
         {{"收款记录_日期", false, R"("日期")"}}},
        {kOperators, R"(
            "id" {key},
            "操作员" {caseless} NOT NULL,
            "姓名" {text},
            "密码" {text},
            "1" {flag}, "2" {flag}, "3" {flag}, "4" {flag}, "5" {flag}, "6" {flag}, "7" {flag},
            "8" {flag}, "9" {flag}, "10" {flag}, "11" {flag}, "12" {flag}, "13" {flag})",
         {{"操作员_操作员", true, R"("操作员")"}}},
    };
    return tables;
}

QString createTable(const Table &table, const QString &name)
{
    QString body = QString::fromUtf8(table.body);
    body.replace(QStringLiteral("{key}"), dialect::columnType(ColumnType::Key))
        .replace(QStringLiteral("{money}"), dialect::columnType(ColumnType::Money))
        .replace(QStringLiteral("{text}"), dialect::columnType(ColumnType::Text))
        .replace(QStringLiteral("{caseless}"), dialect::columnType(ColumnType::CaselessText))
        .replace(QStringLiteral("{flag}"), dialect::columnType(ColumnType::Flag));
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(name), body);
}

QString createIndex(const Table &table, const Index &index)
{
    QString statement = QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                            .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(),
                                 quoted(QString::fromUtf8(index.name)), quoted(table.name),
                                 QString::fromUtf8(index.columns));
    if (index.where)
        statement += QStringLiteral(" WHERE ") + QString::fromUtf8(index.where);
    return statement;
}

// Upgrading: each table is built anew beside the old one under this name,
// filled from it, and takes its place.
const QString kUpgradeSuffix = QStringLiteral("_升级");
const QString kCopyRows = QStringLiteral("INSERT INTO %1 (%3) SELECT %3 FROM %2");
const QString kDropTable = QStringLiteral("DROP TABLE %1");
const QString kAddColumn = QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3");
const QString kRenameTable = QStringLiteral("ALTER TABLE %1 RENAME TO %2");
// The keys that only letter case told apart, every spelling of them.
const QString kKeysAlikeButForCase = QStringLiteral(
    "SELECT %1 FROM %2 WHERE %1 IN (SELECT %1 FROM %2 GROUP BY %1 HAVING COUNT(*) > 1) ORDER BY %1");
constexpr int kMostKeysNamed = 20;

const QString kInsertAdministrator = QStringLiteral(
    R"(INSERT INTO "操作员" ("操作员", "姓名", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13")
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))");

QString quotedColumns(const QString &table)
{
    QStringList list{quoted(QStringLiteral("id"))};
    for (const QString &column : columns(table))
        list << quoted(column);
    return list.join(QStringLiteral(", "));
}

// A unique index that cannot be made: the keys that repeat (letter case
// ignored), every spelling of them; empty with the engine's error when they
// cannot be read.
QStringList repeatedKeys(QSqlDatabase &db, const Table &table, const Index &index, QString *error)
{
    const QString column = QString::fromUtf8(index.columns);
    QSqlQuery q(db);
    QStringList keys;
    if (q.exec(kKeysAlikeButForCase.arg(column, quoted(table.name)))) {
        while (q.next() && keys.size() < kMostKeysNamed)
            keys << q.value(0).toString();
    }
    *error = dialect::errorText(q.lastError());
    return keys;
}

QString keyName(const Table &table)
{
    return table.name == kOperators ? QStringLiteral("操作员编号") : QStringLiteral("卡号");
}

// Upgrading: the keys are alike but for letter case.
QString keysAlikeMessage(QSqlDatabase &db, const Table &table, const Index &index)
{
    QString error;
    const QStringList keys = repeatedKeys(db, table, index, &error);
    if (keys.isEmpty())
        return error;
    return QStringLiteral("数据库升级失败：以下%1只有字母大小写不同，升级后将不能区分：%2。数据库没有改动，"
                          "请用原来的程序修改其中的%1后再打开本程序。")
        .arg(keyName(table), keys.join(QStringLiteral("、")));
}

// Rows from elsewhere: the keys repeat.
QString repeatedKeysMessage(QSqlDatabase &db, const Table &table, const Index &index)
{
    QString error;
    QStringList keys = repeatedKeys(db, table, index, &error);
    keys.removeDuplicates();
    if (keys.isEmpty())
        return error;
    return QStringLiteral("表“%1”中有重复的%2（字母大小写不同也算重复）：%3")
        .arg(table.name, keyName(table), keys.join(QStringLiteral("、")));
}

Status execAll(QSqlDatabase &db, const QStringList &statements)
{
    QSqlQuery q(db);
    for (const QString &statement : statements) {
        if (!q.exec(statement))
            return Error{dialect::errorText(q.lastError())};
    }
    return {};
}

} // namespace

QList<dialect::TableIndex> indexes()
{
    QList<dialect::TableIndex> list;
    for (const Table &table : layout()) {
        for (const Index &index : table.indexes)
            list.append({QString::fromUtf8(index.name), table.name,
                         index.where ? QString::fromUtf8(index.where) : QString()});
    }
    return list;
}

QStringList tables()
{
    return {kCards, kJournal, kCollections, kOperators};
}

QStringList columns(const QString &table)
{
    if (table == kCards)
        return {QStringLiteral("卡号"), QStringLiteral("金额"), QStringLiteral("使用单位"),
                QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("密码"),
                QStringLiteral("备注")};
    if (table == kJournal)
        return {QStringLiteral("实收金额"), QStringLiteral("姓名"), QStringLiteral("性别"),
                QStringLiteral("备注"), QStringLiteral("卡号"), QStringLiteral("使用单位"),
                QStringLiteral("操作类别"), QStringLiteral("金额"), QStringLiteral("日期"),
                QStringLiteral("时间"), QStringLiteral("经手人")};
    if (table == kCollections)
        return {QStringLiteral("备注"), QStringLiteral("金额"), QStringLiteral("日期"),
                QStringLiteral("时间"), QStringLiteral("类别"), QStringLiteral("经手人")};
    if (table == kOperators) {
        QStringList c{QStringLiteral("操作员"), QStringLiteral("姓名"), QStringLiteral("密码")};
        for (int f = 1; f <= permissions::kFlagCount; ++f)
            c << QString::number(f);
        return c;
    }
    return {};
}

QString quoted(const QString &identifier)
{
    QString escaped = identifier;
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

Status create(QSqlDatabase &db)
{
    if (!db.transaction())
        return Error{dialect::errorText(db.lastError())};
    if (Status made = createInTransaction(db); !made) {
        db.rollback();
        return made;
    }
    if (!db.commit())
        return Error{dialect::errorText(db.lastError())};
    return {};
}

Status createInTransaction(QSqlDatabase &db)
{
    if (Status made = createTables(db); !made)
        return made;
    if (Status made = createIndexes(db); !made)
        return made;
    QSqlQuery q(db);
    q.prepare(kInsertAdministrator);
    q.addBindValue(permissions::kAdministratorId);
    q.addBindValue(permissions::kAdministratorName);
    for (int f = 1; f <= permissions::kFlagCount; ++f)
        q.addBindValue(true);
    if (!q.exec())
        return Error{dialect::errorText(q.lastError())};
    return {};
}

Status createTables(QSqlDatabase &db)
{
    QStringList statements = dialect::preparationStatements();
    for (const Table &table : layout())
        statements << createTable(table, table.name);
    statements << dialect::setSchemaVersionStatement(kVersion);
    return execAll(db, statements);
}

Status createIndexes(QSqlDatabase &db)
{
    QSqlQuery q(db);
    for (const Table &table : layout()) {
        for (const Index &index : table.indexes) {
            if (!q.exec(createIndex(table, index)))
                return Error{index.unique ? repeatedKeysMessage(db, table, index) : dialect::errorText(q.lastError())};
        }
    }
    return {};
}

QList<Column> layoutOf(const QString &table)
{
    static const QHash<QString, ColumnType> types{
        {QStringLiteral("key"), ColumnType::Key},        {QStringLiteral("money"), ColumnType::Money},
        {QStringLiteral("text"), ColumnType::Text},      {QStringLiteral("caseless"), ColumnType::CaselessText},
        {QStringLiteral("flag"), ColumnType::Flag},
    };
    // "name" {type} and what follows it up to the next column.
    static const QRegularExpression column(QStringLiteral(R"re("([^"]+)"\s+\{(\w+)\}([^,]*))re"));
    QList<Column> list;
    for (const Table &t : layout()) {
        if (t.name != table)
            continue;
        auto it = column.globalMatch(QString::fromUtf8(t.body));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const ColumnType type = types.value(m.captured(2), ColumnType::Text);
            list.append({m.captured(1), type,
                         type == ColumnType::Key || type == ColumnType::Flag
                             || m.captured(3).contains(QLatin1String("NOT NULL"))});
        }
    }
    return list;
}

QString newerVersionText(int version)
{
    return QStringLiteral("数据库由较新版本的程序建立（版本 %1），本程序不能使用它").arg(version);
}

Status verify(QSqlDatabase &db)
{
    const auto listed = dialect::tablesOf(db);
    if (!listed)
        return listed.error();
    const QStringList &present = listed.value();
    if (dialect::engine() == dialect::Engine::PostgreSQL) {
        for (const QString &table : present) {
            if (!tables().contains(table))
                return Error{QStringLiteral("数据库中有不属于本系统的表“%1”").arg(table)};
        }
        for (const QString &table : tables()) {
            if (!present.contains(table))
                return Error{QStringLiteral("数据库中没有表“%1”").arg(table)};
        }
        for (const QString &table : tables()) {
            const auto found = dialect::columnsOf(db, table);
            if (!found)
                return found.error();
            QStringList expected{QStringLiteral("id")};
            expected << columns(table);
            if (table == kJournal)
                expected << kBookingColumn;
            for (const QString &column : expected) {
                if (!found->contains(column))
                    return Error{QStringLiteral("表“%1”中没有列“%2”").arg(table, column)};
            }
            for (const QString &column : found.value()) {
                if (!expected.contains(column))
                    return Error{QStringLiteral("表“%1”中有不属于本系统的列“%2”").arg(table, column)};
            }
        }
        return {};
    }
    for (const QString &table : tables()) {
        if (!present.contains(table))
            return Error{QStringLiteral("数据库中没有表“%1”").arg(table)};
        const QSqlRecord record = db.record(table);
        for (const QString &column : columns(table)) {
            if (record.indexOf(column) < 0)
                return Error{QStringLiteral("表“%1”中没有列“%2”").arg(table, column)};
        }
    }
    return {};
}

Status upgrade(QSqlDatabase &db)
{
    const Result<int> version = dialect::schemaVersion(db);
    if (!version)
        return version.error();
    if (version.value() == kVersion)
        return {};
    if (version.value() > kVersion)
        return Error{newerVersionText(version.value())};
    // A server's database is made by this program in the current layout;
    // one of another layout was not, and is left alone.
    if (dialect::engine() == dialect::Engine::PostgreSQL)
        return Error{QStringLiteral("数据库中的表不是本程序建立的（没有版本标记），本程序不能使用它")};

    if (!db.transaction())
        return Error{dialect::errorText(db.lastError())};
    const auto fail = [&db](const QString &text) -> Status {
        db.rollback();
        return Error{text};
    };
    QSqlQuery q(db);
    if (version.value() == 1) {
        // The booking ids: one column and its index more.
        const Table &journal = layout()[1];
        const QStringList steps{kAddColumn.arg(quoted(kJournal), quoted(kBookingColumn),
                                               dialect::columnType(ColumnType::Text)),
                                createIndex(journal, journal.indexes.last()),
                                dialect::setSchemaVersionStatement(kVersion)};
        if (Status done = execAll(db, steps); !done)
            return fail(done.errorText());
        if (!db.commit())
            return fail(dialect::errorText(db.lastError()));
        return {};
    }
    for (const Table &table : layout()) {
        const QString building = table.name + kUpgradeSuffix;
        const QStringList steps{
            createTable(table, building),
            kCopyRows.arg(quoted(building), quoted(table.name), quotedColumns(table.name)),
            kDropTable.arg(quoted(table.name)),
            kRenameTable.arg(quoted(building), quoted(table.name)),
        };
        if (Status done = execAll(db, steps); !done)
            return fail(done.errorText());
        for (const Index &index : table.indexes) {
            if (!q.exec(createIndex(table, index)))
                return fail(index.unique ? keysAlikeMessage(db, table, index) : dialect::errorText(q.lastError()));
        }
    }
    if (!q.exec(dialect::setSchemaVersionStatement(kVersion)))
        return fail(dialect::errorText(q.lastError()));
    if (!db.commit())
        return fail(dialect::errorText(db.lastError()));
    return {};
}

} // namespace schema
