#include "base/clock.h"
#include "base/session.h"
#include "db/cardstore.h"
#include "db/database.h"
#include "db/schema.h"
#include "domain/cards/newcardissue.h"
#include "domain/ledger/ledgercheck.h"
#include "domain/transactions/balanceclearing.h"
#include "domain/transactions/cardpayment.h"
#include "domain/transactions/cardrecharge.h"

#include "support/testenv.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

Money yuan(const char *text)
{
    return Money::parse(QString::fromUtf8(text)).value();
}

void issue(const QString &number, const QString &credited, const QString &received)
{
    NewCardForm form;
    form.number = number;
    form.name = QStringLiteral("王芳");
    form.firstRecharge = credited;
    form.received = received;
    form.remark = QStringLiteral("新卡");
    QVERIFY(NewCardIssue::save(form, {}).ok());
}

CardRecord stored(const QString &number)
{
    return CardStore::find(number).value().value();
}

// Three cards issued, a payment, a recharge and a clearing, all through the
// program's own saves.
void bookADay()
{
    issue(QStringLiteral("A001"), QStringLiteral("100"), QStringLiteral("90"));
    issue(QStringLiteral("B002"), QStringLiteral("50"), QStringLiteral("50"));
    issue(QStringLiteral("C003"), QStringLiteral("30"), QStringLiteral("30"));
    QCOMPARE(CardPayment::book({stored(QStringLiteral("A001")), yuan("12.5"), QStringLiteral("0001")}, {}).value().outcome,
             CardPayment::Outcome::Paid);
    QCOMPARE(CardRecharge::book({stored(QStringLiteral("B002")), yuan("20"), yuan("18"), QStringLiteral("0001")}, {})
                 .value()
                 .outcome,
             CardRecharge::Outcome::Recharged);
    QCOMPARE(BalanceClearing::clear(stored(QStringLiteral("C003")), QStringLiteral("0001")).value(),
             BalanceClearing::Outcome::Cleared);
}

QStringList differences(const LedgerReport &report)
{
    QStringList list;
    for (const auto &d : report.differences)
        list << d.number + u'|' + d.balance.toString() + u'|' + d.journalSum.toString() + u'|' + d.difference.toString();
    return list;
}

QStringList unknownCards(const LedgerReport &report)
{
    QStringList list;
    for (const auto &c : report.journalWithoutCard)
        list << c.number + u'|' + QString::number(c.rows) + u'|' + c.sum.toString();
    return list;
}

// Damages a closed database file so that the index of that name keeps the
// entry of a row its table no longer has: for a moment the index holds no
// row (its condition is made false), the last row it held is removed, then
// its own condition is put back.
void leaveStrayEntry(const QString &databaseFile, const QString &index)
{
    dialect::TableIndex damaged;
    for (const dialect::TableIndex &each : schema::indexes()) {
        if (each.name == index)
            damaged = each;
    }
    QVERIFY(!damaged.name.isEmpty());
    const QString name = QStringLiteral("test-stray");
    QString original;
    const auto run = [&](const QStringList &statements) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(databaseFile);
            QVERIFY(db.open());
            QSqlQuery q(db);
            for (const QString &statement : statements) {
                QVERIFY2(q.exec(statement), qPrintable(statement + u' ' + q.lastError().text()));
                if (q.next())
                    original = q.value(0).toString();
            }
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    };
    const QString quotedIndex = u'\'' + index + u'\'';
    run({QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = %1").arg(quotedIndex)});
    QVERIFY(!original.isEmpty());
    const qsizetype where = original.indexOf(QStringLiteral(" WHERE "), 0, Qt::CaseInsensitive);
    const QString holdingNothing = (where < 0 ? original : original.left(where)) + QStringLiteral(" WHERE 0");
    const auto setSql = [&](const QString &sql) {
        return QStringLiteral("UPDATE sqlite_schema SET sql = '%1' WHERE name = %2")
            .arg(QString(sql).replace(u'\'', QStringLiteral("''")), quotedIndex);
    };
    const QString table = u'"' + damaged.table + u'"';
    run({QStringLiteral("PRAGMA writable_schema = ON"), setSql(holdingNothing)});
    run({QStringLiteral("DELETE FROM %1 WHERE rowid = (SELECT MAX(rowid) FROM %1%2)")
             .arg(table, damaged.condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + damaged.condition)});
    run({QStringLiteral("PRAGMA writable_schema = ON"), setSql(original)});
    // The index now holds one entry more than its rows (counted on its own
    // pages: the row id is in every entry).
    const QString held = damaged.condition.isEmpty() ? QStringLiteral("1") : damaged.condition;
    run({QStringLiteral("SELECT (SELECT COUNT(*) FROM %1 INDEXED BY \"%2\" WHERE %3 AND rowid IS NOT NULL)"
                        " - (SELECT COUNT(*) FROM %1 NOT INDEXED WHERE %3)")
             .arg(table, index, held)});
    QCOMPARE(original, QStringLiteral("1"));
}

} // namespace

