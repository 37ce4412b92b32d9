// The report's chart: the database's sums per day (month, year) and
// operator, which must agree with the report's own lists of the period.

#include "base/money.h"
#include "lists/collectionsreport.h"

#include "support/journalfixture.h"
#include "support/testenv.h"

#include <QLocale>
#include <QTest>

#include <algorithm>
#include <map>

using journalfixture::Collection;
using collections::Chart;

Q_DECLARE_METATYPE(collections::Chart::Step)

namespace {

const QDate kToday(2024, 6, 1);

// 400 collections from 2023-10 to 2024-12, and a few from years before:
// five spellings of four operators ("a01" and "A01" are one operator), some
// of them negative (a deleted card's balance), several on one day.
QList<Collection> fixture()
{
    const QStringList handlers{"0001", "0002", "0003", "a01", "A01"};
    QList<Collection> rows;
    for (int i = 0; i < 400; ++i) {
        const QDate day = QDate(2023, 10, 1).addDays((i * 37) % 460);
        const qint64 amount = (i % 11 == 0) ? -qint64(i % 7 + 1) * 12500 : qint64(i % 13 + 1) * 10000 + 2500;
        rows.append({handlers[i % handlers.size()], i % 2 ? QStringLiteral("新卡充值") : QStringLiteral("旧卡充值"),
                     day.toString(Qt::ISODate), QTime(8, 0).addSecs(i * 97).toString(QStringLiteral("HH:mm:ss")),
                     amount, QStringLiteral("r%1").arg(i)});
    }
    // Today: one operator's collection and a deleted card's balance against it.
    rows.append({"0002", QStringLiteral("新卡充值"), "2024-06-01", "09:00:00", 500000, "today"});
    rows.append({"0002", QStringLiteral("旧卡充值"), "2024-06-01", "10:00:00", -70000, QStringLiteral("删除储值卡")});
    rows.append({"0003", QStringLiteral("新卡充值"), "2011-03-04", "12:00:00", 30000, "long ago"});
    rows.append({"0001", QStringLiteral("新卡充值"), "2016-08-09", "12:00:00", 40000, "long ago"});
    return rows;
}

QString folded(const QString &id)
{
    return id.toLower();
}

} // namespace

