// The reading connections' rows: read through the engine's own cursor, as
// Qt SQL's query reads them, every row once across the server's batches; and
// a cursor never ends a transaction it did not begin: neither a save's on
// the program's connection nor a read's.

#include "db/database.h"
#include "db/readingconnection.h"
#include "db/transaction.h"

#include "support/testenv.h"

#include <QSqlQuery>
#include <QTest>

namespace {

// Every value of every row, as text: a number as its whole value where the
// column holds one, no value as "NULL".
QStringList rowsOf(RowCursor &rows, const QList<bool> &numbers)
{
    QStringList read;
    for (;;) {
        const Result<bool> next = rows.next();
        if (!next)
            return {QStringLiteral("error: ") + next.errorText()};
        if (!next.value())
            return read;
        QStringList row;
        for (int c = 0; c < numbers.size(); ++c) {
            if (rows.isNull(c))
                row << QStringLiteral("NULL");
            else if (numbers[c])
                row << QString::number(rows.integer(c));
            else
                row << rows.text(c) + u'|' + QString::fromUtf8(rows.utf8(c));
        }
        read << row.join(u',');
    }
}

QStringList rowsOf(QSqlQuery &query, const QList<bool> &numbers)
{
    QStringList read;
    while (query.next()) {
        QStringList row;
        for (int c = 0; c < numbers.size(); ++c) {
            if (query.isNull(c))
                row << QStringLiteral("NULL");
            else if (numbers[c])
                row << QString::number(query.value(c).toLongLong());
            else
                row << query.value(c).toString() + u'|' + query.value(c).toString();
        }
        read << row.join(u',');
    }
    return read;
}

std::unique_ptr<ReadingConnection> reader()
{
    auto opened = ReadingConnection::open(ReadingConnection::programTarget());
    if (!opened)
        qFatal("reading connection: %s", qPrintable(opened.errorText()));
    return std::move(opened).value();
}

} // namespace

