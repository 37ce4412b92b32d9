#include "jet/jetfile.h"
#include "jet/jettable.h"
#include "jet/jettext.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(VADAZORED_TEST_DATA "/jet/") + name;
}

std::optional<QString> decoded(const QByteArray &bytes)
{
    return jettext::decode(reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size());
}

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xff);
    return bytes;
}

QByteArray utf16le(const QString &text)
{
    QByteArray bytes;
    for (QChar c : text)
        bytes.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    return bytes;
}

} // namespace

class TestJetFile : public QObject {
    Q_OBJECT
private slots:
    // Text cells as Jet 4 stores them: UTF-16LE, or compressed runs of one
    // byte per character switched to UTF-16 runs by a zero byte. A pair of
    // surrogates is one character; half a pair is no text.
    void decodesStoredText_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << true << QString();
        QTest::newRow("UTF-16") << QByteArray::fromHex("205f094e") << true << QStringLiteral("张三");
        QTest::newRow("outside the BMP") << QByteArray::fromHex("40d800dc40d801dc4b6dd58b") << true
                                         << QStringLiteral("𠀀𠀁测试");
        QTest::newRow("compressed") << QByteArray::fromHex("fffe41303031") << true << QStringLiteral("A001");
        QTest::newRow("compressed, then UTF-16, then compressed")
            << QByteArray::fromHex("fffe4f27") + QByteArray::fromHex("00") + QByteArray::fromHex("276b") // 欧
                   + QByteArray::fromHex("00") + QByteArray::fromHex("20c0")
            << true << QStringLiteral("O'欧 À");
        QTest::newRow("blanks kept") << QByteArray::fromHex("fffe20706173732077") << true
                                     << QStringLiteral(" pass w");
        QTest::newRow("line breaks") << QByteArray::fromHex("fffe610d0a62") << true << QStringLiteral("a\r\nb");
        QTest::newRow("odd length") << QByteArray::fromHex("205f09") << false << QString();
        QTest::newRow("high half alone") << QByteArray::fromHex("40d84100") << false << QString();
        QTest::newRow("high half at the end") << QByteArray::fromHex("410040d8") << false << QString();
        QTest::newRow("low half alone") << QByteArray::fromHex("00dc4100") << false << QString();
        QTest::newRow("cut in a UTF-16 run") << QByteArray::fromHex("fffe41002068") + QByteArray::fromHex("20")
                                             << false << QString();
    }
    void decodesStoredText()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, valid);
        QFETCH(QString, text);
        const std::optional<QString> got = decoded(stored);
        QCOMPARE(got.has_value(), valid);
        if (valid)
            QCOMPARE(*got, text);
    }

    // The cells of a file as stored: CURRENCY as its exact 1/10000, DOUBLE
    // as its binary value, no value apart from an empty text, MEMO text in
    // full, flags, and the time of day on day 0. The database password is
    // no obstacle.
    void readsCellsAsStored_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("currency");
        QTest::newRow("CURRENCY") << QStringLiteral("small.mdb") << true;
        QTest::newRow("DOUBLE") << QStringLiteral("small-double.mdb") << false;
        QTest::newRow("database password") << QStringLiteral("small-password.mdb") << true;
    }
    void readsCellsAsStored()
    {
        QFETCH(QString, file);
        QFETCH(bool, currency);
        auto opened = JetFile::open(fixture(file));
        QVERIFY2(opened.ok(), qPrintable(opened.errorText()));
        const JetFile &jet = *opened.value();
        QCOMPARE(jet.tables(), (QStringList{"卡信息", "流水", "收款记录", "操作员"}));

        auto cards = jet.table(QStringLiteral("卡信息"));
        QVERIFY(cards.ok());
        JetTable &table = *cards.value();
        QCOMPARE(table.recordedRows(), 30);
        const int number = table.columnIndex(QStringLiteral("卡号"));
        const int balance = table.columnIndex(QStringLiteral("金额"));
        const int name = table.columnIndex(QStringLiteral("姓名"));
        const int password = table.columnIndex(QStringLiteral("密码"));
        const int remark = table.columnIndex(QStringLiteral("备注"));
        QCOMPARE(table.columns()[balance].type, currency ? JetType::Currency : JetType::Double);
        QCOMPARE(table.columns()[remark].type, JetType::Memo);
        QList<JetCell> cells;
        QHash<QString, QList<JetCell>> byNumber;
        for (;;) {
            const Result<bool> read = table.next(cells);
            QVERIFY(read.ok());
            if (!read.value())
                break;
            QCOMPARE(cells[number].kind, JetCell::Kind::Text);
            byNumber.insert(cells[number].text, cells);
        }
        QCOMPARE(table.rowsRead(), 30);
        QCOMPARE(byNumber.size(), 30);

        const QList<JetCell> &big = byNumber[QStringLiteral("BIG1")];
        if (currency) {
            QCOMPARE(big[balance].kind, JetCell::Kind::Currency);
            QCOMPARE(big[balance].integer, Q_INT64_C(99999999999));
        } else {
            QCOMPARE(big[balance].kind, JetCell::Kind::Real);
            QCOMPARE(big[balance].real, 9999999.9999);
        }
        const QList<JetCell> &a001 = byNumber[QStringLiteral("A001")];
        QCOMPARE(a001[name].text, QStringLiteral("𠀀𠀁测试"));
        QCOMPARE(a001[remark].text, QStringLiteral("生僻字𡃁姓名"));
        // Card 0007: an empty password and remark; card NUL1: neither has a value.
        QCOMPARE(byNumber[QStringLiteral("0007")][password].kind, JetCell::Kind::Text);
        QCOMPARE(byNumber[QStringLiteral("0007")][password].text, QString());
        QCOMPARE(byNumber[QStringLiteral("0007")][remark].kind, JetCell::Kind::Text);
        QCOMPARE(byNumber[QStringLiteral("NUL1")][password].kind, JetCell::Kind::Null);
        QCOMPARE(byNumber[QStringLiteral("NUL1")][remark].kind, JetCell::Kind::Null);

        // Operators: passwords with their blanks, flags.
        auto operators = jet.table(QStringLiteral("操作员"));
        QVERIFY(operators.ok());
        QStringList seen;
        while (operators.value()->next(cells).value()) {
            QString flags;
            for (int f = 1; f <= 13; ++f) {
                const JetCell &flag = cells[operators.value()->columnIndex(QString::number(f))];
                QCOMPARE(flag.kind, JetCell::Kind::Boolean);
                flags += flag.flag ? u'1' : u'0';
            }
            seen << cells[0].text + u'|' + cells[2].text + u'|' + flags;
        }
        QCOMPARE(seen, (QStringList{"0001||1111111111111", "0002|12 34|0010011111100", "0003| pass word |0101101100111"}));

        // A time of day stands on day 0: a fraction of a day only.
        auto journal = jet.table(QStringLiteral("流水"));
        QVERIFY(journal.ok());
        const int time = journal.value()->columnIndex(QStringLiteral("时间"));
        const int day = journal.value()->columnIndex(QStringLiteral("日期"));
        QVERIFY(journal.value()->next(cells).value());
        QVERIFY(journal.value()->next(cells).value());
        QCOMPARE(cells[time].kind, JetCell::Kind::DateTime);
        QCOMPARE(std::llround(cells[time].real * 86400), 86399); // 23:59:59
        QCOMPARE(cells[day].real, 36585.0); // 2000-02-29
    }

    // A long MEMO stands on a long-value page, in one row or in a chain of
    // rows: it reads in full, and a reference that leads nowhere is no text.
    // (Card a002's remark, stored in its row, is moved to a page added to
    // the file.)
    void readsMemoFromLongValuePages_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("readable");
        QTest::newRow("one row") << "single" << true;
        QTest::newRow("a chain of two rows") << "chain" << true;
        QTest::newRow("a row that is not there") << "missing" << false;
    }
    void readsMemoFromLongValuePages()
    {
        QFETCH(QString, layout);
        QFETCH(bool, readable);
        constexpr int kPage = 4096;
        const QString remark = QStringLiteral("性别为其它文字");
        const QByteArray text = utf16le(remark);
        QFile original(fixture(QStringLiteral("noindex.mdb")));
        QVERIFY(original.open(QIODevice::ReadOnly));
        QByteArray content = original.readAll();
        QCOMPARE(content.size() % kPage, 0);
        const quint32 page = quint32(content.size() / kPage);

        // The reference in the row: the length with its flags, then the
        // long-value row (page << 8 | row), then four bytes unused.
        const QByteArray inlineReference = le32(0x80000000u | quint32(text.size())) + QByteArray(8, '\0');
        const qsizetype at = content.indexOf(inlineReference + text);
        QVERIFY(at > 0);
        const quint32 flags = layout == u"single" ? 0x40000000u : layout == u"chain" ? 0u : 0x40000000u;
        const quint32 row = layout == u"missing" ? 5 : 0;
        content.replace(at, 12, le32(flags | quint32(text.size())) + le32(page << 8 | row) + le32(0));

        // The long-value page: its rows from the end backwards, their
        // offsets after the row count at byte 12.
        QList<QByteArray> rows;
        if (layout == u"chain")
            rows = {le32(page << 8 | 1) + text.left(8), le32(0) + text.mid(8)};
        else
            rows = {text};
        QByteArray added(kPage, '\0');
        added[0] = 0x01;
        added[1] = 0x01;
        int end = kPage;
        added[12] = char(rows.size());
        for (int r = 0; r < rows.size(); ++r) {
            const int start = end - int(rows[r].size());
            added.replace(start, rows[r].size(), rows[r]);
            added[14 + 2 * r] = char(start & 0xff);
            added[15 + 2 * r] = char(start >> 8);
            end = start;
        }
        content += added;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("memo.mdb"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        auto opened = JetFile::open(path);
        QVERIFY(opened.ok());
        auto cards = opened.value()->table(QStringLiteral("卡信息"));
        QVERIFY(cards.ok());
        const int number = cards.value()->columnIndex(QStringLiteral("卡号"));
        const int remarkColumn = cards.value()->columnIndex(QStringLiteral("备注"));
        QList<JetCell> cells;
        std::optional<JetCell> found;
        while (cards.value()->next(cells).value()) {
            if (cells[number].text == QStringLiteral("a002"))
                found = cells[remarkColumn];
        }
        QVERIFY(found);
        if (readable) {
            QCOMPARE(found->kind, JetCell::Kind::Text);
            QCOMPARE(found->text, remark);
        } else {
            QCOMPARE(found->kind, JetCell::Kind::Unreadable);
        }
    }
};

QTEST_GUILESS_MAIN(TestJetFile)
#include "tst_jetfile.moc"
