#include "base/clock.h"
#include "db/database.h"
#include "db/schema.h"
#include "domain/ledger/ledgercheck.h"
#include "domain/oldimport/olddataimport.h"

#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <cstring>

namespace {

// The old program's database files of the tests (written by an Access-file
// writer of its own, with what it wrote beside each in .expected.json).
QString fixture(const QString &name)
{
    return QStringLiteral(VADAZORED_TEST_DATA "/jet/") + name;
}

QJsonObject expectedOf(const QString &name)
{
    QFile file(fixture(name + QStringLiteral(".expected.json")));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    return QJsonDocument::fromJson(file.readAll()).object();
}

QByteArray fromHex(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// Text as Jet 4 stores it uncompressed: UTF-16 little-endian.
QByteArray utf16le(const QString &text)
{
    QByteArray bytes;
    for (QChar c : text)
        bytes.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    return bytes;
}

QByteArray bytesOf(double value)
{
    QByteArray bytes(sizeof value, Qt::Uninitialized);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// A copy of a fixture with bytes changed; how often each pattern occurred.
QString patched(const TestEnv &env, const QString &name, const QList<std::pair<QByteArray, QByteArray>> &changes,
                QList<qsizetype> *occurrences = nullptr)
{
    QFile source(fixture(name));
    if (!source.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(source.fileName()));
    QByteArray content = source.readAll();
    for (const auto &[from, to] : changes) {
        if (occurrences)
            occurrences->append(content.count(from));
        content.replace(from, to);
    }
    const QString path = env.path(QStringLiteral("patched-") + name);
    QFile target(path);
    if (!target.open(QIODevice::WriteOnly) || target.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

Money yuan(const QString &text)
{
    return Money::parse(text).value();
}

QString moneyOf(const QVariant &stored)
{
    return stored.isNull() ? QStringLiteral("null") : Money::fromUnits(stored.toLongLong()).toString();
}

ImportReport importFile(const QString &path, std::function<bool()> confirm = {})
{
    OldDataImport::Request request;
    request.path = path;
    request.confirmReplacement = std::move(confirm);
    return OldDataImport::run(request);
}

bool isMoney(const QString &column)
{
    return column == QStringLiteral("金额") || column == QStringLiteral("实收金额");
}

} // namespace

class TestOldImport : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestEnv> m_env;

    QString backupDir() const { return m_env->path(QStringLiteral("backup")); }

    // Every row of a table, every cell as the test compares it: text as
    // stored ("null" for no value), money in its shortest form, flags as
    // true/false.
    static QList<QStringList> stored(const QString &table)
    {
        QStringList quoted;
        for (const QString &column : schema::columns(table))
            quoted << schema::quoted(column);
        QSqlQuery q(Database::connection());
        if (!q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY \"id\"").arg(quoted.join(u','), schema::quoted(table))))
            qFatal("cannot read %s", qPrintable(table));
        QList<QStringList> rows;
        while (q.next()) {
            QStringList cells;
            for (int c = 0; c < schema::columns(table).size(); ++c) {
                const QString column = schema::columns(table)[c];
                const QVariant v = q.value(c);
                if (isMoney(column))
                    cells << moneyOf(v);
                else if (table == schema::kOperators && c >= 3)
                    cells << (v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
                else
                    cells << (v.isNull() ? QStringLiteral("null") : QStringLiteral("“%1”").arg(v.toString()));
            }
            rows << cells;
        }
        return rows;
    }

    // The rows the fixture's writer put in, in the same form.
    static QList<QStringList> written(const QJsonObject &expected, const QString &table)
    {
        QList<QStringList> rows;
        for (const QJsonValue &r : expected[QStringLiteral("rows")].toObject()[table].toArray()) {
            const QJsonObject row = r.toObject();
            QStringList cells;
            for (const QString &column : schema::columns(table)) {
                const QJsonValue v = row[column];
                if (v.isNull())
                    cells << QStringLiteral("null");
                else if (v.isBool())
                    cells << (v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
                else if (isMoney(column))
                    cells << yuan(v.toString()).toString();
                else
                    cells << QStringLiteral("“%1”").arg(v.toString());
            }
            rows << cells;
        }
        return rows;
    }

private slots:
    // Every test once per engine.
    void initTestCase_data() { TestEnv::addEngineRows(); }
    void init()
    {
        if (!TestEnv::useEngineOfRow())
            QSKIP(qPrintable(TestEnv::skipReason()));
        m_env = std::make_unique<TestEnv>();
        QVERIFY(QDir().mkpath(backupDir()));
        Clock::setFixedForTesting(QDateTime(QDate(2026, 12, 9), QTime(14, 30, 5)));
    }
    void cleanup()
    {
        Clock::setFixedForTesting({});
        m_env.reset();
    }

    // Each file of the old program's layout comes over with every cell as
    // its writer put it in: CURRENCY and DOUBLE money exact to 1/10000,
    // days and times of day, flags, passwords with their blanks, no value
    // as no value, characters outside the BMP. A database without bookings
    // is filled without a question; its operators give way to the old ones.
    void importsEveryCell_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("CURRENCY") << QStringLiteral("small");
        QTest::newRow("DOUBLE") << QStringLiteral("small-double");
        QTest::newRow("no indexes") << QStringLiteral("noindex");
        QTest::newRow("database password") << QStringLiteral("small-password");
    }
    void importsEveryCell()
    {
        QFETCH(QString, file);
        const QJsonObject expected = expectedOf(file);
        TestEnv::addOperator(QStringLiteral("0009"), QStringLiteral("新程序的操作员"), QString(), {1, 2});
        bool asked = false;
        const ImportReport report = importFile(fixture(file + QStringLiteral(".mdb")), [&asked] {
            asked = true;
            return true;
        });
        QVERIFY2(report.outcome == ImportReport::Outcome::Imported, qPrintable(report.lines().join(u'\n')));
        QVERIFY(!asked);
        QVERIFY(!report.replaced);
        QVERIFY(report.safetyCopy.isEmpty());
        QVERIFY2(report.notes.isEmpty(), qPrintable(report.notes.join(u'\n')));

        for (const QString &table : schema::tables()) {
            const QList<QStringList> want = written(expected, table);
            const QList<QStringList> have = stored(table);
            QCOMPARE(have.size(), qsizetype(expected[QStringLiteral("counts")].toObject()[table].toInt()));
            QCOMPARE(have.size(), want.size());
            for (qsizetype r = 0; r < want.size(); ++r)
                QCOMPARE(have[r].join(u'|'), want[r].join(u'|'));
        }

        // Both sides of the report hold the writer's counts and sums.
        const QJsonObject sums = expected[QStringLiteral("sums")].toObject();
        const QJsonObject counts = expected[QStringLiteral("counts")].toObject();
        for (const ImportReport::Books *books : {&report.old, &report.imported}) {
            QCOMPARE(books->cards, counts[schema::kCards].toInteger());
            QCOMPARE(books->journalRows, counts[schema::kJournal].toInteger());
            QCOMPARE(books->collectionRows, counts[schema::kCollections].toInteger());
            QCOMPARE(books->operators, counts[schema::kOperators].toInteger());
            QCOMPARE(books->cardBalances, yuan(sums[QStringLiteral("卡信息.金额")].toString()));
            QCOMPARE(books->journalAmount, yuan(sums[QStringLiteral("流水.金额")].toString()));
            QCOMPARE(books->journalReceived, yuan(sums[QStringLiteral("流水.实收金额")].toString()));
            QCOMPARE(books->collections, yuan(sums[QStringLiteral("收款记录.金额")].toString()));
            QStringList perOperator;
            for (const auto &h : books->perOperator)
                perOperator << h.handler + u'=' + h.sum.toString();
            QStringList wanted;
            const QJsonObject byOperator = expected[QStringLiteral("collections_per_operator")].toObject();
            for (const QString &id : byOperator.keys())
                wanted << id + u'=' + yuan(byOperator[id].toString()).toString();
            QCOMPARE(perOperator, wanted);
            QVERIFY(books->outOfBalance.isEmpty());
            QVERIFY(books->journalWithoutCard.isEmpty());
        }
        QVERIFY(report.booksAgree());

        // Every card's balance as written, and the same figures as the
        // ledger check (what `vadazored --check` prints) reads.
        const QJsonObject balances = expected[QStringLiteral("balances")].toObject();
        for (const QString &number : balances.keys())
            QCOMPARE(moneyOf(TestEnv::scalar(QStringLiteral(R"(SELECT "金额" FROM "卡信息" WHERE "卡号" = ?)"), {number})),
                     yuan(balances[number].toString()).toString());
        const Result<LedgerReport> check = LedgerCheck::run();
        QVERIFY(check.ok());
        QVERIFY(check->balanced());
        QCOMPARE(check->totalBalance, report.imported.cardBalances);
        QCOMPARE(check->collectionsTotal, report.imported.collections);
        QCOMPARE(check->cardCount, report.imported.cards);
        QCOMPARE(check->journalRowCount, report.imported.journalRows);

        const QStringList lines = report.lines();
        QVERIFY2(lines.contains(QStringLiteral("    卡信息.金额\t10003341.7543\t10003341.7543")),
                 qPrintable(lines.join(u'\n')));
        QVERIFY(lines.contains(QStringLiteral("    流水\t200\t200")));
        QVERIFY(lines.contains(QStringLiteral("    0003\t2999.5778\t2999.5778")));
        QCOMPARE(lines.last(), QStringLiteral("结论：导入完成。导入前后记录数和金额合计一致，账目相符。"));
    }

    // Card numbers that the program cannot tell apart (letter case aside,
    // as Jet compared them), or operator ids likewise, are refused before
    // anything is written, naming every row. A file without indexes can
    // hold them.
    void refusesKeysAlike_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("refusal");
        // Card a002 (compressed text "a002") renamed.
        QTest::newRow("letter case only") << fromHex("fffe61303032") << fromHex("fffe61303031")
                                          << QStringLiteral("卡号重复（只有字母大小写不同也是同一个卡号）："
                                                            "“A001”（卡信息第 2 行）、“a001”（卡信息第 3 行）");
        QTest::newRow("the same number") << fromHex("fffe61303032") << fromHex("fffe41303031")
                                         << QStringLiteral("卡号重复（只有字母大小写不同也是同一个卡号）："
                                                           "“A001”（卡信息第 2 行）、“A001”（卡信息第 3 行）");
        // Operator 0002 renamed 0001 (and the rows it booked with it).
        QTest::newRow("operator ids") << fromHex("fffe30303032") << fromHex("fffe30303031")
                                      << QStringLiteral("操作员编号重复（只有字母大小写不同也是同一个操作员编号）："
                                                        "“0001”（操作员第 1 行）、“0001”（操作员第 2 行）");
    }
    void refusesKeysAlike()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, refusal);
        TestEnv::addOperator(QStringLiteral("0009"), QStringLiteral("新程序的操作员"), QString(), {1});
        const QStringList before = TestEnv::contents();
        QList<qsizetype> found;
        const QString path = patched(*m_env, QStringLiteral("noindex.mdb"), {{from, to}}, &found);
        QVERIFY(found.first() >= 1);
        const ImportReport report = importFile(path);
        QCOMPARE(report.outcome, ImportReport::Outcome::Refused);
        QVERIFY2(report.refusals.contains(refusal), qPrintable(report.refusals.join(u'\n')));
        QCOMPARE(TestEnv::contents(), before);
        QVERIFY(report.lines().contains(QStringLiteral("没有导入：数据库没有改动。原因：")));
    }

    // A name whose stored UTF-16 holds half a character pair cannot be read
    // right: the import refuses, naming each row, and never stores "??".
    void refusesTextItCannotDecode()
    {
        const QStringList before = TestEnv::contents();
        QList<qsizetype> found;
        // 𠀀 of "𠀀𠀁测试" (card A001 and its journal) loses its low half.
        const QString path = patched(*m_env, QStringLiteral("small.mdb"),
                                     {{fromHex("40d800dc40d801dc"), fromHex("40d8410040d801dc")}}, &found);
        QVERIFY(found.first() >= 2);
        const ImportReport report = importFile(path);
        QCOMPARE(report.outcome, ImportReport::Outcome::Refused);
        QVERIFY2(report.refusals.contains(QStringLiteral("卡信息第 2 行（卡号 A001）的“姓名”：文字的存储内容无法解码")),
                 qPrintable(report.refusals.join(u'\n')));
        QVERIFY(report.refusals.contains(QStringLiteral("流水第 2 行（卡号 A001）的“姓名”：文字的存储内容无法解码")));
        QCOMPARE(report.refusals.size(), found.first());
        QCOMPARE(TestEnv::contents(), before);
    }

    // A database that holds bookings is replaced only when the operator
    // confirms it, after a copy of it into the backup folder (on a server
    // the server's backups stand behind it).
    void replacesBookingsOnlyWhenConfirmed()
    {
        TestEnv::addCard(QStringLiteral("X1"), QStringLiteral("5"), QStringLiteral("新程序的卡"));
        const QStringList before = TestEnv::contents();
        int asked = 0;
        ImportReport report = importFile(fixture(QStringLiteral("small.mdb")), [&asked] {
            ++asked;
            return false;
        });
        QCOMPARE(asked, 1);
        QCOMPARE(report.outcome, ImportReport::Outcome::Refused);
        QCOMPARE(report.refusals, QStringList{OldDataImport::kHoldsBookings});
        QCOMPARE(TestEnv::contents(), before);
        QVERIFY(QDir(backupDir()).isEmpty());

        report = importFile(fixture(QStringLiteral("small.mdb")), [&asked] {
            ++asked;
            return true;
        });
        QCOMPARE(asked, 2);
        QVERIFY2(report.outcome == ImportReport::Outcome::Imported, qPrintable(report.lines().join(u'\n')));
        QVERIFY(report.replaced);
        QCOMPARE(TestEnv::count(schema::kCards), 30);
        QCOMPARE(TestEnv::scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "卡信息" WHERE "卡号" = 'X1')")).toInt(), 0);
        QVERIFY(report.booksAgree());
        if (TestEnv::onPostgres()) {
            QVERIFY(report.safetyCopy.isEmpty());
            QVERIFY(report.lines().contains(
                QStringLiteral("数据库中原有的数据已被替换（数据库在服务器上，替换前的数据由服务器的备份保存）。")));
        } else {
            QCOMPARE(report.safetyCopy, backupDir() + QStringLiteral("/2026-12-09_14-30-05_导入前.bak"));
            QCOMPARE(TestEnv::contents(report.safetyCopy), before);
        }
    }

    // Cancelled while reading or while writing: nothing of the file is in
    // the database, and what it held is still there.
    void cancelLeavesTheDatabaseAsItWas_data()
    {
        QTest::addColumn<int>("stage");
        QTest::newRow("reading") << int(OldDataImport::Stage::Reading);
        QTest::newRow("writing") << int(OldDataImport::Stage::Writing);
    }
    void cancelLeavesTheDatabaseAsItWas()
    {
        QFETCH(int, stage);
        TestEnv::addCard(QStringLiteral("X1"), QStringLiteral("5"));
        const QStringList before = TestEnv::contents();
        OldDataImport::Request request;
        request.path = fixture(QStringLiteral("small.mdb"));
        request.confirmReplacement = [] { return true; };
        qint64 lastDone = 0;
        request.progress = [&](OldDataImport::Stage s, qint64 done, qint64) {
            lastDone = done;
            return int(s) != stage;
        };
        const ImportReport report = OldDataImport::run(request);
        QCOMPARE(report.outcome, ImportReport::Outcome::Cancelled);
        QVERIFY(lastDone > 0);
        QCOMPARE(TestEnv::contents(), before);
        QVERIFY(report.lines().contains(QStringLiteral("导入已取消，没有导入任何数据，数据库没有改动。")));
    }

    // A card whose balance is not the sum of its journal was possible in
    // the old program: it is imported as it is and the report names it on
    // both sides, as the ledger check does.
    void cardOutOfBalanceComesOverAsItIs()
    {
        QList<qsizetype> found;
        // Card 0007's balance 107.6666 (CURRENCY 1076666) becomes 107.6667.
        const QString path = patched(*m_env, QStringLiteral("small.mdb"),
                                     {{fromHex("ba6d100000000000"), fromHex("bb6d100000000000")}}, &found);
        QCOMPARE(found.first(), 1);
        const ImportReport report = importFile(path);
        QVERIFY2(report.outcome == ImportReport::Outcome::Imported, qPrintable(report.lines().join(u'\n')));
        QCOMPARE(moneyOf(TestEnv::scalar(QStringLiteral(R"(SELECT "金额" FROM "卡信息" WHERE "卡号" = '0007')"))),
                 QStringLiteral("107.6667"));
        for (const ImportReport::Books *books : {&report.old, &report.imported}) {
            QCOMPARE(books->outOfBalance.size(), 1);
            QCOMPARE(books->outOfBalance[0].number, QStringLiteral("0007"));
            QCOMPARE(books->outOfBalance[0].balance, yuan(QStringLiteral("107.6667")));
            QCOMPARE(books->outOfBalance[0].journalSum, yuan(QStringLiteral("107.6666")));
            QCOMPARE(books->outOfBalance[0].difference, yuan(QStringLiteral("0.0001")));
        }
        QVERIFY(report.booksAgree());
        const QStringList lines = report.lines();
        QVERIFY2(lines.contains(QStringLiteral("四、卡内余额与流水金额合计不符的储值卡：旧文件 1 张，导入后 1 张"
                                               "（照原样导入，没有改动任何数字）")),
                 qPrintable(lines.join(u'\n')));
        QVERIFY(lines.contains(QStringLiteral("    0007\t107.6667\t107.6666\t0.0001")));
        QVERIFY(lines.last().startsWith(QStringLiteral("结论：导入完成。导入前后记录数和金额合计一致；旧版数据中有 1 张")));
    }

    // A DOUBLE amount with more than 4 decimals is rounded to 4 and every
    // such cell is named in the report; the binary noise of an amount of 4
    // decimals is no such case (every cell of small-double above).
    void doubleBeyondFourDecimalsIsRoundedAndNamed()
    {
        QList<qsizetype> found;
        const QString path = patched(*m_env, QStringLiteral("small-double.mdb"),
                                     {{bytesOf(12.3456), bytesOf(12.34567)}}, &found);
        QVERIFY(found.first() >= 2);
        const ImportReport report = importFile(path);
        QVERIFY2(report.outcome == ImportReport::Outcome::Imported, qPrintable(report.lines().join(u'\n')));
        QCOMPARE(report.notes.size(), found.first());
        QVERIFY2(report.notes.contains(QStringLiteral("流水第 2 行（卡号 A001）的“金额”：金额 12.34567 有4位以上小数，"
                                                      "保留4位小数导入为 12.3457")),
                 qPrintable(report.notes.join(u'\n')));
        QCOMPARE(moneyOf(TestEnv::scalar(QStringLiteral(R"(SELECT "金额" FROM "流水" ORDER BY "id" LIMIT 1 OFFSET 1)"))),
                 QStringLiteral("12.3457"));
        QVERIFY(report.booksAgree());
    }

    // Files that are no database of the old program, or that are damaged,
    // are refused with the reason, and nothing is written.
    void refusesWhatIsNoOldDatabase_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing" << "无法打开文件";
        QTest::newRow("empty") << "empty" << "不是 Access 数据库（文件太短）";
        QTest::newRow("text") << "text" << "不是 Access 数据库";
        QTest::newRow("accdb") << "accdb" << "是 Access 2007 或更新版本的数据库（.accdb）";
        QTest::newRow("cut short") << "cut" << "旧版数据库：无法读取表“卡信息”的定义，文件可能已经损坏";
        QTest::newRow("a journal page lost") << "page" << "旧版数据库：表“流水”记录了 200 条记录，读出的却是";
        QTest::newRow("another program's file") << "tables" << "旧版数据库：数据库中没有表“卡信息”";
    }
    void refusesWhatIsNoOldDatabase()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QStringList before = TestEnv::contents();
        QFile original(fixture(QStringLiteral("small.mdb")));
        QVERIFY(original.open(QIODevice::ReadOnly));
        QByteArray content = original.readAll();
        if (kind == u"empty") {
            content.clear();
        } else if (kind == u"text") {
            content = QByteArray("卡号,金额\nA001,10\n").repeated(100);
        } else if (kind == u"accdb") {
            content.replace(4, 15, "Standard ACE DB");
        } else if (kind == u"cut") {
            content.truncate(100000);
        } else if (kind == u"page") {
            // The first data page holding a journal row ("刷卡消费") is
            // turned into a page of no table's.
            const qsizetype at = content.indexOf(utf16le(QStringLiteral("刷卡消费")));
            QVERIFY(at > 0);
            content[at - at % 4096] = '\x00';
        } else if (kind == u"tables") {
            // The same file with its card table named otherwise.
            QList<qsizetype> found;
            const QString renamed = patched(*m_env, QStringLiteral("small.mdb"),
                                            {{utf16le(QStringLiteral("卡信息")), utf16le(QStringLiteral("卡资料"))}},
                                            &found);
            QVERIFY(found.first() >= 1);
            QFile f(renamed);
            QVERIFY(f.open(QIODevice::ReadOnly));
            content = f.readAll();
        }
        const QString path = m_env->path(QStringLiteral("old.mdb"));
        if (kind != u"missing") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        const ImportReport report = importFile(path);
        QCOMPARE(report.outcome, ImportReport::Outcome::Refused);
        QVERIFY2(report.refusals.value(0).contains(reason), qPrintable(report.refusals.join(u'\n')));
        QCOMPARE(TestEnv::contents(), before);
    }
};

QTEST_GUILESS_MAIN(TestOldImport)
#include "tst_oldimport.moc"