class TestCollectionsChart : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data() { TestEnv::addEngineRows(); }
    void init()
    {
        if (!TestEnv::useEngineOfRow())
            QSKIP(qPrintable(TestEnv::skipReason()));
    }

    void matchesTheReport_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<Chart::Step>("step");
        QTest::addColumn<int>("bars");
        const auto today = collections::today(kToday);
        const auto month = collections::thisMonth(kToday);
        const auto year = collections::thisYear(kToday);
        QTest::newRow("当天") << *today.first << *today.last << Chart::Step::Day << 1;
        QTest::newRow("本月") << *month.first << *month.last << Chart::Step::Day << 30;
        QTest::newRow("本年") << *year.first << *year.last << Chart::Step::Month << 12;
        QTest::newRow("two months, day by day") << QDate(2024, 1, 1) << QDate(2024, 3, 2) << Chart::Step::Day << 62;
        QTest::newRow("a day more, month by month") << QDate(2024, 1, 1) << QDate(2024, 3, 3) << Chart::Step::Month << 3;
        QTest::newRow("fifteen months") << QDate(2023, 10, 15) << QDate(2024, 12, 31) << Chart::Step::Month << 15;
        QTest::newRow("fifteen years") << QDate(2010, 1, 1) << QDate(2024, 12, 31) << Chart::Step::Year << 15;
        QTest::newRow("nothing collected") << QDate(2025, 2, 1) << QDate(2025, 2, 28) << Chart::Step::Day << 28;
    }
    void matchesTheReport()
    {
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(Chart::Step, step);
        QFETCH(int, bars);
        TestEnv env;
        journalfixture::insert(fixture());
        auto read = collections::read(collections::range(first, last));
        QVERIFY2(read.ok(), qPrintable(read.errorText()));
        QVERIFY(read.value());
        const collections::Results &results = *read.value();
        const Chart &chart = results.chart;

        QCOMPARE(chart.step, step);
        QCOMPARE(chart.bars.size(), bars);
        QCOMPARE(chart.bars.first(), Chart::slotStart(step, first));
        for (int s = 1; s < chart.bars.size(); ++s)
            QVERIFY(chart.bars[s - 1] < chart.bars[s]);
        QCOMPARE(chart.sums.size(), chart.operators.size());

        // The report's totals per operator, and its grand total.
        std::map<QString, qint64> reported;
        for (size_t i = 0; i + 1 < results.totals.size(); i += 2)
            reported[folded(results.totals[i].toString())] += results.totals[i + 1].value<Money>().units();
        QCOMPARE(size_t(chart.operators.size()), reported.size());
        for (int op = 0; op < chart.operators.size(); ++op)
            QCOMPARE(chart.operatorTotal(op).units(), reported[folded(chart.operators[op])]);
        QCOMPARE(chart.total().units(), results.grandTotal ? results.grandTotal->units() : 0);

        // Each bar of each operator against the report's collections one by one.
        std::map<std::pair<QString, QDate>, qint64> detail;
        for (size_t i = 0; i + 5 < results.detail.size(); i += 6) {
            const QDate day = QDate::fromString(results.detail[i + 2].toString(), Qt::ISODate);
            detail[{folded(results.detail[i].toString()), Chart::slotStart(step, day)}] +=
                results.detail[i + 4].value<Money>().units();
        }
        qint64 compared = 0;
        for (int op = 0; op < chart.operators.size(); ++op) {
            QCOMPARE(chart.sums[op].size(), chart.bars.size());
            for (int s = 0; s < chart.bars.size(); ++s) {
                const auto it = detail.find({folded(chart.operators[op]), chart.bars[s]});
                QCOMPARE(chart.sums[op][s].units(), it == detail.end() ? 0 : it->second);
                compared += chart.sums[op][s].isZero() ? 0 : 1;
            }
        }
        QCOMPARE(compared, qint64(std::count_if(detail.begin(), detail.end(), [](const auto &d) { return d.second != 0; })));
        if (results.grandTotal)
            QVERIFY(!chart.isEmpty());
        else
            QVERIFY(chart.isEmpty());
    }

    // A deleted card's balance counts against its operator on its day.
    void negativeRowsCountAgainstTheirOperator()
    {
        TestEnv env;
        journalfixture::insert(fixture());
        auto read = collections::read(collections::today(kToday));
        QVERIFY(read.ok());
        const Chart &chart = read.value()->chart;
        const int op = int(chart.operators.indexOf(QStringLiteral("0002")));
        QVERIFY(op >= 0);
        qint64 others = 0;
        for (const Collection &c : fixture())
            if (c.date == QStringLiteral("2024-06-01") && c.handler == QStringLiteral("0002") && c.remark.startsWith(u'r'))
                others += c.amount;
        QCOMPARE(chart.sums[op][0].units(), others + 500000 - 70000);
        QCOMPARE(chart.slotText(0), QLocale().toString(kToday, QLocale::ShortFormat));
    }

    void slotsOfAPeriod()
    {
        // Months of different lengths, a leap day, the turn of a year.
        const QList<QDate> months = Chart::slotsOf(Chart::Step::Month, QDate(2023, 11, 30), QDate(2024, 2, 29));
        QCOMPARE(months, (QList<QDate>{QDate(2023, 11, 1), QDate(2023, 12, 1), QDate(2024, 1, 1), QDate(2024, 2, 1)}));
        QCOMPARE(Chart::slotsOf(Chart::Step::Day, QDate(2024, 2, 28), QDate(2024, 3, 1)).size(), 3);
        QVERIFY(Chart::slotsOf(Chart::Step::Day, QDate(2024, 3, 2), QDate(2024, 3, 1)).isEmpty());
        QCOMPARE(Chart::stepFor(QDate(2014, 1, 1), QDate(2023, 12, 31)), Chart::Step::Month); // 120 months
        QCOMPARE(Chart::stepFor(QDate(2014, 1, 1), QDate(2024, 1, 1)), Chart::Step::Year);
        Chart chart;
        chart.step = Chart::Step::Month;
        chart.bars = months;
        QCOMPARE(chart.slotLabel(1), QStringLiteral("2023-12"));
        QCOMPARE(chart.slotText(1), QStringLiteral("2023年12月"));
    }
};

QTEST_GUILESS_MAIN(TestCollectionsChart)
#include "tst_collectionschart.moc"
