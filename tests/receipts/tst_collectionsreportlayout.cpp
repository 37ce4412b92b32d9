#include "receipts/collectionsreportlayout.h"
#include "receipts/fontfaces.h"

#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QDateTime kBuilt(QDate(2024, 6, 1), QTime(9, 30, 5));

CollectionsReportData sample(int collections)
{
    CollectionsReportData data;
    data.startText = QStringLiteral("当天");
    data.endText = QStringLiteral("当天");
    data.totals = {{"0001", "43"}, {"0002", "35"}};
    data.grandTotal = QStringLiteral("78");
    for (int i = 0; i < collections; ++i)
        data.detail.push_back({QString::number(i + 100), i % 2 ? "0002" : "0001", "新卡充值", "2024/6/1",
                               QStringLiteral("08:00:%1").arg(i % 60, 2, 10, QLatin1Char('0')),
                               QStringLiteral("备注%1").arg(i)});
    data.builtAt = kBuilt;
    return data;
}

const QStringList kDetailHeadings{"序号", "金额", "操作人员", "类别", "日期", "时间", "备注"};

QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestCollectionsReportLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { fontfaces::install(); }

    void onePageInOrder()
    {
        const PrintDocument document = collectionsreportlayout::document(sample(2));
        QCOMPARE(document.title, QStringLiteral("操作人员收款报表"));
        QCOMPARE(document.pageSize.id(), QPageSize::A4);
        QCOMPARE(document.pageCount, 1);
        const QStringList expected = QStringList{"操作人员收款报表", "汇总报表", "开始日期：当天", "结束日期：当天",
                                                 "序号", "操作人员", "金额",
                                                 "1", "0001", "43",
                                                 "2", "0002", "35",
                                                 "合计金额", "78",
                                                 "明细报表"}
            + kDetailHeadings
            + QStringList{"1", "100", "0001", "新卡充值", "2024/6/1", "08:00:00", "备注0",
                          "2", "101", "0002", "新卡充值", "2024/6/1", "08:00:01", "备注1",
                          "2024-06-01 09:30:05", "1 of 1"};
        QCOMPARE(document.allTexts(), expected);
    }

    void pagesCarryOnWithHeadingsAndFooters()
    {
        constexpr int kCollections = 150;
        const PrintDocument document = collectionsreportlayout::document(sample(kCollections));
        QVERIFY(document.pageCount >= 3);
        int next = 1;
        for (int page = 0; page < document.pageCount; ++page) {
            const QStringList texts = document.textsOf(page);
            // Every page ends with the time the report was built and "N of M".
            QCOMPARE(texts.mid(texts.size() - 2),
                     (QStringList{"2024-06-01 09:30:05", QStringLiteral("%1 of %2").arg(page + 1).arg(document.pageCount)}));
            qsizetype at = texts.indexOf(QStringLiteral("序号"), page == 0 ? texts.indexOf("明细报表") : 0);
            if (page > 0) {
                // A continued detail starts under its headings.
                QCOMPARE(texts.mid(0, kDetailHeadings.size()), kDetailHeadings);
                QVERIFY(!texts.contains(QStringLiteral("操作人员收款报表")));
            }
            at += kDetailHeadings.size();
            // The running numbers go on from page to page, none left out or repeated.
            for (; at + 7 <= texts.size() - 2; at += 7) {
                QCOMPARE(texts[at], QString::number(next));
                QCOMPARE(texts[at + 6], QStringLiteral("备注%1").arg(next - 1));
                ++next;
            }
        }
        QCOMPARE(next, kCollections + 1);
    }

    void cellsCutToTheirColumn_data()
    {
        QTest::addColumn<QString>("text"); // as category and as remark of every line
        QTest::addColumn<bool>("categoryCut");
        QTest::addColumn<bool>("remarkCut");
        QTest::newRow("fits both") << QStringLiteral("新卡充值") << false << false;
        QTest::newRow("wider than 类别") << QStringLiteral("特别长的充值类别名称") << true << false;
        QTest::newRow("Latin wider than 类别") << QStringLiteral("ABCDEFGHIJKLMNOPQRS") << true << false;
        QTest::newRow("wider than both") << QStringLiteral("这是一条非常非常非常非常长的收款备注内容") << true << true;
    }
    void cellsCutToTheirColumn()
    {
        // The same text in a narrow column and in a wide one, on every line:
        // cut with "…" where it does not fit, whole where it does.
        QFETCH(QString, text);
        QFETCH(bool, categoryCut);
        QFETCH(bool, remarkCut);
        auto isCut = [&](const QString &cell) {
            return cell.size() > 1 && cell.size() <= text.size() && cell.endsWith(u'…')
                && text.startsWith(cell.chopped(1));
        };
        CollectionsReportData data = sample(3);
        for (auto &c : data.detail) {
            c.category = text;
            c.remark = text;
        }
        const PrintDocument document = collectionsreportlayout::document(data);
        const QStringList texts = document.allTexts();
        qsizetype at = texts.indexOf(QStringLiteral("备注"), texts.indexOf(QStringLiteral("明细报表")));
        for (int line = 0; line < 3; ++line) {
            const QStringList cells = texts.mid(at + 1 + line * 7, 7);
            QCOMPARE(cells[0], QString::number(line + 1));
            if (categoryCut)
                QVERIFY2(isCut(cells[3]), qPrintable(cells[3]));
            else
                QCOMPARE(cells[3], text);
            if (remarkCut) {
                QVERIFY2(isCut(cells[6]), qPrintable(cells[6]));
                // The wider column keeps more of it.
                QVERIFY2(cells[6].size() > cells[3].size(), qPrintable(cells[6]));
            } else {
                QCOMPARE(cells[6], text);
            }
        }
    }

    void aLongSummaryCarriesOnToo()
    {
        CollectionsReportData data = sample(0);
        data.totals.clear();
        for (int i = 0; i < 80; ++i)
            data.totals.append({QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), "1"});
        const PrintDocument document = collectionsreportlayout::document(data);
        QCOMPARE(document.pageCount, 2);
        const QStringList second = document.textsOf(1);
        QCOMPARE(second.mid(0, 3), (QStringList{"序号", "操作人员", "金额"}));
        QVERIFY(second.contains(QStringLiteral("80")));
        QVERIFY(second.contains(QStringLiteral("合计金额")));
        QVERIFY(!document.textsOf(0).contains(QStringLiteral("合计金额")));
    }

    void pdfOnA4WithinTheMargins()
    {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
        const QString pdffonts = QStandardPaths::findExecutable(QStringLiteral("pdffonts"));
        if (pdftotext.isEmpty() || pdfinfo.isEmpty() || pdffonts.isEmpty())
            QSKIP("poppler-utils (pdftotext, pdfinfo, pdffonts) are not installed");
        const PrintDocument document = collectionsreportlayout::document(sample(150));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        {
            QPdfWriter writer(path);
            writer.setPageSize(document.pageSize);
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            QPainter painter(&writer);
            document.paintAll(painter, writer);
        }
        const QString info = run(pdfinfo, {path});
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(document.pageCount))), qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)?"))), qPrintable(info));

        // Every word within the 15 mm margins (42.5 points) of an A4 page.
        const QString boxes = run(pdftotext, {QStringLiteral("-bbox"), path, QStringLiteral("-")});
        const QRegularExpression word(QStringLiteral(
            "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
        int words = 0;
        for (const auto &m : word.globalMatch(boxes)) {
            ++words;
            QVERIFY2(m.captured(1).toDouble() >= 41.5 && m.captured(3).toDouble() <= 553.8
                         && m.captured(2).toDouble() >= 41.5 && m.captured(4).toDouble() <= 800.4,
                     qPrintable(m.captured(0)));
        }
        QVERIFY(words > 150 * 7);
        const QString text = run(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
        for (const QString &wanted : {QStringLiteral("操作人员收款报表"), QStringLiteral("开始日期：当天"),
                                      QStringLiteral("明细报表"), QStringLiteral("备注149"),
                                      QStringLiteral("%1 of %1").arg(document.pageCount)})
            QVERIFY2(text.contains(wanted), qPrintable(wanted));
        // The title's 楷体 is a Kai face here, not a Latin one.
        QVERIFY2(run(pdffonts, {path}).contains(QStringLiteral("UKai")), qPrintable(run(pdffonts, {path})));
    }
};

QTEST_MAIN(TestCollectionsReportLayout)
#include "tst_collectionsreportlayout.moc"