class TestLedgerCheck : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestEnv> m_env;

private slots:
    // Every test once per engine.
    void initTestCase_data() { TestEnv::addEngineRows(); }

    void init()
    {
        if (!TestEnv::useEngineOfRow())
            QSKIP(qPrintable(TestEnv::skipReason()));
        m_env = std::make_unique<TestEnv>();
        Session::logIn(QStringLiteral("0001"), QString());
        Clock::setFixedForTesting(QDateTime(QDate(2026, 12, 9), QTime(18, 5, 0)));
        bookADay();
    }
    void cleanup()
    {
        Clock::setFixedForTesting({});
        m_env.reset();
    }

    // What the program wrote itself agrees, and the totals are the books'.
    void reportsNothingOnTheProgramsOwnBooks()
    {
        const Result<LedgerReport> report = LedgerCheck::run();
        QVERIFY2(report.ok(), qPrintable(report.errorText()));
        QVERIFY(report->balanced());
        QCOMPARE(report->cardCount, 3);
        QCOMPARE(report->journalRowCount, 6);
        QCOMPARE(report->totalBalance, yuan("157.5")); // 87.5 + 70 + 0
        QCOMPARE(report->collections.size(), 2);
        QCOMPARE(report->collections[0].category, QStringLiteral("新卡充值"));
        QCOMPARE(report->collections[0].rows, 3);
        QCOMPARE(report->collections[0].sum, yuan("170"));
        QCOMPARE(report->collections[1].category, QStringLiteral("旧卡充值"));
        QCOMPARE(report->collections[1].rows, 1);
        QCOMPARE(report->collections[1].sum, yuan("18"));
        QCOMPARE(report->collectionsTotal, yuan("188"));
        QCOMPARE(report->checkedAt, QDateTime(QDate(2026, 12, 9), QTime(18, 5, 0)));
        QCOMPARE(report->databasePath, Database::path());

        const QStringList lines = report->lines();
        for (const QString &line : {QStringLiteral("储值卡：3 张；流水记录：6 条"),
                                    QStringLiteral("一、卡内余额与流水金额合计不符的储值卡：无"),
                                    QStringLiteral("二、卡号已不存在的流水记录：无"),
                                    QStringLiteral("三、储值卡余额合计（顾客卡内尚存、应付给顾客的金额）：157.5"),
                                    QStringLiteral("    新卡充值\t3\t170"), QStringLiteral("    旧卡充值\t1\t18"),
                                    QStringLiteral("    合计\t\t188"), QStringLiteral("结论：账目相符。")})
            QVERIFY2(lines.contains(line), qPrintable(line));
    }

    // An index that lost its entries, or holds one for a row that is gone,
    // answers the sums wrong without an error (a card it no longer finds
    // looks gone, one it still finds looks present): the check refuses a
    // database with any of the tables' indexes so damaged, and names it. A
    // sound database whose journal holds rows without a booking id (which
    // the partial index on 记账号 leaves out) is no damage.
    void damagedIndexStopsTheCheck_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<bool>("stray"); // false: emptied; true: one entry more than rows
        for (const dialect::TableIndex &index : schema::indexes()) {
            QTest::addRow("%s emptied", qPrintable(index.name)) << index.name << false;
            QTest::addRow("%s, an entry of a removed row", qPrintable(index.name)) << index.name << true;
        }
    }
    void damagedIndexStopsTheCheck()
    {
        QFETCH(QString, index);
        QFETCH(bool, stray);
        if (TestEnv::onPostgres())
            QSKIP("the server checks its own pages");
        // A row an earlier version wrote: no booking id.
        TestEnv::exec(QStringLiteral(R"(INSERT INTO "流水" ("卡号", "金额", "实收金额", "操作类别", "日期", "时间", "经手人")
                                        VALUES ('A001', 0, 0, '刷卡消费', '2026-12-09', '18:00:00', '0001'))"));
        QVERIFY(TestEnv::scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "流水" WHERE "记账号" IS NULL)")).toInt() == 1);
        const Result<LedgerReport> sound = LedgerCheck::run();
        QVERIFY2(sound.ok(), qPrintable(sound.errorText()));

        const QString path = Database::path();
        Database::close();
        if (stray)
            leaveStrayEntry(path, index);
        else
            TestEnv::emptyIndex(path, index);
        QVERIFY(Database::open(path).ok());
        const Result<LedgerReport> report = LedgerCheck::run();
        QVERIFY(!report.ok());
        QVERIFY2(report.errorText().startsWith(LedgerCheck::kDamaged + u'\n'), qPrintable(report.errorText()));
        QVERIFY2(report.errorText().contains(index), qPrintable(report.errorText()));
    }

    // Changes made behind the program's back are reported exactly.
    void findsWhatIsPlanted_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QStringList>("differences");
        QTest::addColumn<QStringList>("unknownCards");
        QTest::addColumn<QString>("line");
        QTest::newRow("balance edited")
            << R"(UPDATE "卡信息" SET "金额" = "金额" + 123400 WHERE "卡号" = 'A001')"
            << QStringList{"A001|99.84|87.5|12.34"} << QStringList{} << "    A001\t99.84\t87.5\t12.34";
        QTest::newRow("journal row lost")
            << R"(DELETE FROM "流水" WHERE "操作类别" = '刷卡消费')"
            << QStringList{"A001|87.5|100|-12.5"} << QStringList{} << "    A001\t87.5\t100\t-12.5";
        QTest::newRow("card without journal")
            << R"(INSERT INTO "卡信息" ("卡号", "金额") VALUES ('D004', 50000))"
            << QStringList{"D004|5|0|5"} << QStringList{} << "一、卡内余额与流水金额合计不符的储值卡：1 张";
        QTest::newRow("card gone, journal kept")
            << R"(DELETE FROM "卡信息" WHERE "卡号" = 'B002')"
            << QStringList{} << QStringList{"B002|2|70"} << "二、卡号已不存在的流水记录：2 条（1 个卡号）";
        QTest::newRow("journal row without a card number")
            << R"(UPDATE "流水" SET "卡号" = NULL WHERE "操作类别" = '旧卡清空')"
            << QStringList{"C003|0|30|-30"} << QStringList{"|1|-30"} << "    \t1\t-30";
        QTest::newRow("another letter case is the same card")
            << R"(UPDATE "流水" SET "卡号" = 'a001' WHERE "卡号" = 'A001')"
            << QStringList{} << QStringList{} << "结论：账目相符。";
    }
    void findsWhatIsPlanted()
    {
        QFETCH(QString, planted);
        QFETCH(QStringList, differences);
        QFETCH(QStringList, unknownCards);
        QFETCH(QString, line);
        TestEnv::exec(planted);
        const Result<LedgerReport> report = LedgerCheck::run();
        QVERIFY2(report.ok(), qPrintable(report.errorText()));
        QCOMPARE(::differences(report.value()), differences);
        QCOMPARE(::unknownCards(report.value()), unknownCards);
        QCOMPARE(report->balanced(), differences.isEmpty() && unknownCards.isEmpty());
        const QStringList lines = report->lines();
        QVERIFY2(lines.contains(line), qPrintable(lines.join(u'\n')));
        if (!report->balanced())
            QVERIFY(lines.last().startsWith(QStringLiteral("结论：发现差异")));
    }
};

QTEST_GUILESS_MAIN(TestLedgerCheck)
#include "tst_ledgercheck.moc"