class TestReadingConnection : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data() { TestEnv::addEngineRows(); }
    void init()
    {
        if (!TestEnv::useEngineOfRow())
            QSKIP(qPrintable(TestEnv::skipReason()));
    }

    // The values of a query as the engine's cursor hands them out are the
    // ones Qt SQL's query reads: texts (empty, none, Chinese), amounts and
    // their sums past 32 bits, flags, placeholders used twice or written in
    // a quoted text, which is no placeholder.
    void valuesReadAsQtSqlReadsThem_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QVariantList>("values"); // :a, :b
        QTest::addColumn<QList<bool>>("numbers");
        const QString cards = QStringLiteral(R"(SELECT "卡号", "姓名", "金额", "备注" FROM "卡信息" )");
        QTest::newRow("texts and amounts") << cards + QStringLiteral(R"(ORDER BY "id")") << QVariantList()
                                           << QList<bool>{false, false, true, false};
        QTest::newRow("a placeholder twice")
            << cards + QStringLiteral(R"(WHERE "卡号" = :a OR "姓名" = :a OR "卡号" = :b ORDER BY "id")")
            << QVariantList{QStringLiteral("王五"), QStringLiteral("1002")} << QList<bool>{false, false, true, false};
        QTest::newRow("a colon in a quoted text")
            << cards + QStringLiteral(R"(WHERE "备注" = ':a' OR "卡号" = :b ORDER BY "id")")
            << QVariantList{QString(), QStringLiteral("1001")} << QList<bool>{false, false, true, false};
        QTest::newRow("sums and counts")
            << QStringLiteral(R"(SELECT COUNT(*), COUNT("姓名"), SUM("金额"), MAX("id") FROM "卡信息" WHERE "金额" > :a)")
            << QVariantList{qlonglong(-1'0000'0000)} << QList<bool>{true, true, true, true};
        QTest::newRow("flags") << QStringLiteral(R"(SELECT "操作员", "1", "2", "13" FROM "操作员" ORDER BY "操作员")")
                               << QVariantList() << QList<bool>{false, true, true, true};
        QTest::newRow("flags as text") << QStringLiteral(R"(SELECT "1", "13" FROM "操作员" ORDER BY "操作员")")
                                       << QVariantList() << QList<bool>{false, false};
    }
    void valuesReadAsQtSqlReadsThem()
    {
        QFETCH(QString, statement);
        QFETCH(QVariantList, values);
        QFETCH(QList<bool>, numbers);
        TestEnv env;
        TestEnv::addCard(QStringLiteral("1001"), QStringLiteral("123456789.5"), QStringLiteral("张三"),
                         QString(), QStringLiteral("男"), QString(), QStringLiteral(":a"));
        TestEnv::addCard(QStringLiteral("1002"), QStringLiteral("-35.5"), QString());
        TestEnv::addCard(QStringLiteral("1003"), QStringLiteral("0"), QStringLiteral("王五"), QString(),
                         QStringLiteral("女"), QString(), QStringLiteral(""));
        TestEnv::addCard(QStringLiteral("1004"), QStringLiteral("987654321.25"), QStringLiteral("王五"));
        // Texts a stream escapes, and one that reads as its mark of no value.
        TestEnv::addCard(QStringLiteral("1005"), QStringLiteral("1"), QStringLiteral("\\N"), QString(),
                         QStringLiteral("男"), QString(), QStringLiteral("a\tb\nc\\d\r\\N\\"));
        TestEnv::addOperator(QStringLiteral("0002"), QStringLiteral("收银员"), QString(), {1, 13});
        QList<sql::Binding> bindings;
        for (int i = 0; i < values.size(); ++i)
            bindings.append({i == 0 ? QStringLiteral(":a") : QStringLiteral(":b"), values[i]});

        QSqlQuery expected(Database::connection());
        QVERIFY(expected.prepare(statement));
        for (const auto &[name, value] : bindings)
            expected.bindValue(name, value);
        QVERIFY2(expected.exec(), qPrintable(expected.lastError().text()));
        const QStringList wanted = rowsOf(expected, numbers);
        QVERIFY(!wanted.isEmpty());

        // Read as the rows of a query, and as one read to its end.
        auto connection = reader();
        for (bool every : {false, true}) {
            auto rows = every ? connection->queryEvery(statement, bindings) : connection->query(statement, bindings);
            QVERIFY2(rows.ok(), qPrintable(rows.errorText()));
            QCOMPARE(rowsOf(*rows.value(), numbers), wanted);
        }
    }

    // A long result comes in batches: every row once, none lost or read
    // twice at a batch's edge, however many there are.
    void everyRowOnceAcrossBatches_data()
    {
        QTest::addColumn<int>("count");
        for (int count : {0, 1, 19'999, 20'000, 20'001, 40'001})
            QTest::addRow("%d rows", count) << count;
    }
    void everyRowOnceAcrossBatches()
    {
        QFETCH(int, count);
        TestEnv env;
        const QString statement = TestEnv::onPostgres()
            ? QStringLiteral("SELECT g FROM generate_series(1, :n) AS g")
            : QStringLiteral("WITH RECURSIVE s(g) AS (SELECT 1 WHERE :n > 0 UNION ALL SELECT g + 1 FROM s WHERE g < :n) "
                             "SELECT g FROM s");
        auto connection = reader();
        for (bool every : {false, true}) {
            const QList<sql::Binding> bindings{{QStringLiteral(":n"), count}};
            auto rows = every ? connection->queryEvery(statement, bindings) : connection->query(statement, bindings);
            QVERIFY2(rows.ok(), qPrintable(rows.errorText()));
            qint64 expected = 1;
            for (;;) {
                const Result<bool> next = rows.value()->next();
                QVERIFY2(next.ok(), qPrintable(next.errorText()));
                if (!next.value())
                    break;
                QCOMPARE(rows.value()->integer(0), expected);
                ++expected;
            }
            QCOMPARE(expected - 1, qint64(count));
        }
    }

    // Other statements on the connection while rows are read to their end,
    // and the rows let go before their end: every statement runs, every row
    // comes once, and the connection serves the next query.
    void statementsBesideARowStream()
    {
        TestEnv env;
        const QString statement = TestEnv::onPostgres()
            ? QStringLiteral("SELECT g FROM generate_series(1, :n) AS g")
            : QStringLiteral("WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < :n) SELECT g FROM s");
        const QList<sql::Binding> bindings{{QStringLiteral(":n"), 30'000}};
        auto connection = reader();
        QVERIFY(connection->beginRead().ok());
        auto rows = connection->queryEvery(statement, bindings);
        QVERIFY2(rows.ok(), qPrintable(rows.errorText()));
        QVERIFY(rows.value()->next().value());
        QCOMPARE(rows.value()->integer(0), 1);
        for (const QString &other : {QStringLiteral("CREATE TEMPORARY TABLE beside (n INTEGER)"),
                                     QStringLiteral("SELECT COUNT(*) FROM beside")}) {
            auto ran = connection->query(other);
            QVERIFY2(ran.ok(), qPrintable(ran.errorText()));
            const Result<bool> next = ran.value()->next();
            QVERIFY2(next.ok(), qPrintable(next.errorText()));
        }
        qint64 sum = 1;
        for (;;) {
            const Result<bool> next = rows.value()->next();
            QVERIFY2(next.ok(), qPrintable(next.errorText()));
            if (!next.value())
                break;
            sum += rows.value()->integer(0);
        }
        QCOMPARE(sum, qint64(30'000) * 30'001 / 2);
        rows.value().reset();
        // Let go after its first row.
        auto early = connection->queryEvery(statement, bindings);
        QVERIFY2(early.ok(), qPrintable(early.errorText()));
        QVERIFY(early.value()->next().value());
        early.value().reset();
        connection->endRead();
        auto after = connection->query(QStringLiteral(R"(SELECT "操作员" FROM "操作员")"));
        QVERIFY2(after.ok(), qPrintable(after.errorText()));
        QVERIFY(after.value()->next().value());
        QCOMPARE(after.value()->text(0), QStringLiteral("0001"));
    }

    // A query read on the program's connection while it is in no
    // transaction, and a save begun and written before the rows are let go:
    // the save commits whole. (A cursor that began a transaction of its own
    // there would take the save's rows with it when it ended.)
    void aSaveBeganBesideTheProgramsRowsCommitsWhole()
    {
        TestEnv env;
        TestEnv::addCard(QStringLiteral("1001"), QStringLiteral("10"));
        auto program = ReadingConnection::program();
        auto rows = program->query(QStringLiteral(R"(SELECT "卡号" FROM "卡信息")"));
        QVERIFY2(rows.ok(), qPrintable(rows.errorText()));
        QVERIFY(rows.value()->next().value());
        Transaction save;
        QVERIFY(save.begin().ok());
        TestEnv::exec(QStringLiteral(R"(INSERT INTO "卡信息" ("卡号", "金额") VALUES ('1002', 0))"));
        rows.value().reset();
        QVERIFY(save.isActive());
        QVERIFY2(save.commit().ok(), "the save's commit");
        QCOMPARE(TestEnv::count(QStringLiteral("卡信息")), 2);
        // Committed: another connection sees both.
        auto other = reader();
        auto elsewhere = other->query(QStringLiteral(R"(SELECT COUNT(*) FROM "卡信息")"));
        QVERIFY2(elsewhere.ok(), qPrintable(elsewhere.errorText()));
        QVERIFY(elsewhere.value()->next().value());
        QCOMPARE(elsewhere.value()->integer(0), 2);
    }

    // A cursor opened inside a read the connection began does not end that
    // read when it goes: what the read made meanwhile is still there.
    void aCursorLeavesTheReadItRanIn()
    {
        TestEnv env;
        TestEnv::addCard(QStringLiteral("1001"), QStringLiteral("10"));
        auto connection = reader();
        QVERIFY(connection->beginRead().ok());
        {
            auto rows = connection->query(QStringLiteral(R"(SELECT "卡号" FROM "卡信息")"));
            QVERIFY2(rows.ok(), qPrintable(rows.errorText()));
            QVERIFY(rows.value()->next().value());
            if (TestEnv::onPostgres()) {
                auto made = connection->query(QStringLiteral("CREATE TEMPORARY TABLE kept (n INTEGER)"));
                QVERIFY2(made.ok(), qPrintable(made.errorText()));
                (void)made.value()->next();
            }
        }
        auto after = connection->query(TestEnv::onPostgres() ? QStringLiteral("SELECT COUNT(*) FROM kept")
                                                             : QStringLiteral(R"(SELECT COUNT(*) FROM "卡信息")"));
        QVERIFY2(after.ok(), qPrintable(after.errorText()));
        const Result<bool> next = after.value()->next();
        QVERIFY2(next.ok(), qPrintable(next.errorText()));
        QVERIFY(next.value());
        connection->endRead();
    }
};

QTEST_GUILESS_MAIN(TestReadingConnection)
#include "tst_readingconnection.moc"
