#include "base/textcodec.h"
#include "lists/export/listexport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/resource.h>
#include <cerrno>
#include <csignal>
#include <functional>
#include <limits>
#include <random>

using namespace listexport;

namespace {

// ---------------------------------------------------------------- fixtures

Cell text(const QString &value)
{
    return Cell{value, std::nullopt, false};
}

Cell money(const char *amount)
{
    const Money value = *Money::parse(QString::fromLatin1(amount));
    return Cell{value.toString(), value, false};
}

Cell none()
{
    return Cell{QString(), std::nullopt, true};
}

using Rows = QList<QList<Cell>>;

// Records from memory; failAt makes the read of that record fail.
class ListSource : public RowSource {
public:
    explicit ListSource(Rows rows, qsizetype failAt = -1) : m_rows(std::move(rows)), m_failAt(failAt) {}
    Result<std::optional<QList<Cell>>> next() override
    {
        if (m_next == m_failAt)
            return Error{QStringLiteral("database is locked")};
        if (m_next == m_rows.size())
            return std::optional<QList<Cell>>();
        return std::optional<QList<Cell>>(m_rows[m_next++]);
    }

private:
    Rows m_rows;
    qsizetype m_failAt;
    qsizetype m_next = 0;
};

// Records made one at a time, for lists too long to keep.
class GeneratedSource : public RowSource {
public:
    GeneratedSource(qint64 count, std::function<QList<Cell>(qint64)> make) : m_count(count), m_make(std::move(make)) {}
    Result<std::optional<QList<Cell>>> next() override
    {
        if (m_next == m_count)
            return std::optional<QList<Cell>>();
        return std::optional<QList<Cell>>(m_make(m_next++));
    }

private:
    qint64 m_count;
    std::function<QList<Cell>(qint64)> m_make;
    qint64 m_next = 0;
};

// The recharge history's columns: every kind of footer cell.
QList<Column> journalColumns()
{
    return {
        {QStringLiteral("卡号"), FooterKind::Text, QStringLiteral("合计次数"), false},
        {QStringLiteral("姓名"), FooterKind::CountNonNull, {}, false},
        {QStringLiteral("性别"), FooterKind::Empty, {}, false},
        {QStringLiteral("使用单位"), FooterKind::Empty, {}, false},
        {QStringLiteral("充值类别"), FooterKind::Text, QStringLiteral("合计金额"), true},
        {QStringLiteral("充值金额"), FooterKind::Sum, {}, false},
        {QStringLiteral("实收金额"), FooterKind::Sum, {}, false},
        {QStringLiteral("日期"), FooterKind::Empty, {}, false},
        {QStringLiteral("时间"), FooterKind::Empty, {}, false},
        {QStringLiteral("备注"), FooterKind::Empty, {}, false},
        {QStringLiteral("经手人"), FooterKind::Empty, {}, false},
    };
}

// Rows with what a shop's journal holds: a card number with leading zeros,
// a holder without a name, markup, quotes and RTF's special characters, a
// remark typed on several lines, a name character outside GBK, amounts that
// are whole, in fen, in 1/10000 yuan and beyond what fits in 30 bits.
Rows journalRows()
{
    return {
        {text("0098"), text("王小明"), text("男"), text("一车间"), text("新卡充值"), money("100"), money("80"),
         text("2024-01-05"), text("08:05:03"), text("50%折扣"), text("0001")},
        {text("6200000002"), none(), text("女"), none(), text("刷卡消费"), money("-35.5"), money("-35.5"),
         text("2024-01-05"), text("12:30:00"), text("line1\r\nline2\tend\nlast"), text("0001")},
        {text("6200000003"), text("李\"红\""), text("女"), text("<b>x</b> & y"), text("旧卡充值"), money("0.05"),
         money("0.0001"), text("2024-02-29"), text("23:59:59"), text("a\\b{c}d;e"), text("管理员")},
        {text("6200000004"), text(QString::fromUcs4(U"𠮷野家")), text("男"), text(""), text("旧卡充值"),
         money("12345678.9012"), money("600000000"), text("2024-03-01"), text("00:00:00"), text("€ 'quote'"),
         text("0002")},
    };
}

// The journal rows' footer as the grid shows it: three names, the two sums.
const QStringList kJournalFooter{"合计次数", "3", "", "", "合计金额", "12345743.4512", "600000044.5001", "", "", "", ""};

QStringList titles(const QList<Column> &columns)
{
    QStringList list;
    for (const Column &c : columns)
        list << c.title;
    return list;
}

QStringList shown(const QList<Cell> &cells)
{
    QStringList list;
    for (const Cell &c : cells)
        list << (c.null ? QString() : c.text);
    return list;
}

// Columns and records for long lists: a running number, an amount and a
// remark long enough that 65,536 rows take more than 7 MB, which makes the
// compound file index its allocation table beyond the header.
QList<Column> longColumns()
{
    return {
        {QStringLiteral("序号"), FooterKind::CountNonNull, {}, false},
        {QStringLiteral("金额"), FooterKind::Sum, {}, false},
        {QStringLiteral("备注"), FooterKind::Text, QStringLiteral("合计"), true},
    };
}

QList<Cell> longRow(qint64 i)
{
    const Money amount = Money::fromUnits((i % 1000) * 500 - 2000);
    return {text(QStringLiteral("N%1").arg(i + 1)), Cell{amount.toString(), amount, false},
            text(QStringLiteral("第%1条记录的备注，").arg(i + 1).repeated(5))};
}

// Text cells that a spreadsheet would take for formulas (a card holder
// named "=1+1", a HYPERLINK in a remark, a leading tab), beside amounts that
// are negative numbers.
Rows formulaRows()
{
    return {
        {text("1001"), text("=1+1"), text("+1"), text("-2+3"), text("@SUM(1,2)"), money("-35.5"), money("-35.5"),
         text("2024-01-05"), text("08:05:03"), text("=HYPERLINK(\"http://example.invalid/?x=\"&A2,\"点这里\")"),
         text("0001")},
        {text("1002"), text("\t=2+2"), text("\r=3+3"), text("a=1"), text("旧卡充值"), money("100"), money("-0.5"),
         text("2024-01-06"), text("09:00:00"), text("-"), text("=A1")},
    };
}

// --------------------------------------------------------------- the readers

QString python()
{
    // Debian's own interpreter: another python3 earlier on the path may lack xlrd.
    return QStringLiteral("/usr/bin/python3");
}

bool hasXlrd()
{
    QProcess p;
    p.start(python(), {QStringLiteral("-c"), QStringLiteral("import xlrd")});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString soffice()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

// Why the files are not read back by LibreOffice in this run; empty: they
// are. The sanitizer build leaves it out (VADAZORED_TEST_NO_OFFICE): what it
// checks is the files, which the first build's run reads back already.
QString noOfficeReadBack()
{
    if (qEnvironmentVariableIsSet("VADAZORED_TEST_NO_OFFICE"))
        return QStringLiteral("LibreOffice reads the files back in the first build's run only (VADAZORED_TEST_NO_OFFICE)");
    if (soffice().isEmpty())
        return QStringLiteral("LibreOffice (soffice) is not installed (scripts/run-tests.sh installs libreoffice-calc-nogui)");
    return {};
}

// xlrd's view of a workbook: per worksheet its name and rows, each cell as
// [type, value] (0 empty, 1 text, 2 number, 6 blank); with look, also the
// cell's font name and height, fill colour index, horizontal alignment and
// whether it wraps.
const char *const kXlrdScript = R"PY(
import json, sys, xlrd
look = len(sys.argv) > 2
book = xlrd.open_workbook(sys.argv[1], formatting_info=look)
sheets = []
for sheet in book.sheets():
    rows = []
    for r in range(sheet.nrows):
        row = []
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            item = [cell.ctype, cell.value]
            if look:
                xf = book.xf_list[cell.xf_index]
                font = book.font_list[xf.font_index]
                fill = xf.background.pattern_colour_index if xf.background.fill_pattern == 1 else None
                item += [font.name, font.height, fill, xf.alignment.hor_align, xf.alignment.text_wrapped]
            row.append(item)
        rows.append(row)
    sheets.append({"name": sheet.name, "rows": rows})
sys.stdout.write(json.dumps(sheets, ensure_ascii=False))
)PY";

QJsonArray readWithXlrd(const QString &file, bool look = false)
{
    QTemporaryDir dir;
    QFile script(dir.filePath(QStringLiteral("read.py")));
    if (!script.open(QIODevice::WriteOnly) || script.write(kXlrdScript) < 0)
        qFatal("cannot write the xlrd script");
    script.close();
    QStringList args{script.fileName(), file};
    if (look)
        args << QStringLiteral("look");
    QProcess p;
    p.start(python(), args);
    if (!p.waitForFinished(240000) || p.exitCode() != 0) {
        qWarning("%s", p.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

// A CSV file as LibreOffice writes it: ",", fields quoted when needed.
QList<QStringList> parseCsv(const QString &content)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < content.size(); ++i) {
        const QChar c = content[i];
        if (quoted) {
            if (c == u'"' && i + 1 < content.size() && content[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < content.size() && content[i + 1] == u'\n')
                ++i;
            row << field;
            rows << row;
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    if (!field.isEmpty() || !row.isEmpty()) {
        row << field;
        rows << row;
    }
    return rows;
}

// LibreOffice Calc opens each file with filter and saves every worksheet as
// a CSV file of its own (UTF-8). Returns, per file, its worksheets' rows.
QList<QList<QList<QStringList>>> readWithCalc(const QStringList &files, const QString &filter)
{
    QTemporaryDir profile;
    QTemporaryDir out;
    QStringList args{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--norestore")};
    if (!filter.isEmpty())
        args << QStringLiteral("--infilter=") + filter;
    args << QStringLiteral("--convert-to")
         << QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1")
         << QStringLiteral("--outdir") << out.path() << files;
    QProcess p;
    p.start(soffice(), args);
    if (!p.waitForFinished(240000))
        qWarning("soffice did not finish");
    QList<QList<QList<QStringList>>> result;
    for (const QString &file : files) {
        // One "<name>-<sheet>.csv" a worksheet, in worksheet order.
        const QString base = QFileInfo(file).completeBaseName();
        QStringList sheets = QDir(out.path()).entryList({base + QStringLiteral("-*.csv")}, QDir::Files);
        std::sort(sheets.begin(), sheets.end(), [&](const QString &a, const QString &b) {
            const auto number = [&](const QString &name) {
                static const QRegularExpression digits(QStringLiteral("(\\d+)\\.csv$"));
                return digits.match(name).captured(1).toInt();
            };
            return number(a) < number(b);
        });
        QList<QList<QStringList>> book;
        for (const QString &sheet : sheets) {
            QFile f(QDir(out.path()).filePath(sheet));
            if (f.open(QIODevice::ReadOnly))
                book << parseCsv(QString::fromUtf8(f.readAll()));
        }
        result << book;
    }
    return result;
}

// Calc turns cells it can read as numbers or times into those ("0098" -> 98,
// "08:05:03" -> "08:05:03 AM") and a cell's line breaks into blanks or line
// breaks depending on the format: compare numbers as numbers, times in 24
// hours, and any run of white space as one blank.
QString normalised(const QString &cell)
{
    QString s = cell;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    s.replace(space, QStringLiteral(" "));
    s = s.trimmed();
    static const QRegularExpression clock(QStringLiteral("^(\\d\\d):(\\d\\d):(\\d\\d) (AM|PM)$"));
    if (const QRegularExpressionMatch m = clock.match(s); m.hasMatch()) {
        int hour = m.captured(1).toInt() % 12;
        if (m.captured(4) == QLatin1String("PM"))
            hour += 12;
        s = QStringLiteral("%1:%2:%3").arg(hour, 2, 10, QLatin1Char('0')).arg(m.captured(2), m.captured(3));
    }
    bool number = false;
    const double value = s.toDouble(&number);
    if (number && !s.contains(u':'))
        return QString::number(value, 'g', 17);
    return s;
}

QStringList normalised(const QStringList &row)
{
    QStringList list;
    for (const QString &cell : row)
        list << normalised(cell);
    // Calc leaves out empty cells at the end of a row.
    while (!list.isEmpty() && list.last().isEmpty())
        list.removeLast();
    return list;
}

// A worksheet read back from an export of formulaRows(): every formula-like
// text as text (after the "'" that marks it, where the format writes one),
// the amounts as numbers.
void compareFormulaSheet(const QList<QStringList> &sheet, bool marked)
{
    const Rows rows = formulaRows();
    QCOMPARE(sheet.size(), rows.size() + 2);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        QStringList expected;
        for (const Cell &cell : rows[r]) {
            const QString t = cell.text;
            const bool formula = !cell.number && !t.isEmpty()
                              && (t[0] == u'=' || t[0] == u'+' || t[0] == u'-' || t[0] == u'@' || t[0] == u'\t'
                                  || t[0] == u'\r');
            expected << (marked && formula ? u'\'' + t : t);
        }
        QCOMPARE(normalised(sheet[r + 1]), normalised(expected));
    }
}

// ------------------------------------------------------- expected xlrd cells

// A cell as xlrd should read it: [type, value]; a text's line breaks are
// Excel's (LF).
QJsonArray textCell(QString s)
{
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(u'\r', u'\n');
    return s.isEmpty() ? QJsonArray{0, QString()} : QJsonArray{1, s};
}

QJsonArray numberCell(Money m)
{
    return QJsonArray{2, double(m.units()) / 10000.0};
}

QJsonArray expectedCell(const Cell &cell)
{
    if (cell.null)
        return QJsonArray{0, QString()};
    if (cell.number)
        return numberCell(*cell.number);
    return textCell(cell.text);
}

QJsonArray expectedRow(const QList<Cell> &cells)
{
    QJsonArray row;
    for (const Cell &c : cells)
        row.append(expectedCell(c));
    return row;
}

QJsonArray titleRow(const QList<Column> &columns)
{
    QJsonArray row;
    for (const Column &c : columns)
        row.append(textCell(c.title));
    return row;
}

// A row as xlrd read it, a blank footer cell (6) counted as empty (0).
QJsonArray readRow(const QJsonValue &value)
{
    QJsonArray row;
    for (const QJsonValue &cell : value.toArray()) {
        const QJsonArray c = cell.toArray();
        row.append(c[0].toInt() == 6 ? QJsonArray{0, QString()} : QJsonArray{c[0], c[1]});
    }
    return row;
}

QByteArray json(const QJsonArray &a)
{
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

// ------------------------------------------------------------------ helpers

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

QStringList folderContent(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

const QList<Format> kAllFormats{Format::Text, Format::Csv, Format::Html, Format::Rtf, Format::Xls};

} // namespace

Q_DECLARE_METATYPE(listexport::Format)
Q_DECLARE_METATYPE(listexport::Look)
Q_DECLARE_METATYPE(QList<listexport::Column>)
Q_DECLARE_METATYPE(Rows)

class TestListExport : public QObject {
    Q_OBJECT
private slots:
    void completedName_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<Format>("format");
        QTest::addColumn<QString>("written");
        QTest::newRow("appended") << "abc" << Format::Xls << "abc.xls";
        QTest::newRow("upper case kept") << "abc.XLS" << Format::Xls << "abc.XLS";
        QTest::newRow("no dot needed") << "abcxls" << Format::Xls << "abcxls";
        QTest::newRow("other extension") << "列表.txt" << Format::Csv << "列表.txt.csv";
        QTest::newRow("htm, not html") << "page.html" << Format::Html << "page.html.htm";
        QTest::newRow("rtf") << "/tmp/a/储值卡操作历史记录" << Format::Rtf << "/tmp/a/储值卡操作历史记录.rtf";
    }
    void completedName()
    {
        QFETCH(QString, chosen);
        QFETCH(Format, format);
        QFETCH(QString, written);
        QCOMPARE(listexport::completedName(chosen, format), written);
    }

    // Text and CSV, byte by byte: GB18030, CR LF between rows and none after
    // the last, tabs and line breaks in a cell made blanks, CSV quoting. The
    // file replaces a longer one of the same name entirely.
    void lineFormats_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << Format::Text
                              << QStringLiteral(
                                     "卡号\t姓名\t性别\t使用单位\t充值类别\t充值金额\t实收金额\t日期\t时间\t备注\t经手人\r\n"
                                     "0098\t王小明\t男\t一车间\t新卡充值\t100\t80\t2024-01-05\t08:05:03\t50%折扣\t0001\r\n"
                                     "6200000002\t\t女\t\t刷卡消费\t-35.5\t-35.5\t2024-01-05\t12:30:00\tline1 line2 end last\t0001\r\n"
                                     "6200000003\t李\"红\"\t女\t<b>x</b> & y\t旧卡充值\t0.05\t0.0001\t2024-02-29\t23:59:59\ta\\b{c}d;e\t管理员\r\n"
                                     "6200000004\t𠮷野家\t男\t\t旧卡充值\t12345678.9012\t600000000\t2024-03-01\t00:00:00\t€ 'quote'\t0002\r\n"
                                     "合计次数\t3\t\t\t合计金额\t12345743.4512\t600000044.5001\t\t\t\t");
        QTest::newRow("csv") << Format::Csv
                             << QStringLiteral(
                                    R"("卡号";"姓名";"性别";"使用单位";"充值类别";"充值金额";"实收金额";"日期";"时间";"备注";"经手人")" "\r\n"
                                    R"("0098";"王小明";"男";"一车间";"新卡充值";"100";"80";"2024-01-05";"08:05:03";"50%折扣";"0001")" "\r\n"
                                    R"("6200000002";"";"女";"";"刷卡消费";"-35.5";"-35.5";"2024-01-05";"12:30:00";"line1 line2 end last";"0001")" "\r\n"
                                    R"("6200000003";"李""红""";"女";"<b>x</b> & y";"旧卡充值";"0.05";"0.0001";"2024-02-29";"23:59:59";"a\b{c}d;e";"管理员")" "\r\n"
                                    R"("6200000004";"𠮷野家";"男";"";"旧卡充值";"12345678.9012";"600000000";"2024-03-01";"00:00:00";"€ 'quote'";"0002")" "\r\n"
                                    R"("合计次数";"3";"";"";"合计金额";"12345743.4512";"600000044.5001";"";"";"";"")");
    }
    void lineFormats()
    {
        QFETCH(Format, format);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.") + extension(format));
        writeFile(path, QByteArray(4096, 'x'));

        ListSource rows(journalRows());
        const Result<Outcome> written = write(path, format, journalColumns(), rows);
        QVERIFY2(written.ok(), qPrintable(written.errorText()));
        QCOMPARE(*written, Outcome::Written);

        const QByteArray bytes = fileBytes(path);
        QCOMPARE(textcodec::decode(bytes, textcodec::Encoding::Gbk), expected);
        QVERIFY(bytes.contains("\xCD\xF5\xD0\xA1\xC3\xF7")); // 王小明 in GBK
        QVERIFY(bytes.contains(textcodec::encode(QString::fromUcs4(U"𠮷"), textcodec::Encoding::Gbk)));
        QVERIFY(!bytes.contains('?'));
        QVERIFY(!bytes.endsWith('\n'));
        QCOMPARE(folderContent(dir.path()), QStringList{QFileInfo(path).fileName()});
    }

    // An empty list: the title row and the footer with its figures at 0.
    void emptyList()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("empty.csv"));
        ListSource rows({});
        QVERIFY(write(path, Format::Csv, journalColumns(), rows).ok());
        QCOMPARE(textcodec::decode(fileBytes(path), textcodec::Encoding::Gbk),
                 QStringLiteral(R"("卡号";"姓名";"性别";"使用单位";"充值类别";"充值金额";"实收金额";"日期";"时间";"备注";"经手人")"
                                "\r\n"
                                R"("合计次数";"0";"";"";"合计金额";"0";"0";"";"";"";"")"));
    }

    // The Excel file read by xlrd cell by cell: texts as text, amounts and
    // the footer's sums and counts as numbers, empty fields as empty cells.
    // The strings table is long and varied enough to be continued across
    // many records, with strings of one byte and two byte characters, longer
    // than a record, and surrogate pairs at the records' edges.
    void xlsCells_data()
    {
        QTest::addColumn<QList<Column>>("columns");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QJsonArray>("footer");

        QTest::newRow("journal") << journalColumns() << journalRows()
                                 << QJsonArray{textCell("合计次数"), QJsonArray{2, 3.0}, textCell(""), textCell(""),
                                               textCell("合计金额"), QJsonArray{2, 12345743.4512},
                                               QJsonArray{2, 600000044.5001}, textCell(""), textCell(""),
                                               textCell(""), textCell("")};
        QTest::newRow("empty") << journalColumns() << Rows{}
                               << QJsonArray{textCell("合计次数"), QJsonArray{2, 0.0}, textCell(""), textCell(""),
                                             textCell("合计金额"), QJsonArray{2, 0.0}, QJsonArray{2, 0.0},
                                             textCell(""), textCell(""), textCell(""), textCell("")};

        std::mt19937 random(14);
        const QString pieces[] = {QStringLiteral("abc "), QStringLiteral("é"), QStringLiteral("王"),
                                  QString::fromUcs4(U"𠮷"), QStringLiteral("0")};
        Rows strings;
        qint64 sum = 0;
        for (int i = 0; i < 1500; ++i) {
            QString s;
            const int length = i % 97 == 0 ? 3000 + int(random() % 6000) : int(random() % 120);
            while (s.size() < length)
                s += pieces[random() % 5];
            // Strings of surrogate pairs only, at many offsets in a record.
            const QString pairs = i % 50 == 7 ? QString::fromUcs4(U"𠮷").repeated(2500 + i) : QString();
            const qint64 units = qint64(random() % 2000001) - 1000000;
            sum += units;
            const Money amount = Money::fromUnits(units);
            strings << QList<Cell>{text(s), text(pairs), Cell{amount.toString(), amount, false}};
        }
        QTest::newRow("continued strings")
            << QList<Column>{{QStringLiteral("文字"), FooterKind::Empty, {}, false},
                             {QStringLiteral("增补字符"), FooterKind::CountNonNull, {}, false},
                             {QStringLiteral("金额"), FooterKind::Sum, {}, false}}
            << strings << QJsonArray{textCell(""), QJsonArray{2, 1500.0}, numberCell(Money::fromUnits(sum))};
    }
    void xlsCells()
    {
        if (!hasXlrd())
            QSKIP("python3-xlrd is not installed (scripts/run-tests.sh installs it)");
        QFETCH(QList<Column>, columns);
        QFETCH(Rows, rows);
        QFETCH(QJsonArray, footer);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.xls"));
        ListSource source(rows);
        const Result<Outcome> written = write(path, Format::Xls, columns, source);
        QVERIFY2(written.ok(), qPrintable(written.errorText()));

        const QJsonArray book = readWithXlrd(path);
        QCOMPARE(book.size(), 1);
        const QJsonArray read = book[0].toObject()[QStringLiteral("rows")].toArray();
        QCOMPARE(read.size(), rows.size() + 2);
        QCOMPARE(json(readRow(read[0])), json(titleRow(columns)));
        for (qsizetype r = 0; r < rows.size(); ++r)
            QCOMPARE(json(readRow(read[r + 1])), json(expectedRow(rows[r])));
        QCOMPARE(json(readRow(read.last())), json(footer));
        QCOMPARE(folderContent(dir.path()), QStringList{QStringLiteral("list.xls")});
    }

    // The grid's look in the Excel file: its font, centred cells, the footer
    // shaded, "合计金额" right-aligned, a text of several lines wrapped;
    // another look is carried as given.
    void xlsLook_data()
    {
        QTest::addColumn<Look>("look");
        QTest::addColumn<QString>("font");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("fill");
        QTest::newRow("grid") << Look{} << "宋体" << 180 << 13;
        QTest::newRow("other") << Look{QStringLiteral("黑体"), 16, QStringLiteral("#00FF00")} << "黑体" << 240 << 11;
    }
    void xlsLook()
    {
        if (!hasXlrd())
            QSKIP("python3-xlrd is not installed (scripts/run-tests.sh installs it)");
        QFETCH(Look, look);
        QFETCH(QString, font);
        QFETCH(int, height);
        QFETCH(int, fill);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("look.xls"));
        ListSource rows(journalRows());
        Options options;
        options.look = look;
        QVERIFY(write(path, Format::Xls, journalColumns(), rows, options).ok());

        const QJsonArray sheet = readWithXlrd(path, true)[0].toObject()[QStringLiteral("rows")].toArray();
        constexpr int kCentre = 2;
        constexpr int kRight = 3;
        for (qsizetype r = 0; r < sheet.size(); ++r) {
            const bool footerRow = r == sheet.size() - 1;
            const QJsonArray row = sheet[r].toArray();
            for (qsizetype c = 0; c < row.size(); ++c) {
                const QJsonArray cell = row[c].toArray();
                if (cell[0].toInt() == 0)
                    continue; // no cell: nothing to look at
                QCOMPARE(cell[2].toString(), font);
                QCOMPARE(cell[3].toInt(), height);
                QCOMPARE(cell[4].isNull() ? -1 : cell[4].toInt(), footerRow ? fill : -1);
                QCOMPARE(cell[5].toInt(), footerRow && c == 4 ? kRight : kCentre);
                // The remark typed on several lines wraps, no other cell.
                QCOMPARE(cell[6].toInt(), r == 2 && c == 9 ? 1 : 0);
            }
        }
        // Every footer cell stands, shaded, the empty ones as blank cells.
        QCOMPARE(sheet.last().toArray().size(), journalColumns().size());
        for (const QJsonValue &cell : sheet.last().toArray())
            QVERIFY(cell.toArray()[0].toInt() != 0);
    }

    // 65,536 rows a worksheet: a longer list goes on in further worksheets,
    // each starting with the title row, the footer on the last one after at
    // least one record, every record once and in order. The largest files
    // need the compound file's extra index of allocation table sectors.
    void xlsWorksheets_data()
    {
        QTest::addColumn<qint64>("records");
        QTest::addColumn<QList<int>>("sheetRows");
        QTest::newRow("fills one sheet") << qint64(65534) << QList<int>{65536};
        QTest::newRow("one more") << qint64(65535) << QList<int>{65535, 3};
        QTest::newRow("first sheet full") << qint64(65536) << QList<int>{65536, 3};
        QTest::newRow("two full sheets") << qint64(2 * 65535 + 1) << QList<int>{65536, 65536, 3};
    }
    void xlsWorksheets()
    {
        if (!hasXlrd())
            QSKIP("python3-xlrd is not installed (scripts/run-tests.sh installs it)");
        QFETCH(qint64, records);
        QFETCH(QList<int>, sheetRows);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.xls"));
        GeneratedSource rows(records, longRow);
        const Result<Outcome> written = write(path, Format::Xls, longColumns(), rows);
        QVERIFY2(written.ok(), qPrintable(written.errorText()));

        const QJsonArray book = readWithXlrd(path);
        QCOMPARE(book.size(), sheetRows.size());
        const QByteArray title = json(titleRow(longColumns()));
        qint64 next = 0;
        Money sum;
        for (qsizetype s = 0; s < book.size(); ++s) {
            const QJsonObject sheet = book[s].toObject();
            QCOMPARE(sheet[QStringLiteral("name")].toString(), QStringLiteral("Sheet%1").arg(s + 1));
            const QJsonArray read = sheet[QStringLiteral("rows")].toArray();
            QCOMPARE(read.size(), sheetRows[s]);
            QCOMPARE(json(readRow(read[0])), title);
            const qsizetype last = s == book.size() - 1 ? read.size() - 1 : read.size();
            for (qsizetype r = 1; r < last; ++r) {
                const QList<Cell> expected = longRow(next++);
                sum = *sum.plus(*expected[1].number);
                const QByteArray got = json(readRow(read[r]));
                if (got != json(expectedRow(expected)))
                    QFAIL(qPrintable(QStringLiteral("sheet %1 row %2: %3").arg(s + 1).arg(r).arg(QString::fromUtf8(got))));
            }
        }
        QCOMPARE(next, records);
        const QJsonArray footer = book.last().toObject()[QStringLiteral("rows")].toArray().last().toArray();
        QCOMPARE(json(readRow(footer)),
                 json(QJsonArray{QJsonArray{2, double(records)}, numberCell(sum), textCell(QStringLiteral("合计"))}));
    }

    // LibreOffice reads each of the spreadsheet and document formats back:
    // the same cells, Chinese intact, markup and RTF's special characters
    // shown as typed, formula-like text as text. The long Excel file comes
    // back as two worksheets.
    void readByLibreOffice_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<QString>("filter");
        QTest::newRow("xls") << Format::Xls << QString();
        QTest::newRow("htm") << Format::Html << QStringLiteral("HTML (StarCalc)");
        QTest::newRow("rtf") << Format::Rtf << QStringLiteral("Rich Text Format (StarCalc)");
    }
    void readByLibreOffice()
    {
        if (const QString why = noOfficeReadBack(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QFETCH(Format, format);
        QFETCH(QString, filter);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.") + extension(format));
        ListSource rows(journalRows());
        QVERIFY(write(path, format, journalColumns(), rows).ok());
        // Text a spreadsheet would take for formulas stays text: Excel's
        // file holds it as text, HTML gives it the text format, RTF writes
        // it after a "'".
        const QString formulas = dir.filePath(QStringLiteral("formulas.") + extension(format));
        ListSource formulaSource(formulaRows());
        QVERIFY(write(formulas, format, journalColumns(), formulaSource).ok());
        QStringList files{path, formulas};
        const qint64 longRecords = 65536;
        const QString longPath = dir.filePath(QStringLiteral("long.xls"));
        if (format == Format::Xls) {
            GeneratedSource longRows(longRecords, longRow);
            QVERIFY(write(longPath, Format::Xls, longColumns(), longRows).ok());
            files << longPath;
        }

        const auto books = readWithCalc(files, filter);
        QCOMPARE(books.size(), files.size());
        QCOMPARE(books[0].size(), 1);
        const QList<QStringList> sheet = books[0][0];
        QList<QStringList> expected{titles(journalColumns())};
        for (const QList<Cell> &row : journalRows())
            expected << shown(row);
        expected << kJournalFooter;
        QCOMPARE(sheet.size(), expected.size());
        for (qsizetype r = 0; r < expected.size(); ++r)
            QCOMPARE(normalised(sheet[r]), normalised(expected[r]));

        QCOMPARE(books[1].size(), 1);
        compareFormulaSheet(books[1][0], format == Format::Rtf);

        if (format == Format::Xls) {
            const QList<QList<QStringList>> &book = books[2];
            QCOMPARE(book.size(), 2);
            QCOMPARE(book[0].size(), 65536);
            QCOMPARE(book[1].size(), 3);
            QCOMPARE(book[0][0], titles(longColumns()));
            QCOMPARE(book[1][0], titles(longColumns()));
            QCOMPARE(normalised(book[0][1]), normalised(shown(longRow(0))));
            QCOMPARE(normalised(book[0][65535]), normalised(shown(longRow(65534))));
            QCOMPARE(normalised(book[1][1]), normalised(shown(longRow(65535))));
            QCOMPARE(book[1][2].value(0), QStringLiteral("65536"));
            QCOMPARE(book[1][2].value(2), QStringLiteral("合计"));
        }
    }

    // Text that a spreadsheet would take for a formula comes back as the
    // text it is: a card holder named "=1+1" is not 2, a HYPERLINK is no
    // live link. Text and CSV write such a cell after a "'" (which
    // LibreOffice shows); amounts stay numbers, negative ones too. (The other
    // formats: readByLibreOffice.)
    void formulaTextStaysText_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<QString>("filter");
        QTest::newRow("txt") << Format::Text << QStringLiteral("Text - txt - csv (StarCalc):9,34,85,1");
        QTest::newRow("csv") << Format::Csv << QStringLiteral("Text - txt - csv (StarCalc):59,34,85,1");
    }
    void formulaTextStaysText()
    {
        QFETCH(Format, format);
        QFETCH(QString, filter);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("formulas.") + extension(format));
        ListSource source(formulaRows());
        QVERIFY(write(path, format, journalColumns(), source).ok());
        // The file itself, before any spreadsheet reads it.
        const QString content = textcodec::decode(fileBytes(path), textcodec::Encoding::Gbk);
        const QString separator = format == Format::Csv ? QStringLiteral("\";\"") : QStringLiteral("\t");
        QVERIFY2(content.contains(QStringLiteral("1001") + separator + QStringLiteral("'=1+1") + separator
                                  + QStringLiteral("'+1") + separator + QStringLiteral("'-2+3")),
                 qPrintable(content));
        QVERIFY(content.contains(separator + QStringLiteral("-35.5") + separator + QStringLiteral("-35.5") + separator));
        QVERIFY(content.contains(separator + QStringLiteral("a=1") + separator));

        if (const QString why = noOfficeReadBack(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const auto books = readWithCalc({path}, filter);
        QCOMPARE(books.size(), 1);
        QCOMPARE(books[0].size(), 1);
        compareFormulaSheet(books[0][0], true);
    }

    // The grid's look in the HTML and RTF files: its font and the footer
    // colour, on the footer row only; "合计金额" right-aligned.
    void documentLook_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<QStringList>("head");
        QTest::addColumn<QString>("footerMark");
        const Look look{QStringLiteral("黑体"), 16, QStringLiteral("#00FF00")};
        QTest::newRow("htm") << Format::Html
                             << QStringList{"font-family: '黑体'", "font-size: 16px", "<td bgcolor=\"#00FF00\" align=\"right\""}
                             << "bgcolor=\"#00FF00\"";
        // 黑体 in GBK, 12 points, the colour table's second entry; 合计金额
        // as signed 16-bit \\uN escapes.
        QTest::newRow("rtf") << Format::Rtf
                             << QStringList{"\\fcharset134 \\'ba\\'da\\'cc\\'e5;", "\\fs24", "\\red0\\green255\\blue0;", "\\qr \\u21512?\\u-29791?\\u-28207?\\u-26467?\\cell"}
                             << "\\clcbpat2";
    }
    void documentLook()
    {
        QFETCH(Format, format);
        QFETCH(QStringList, head);
        QFETCH(QString, footerMark);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("look.") + extension(format));
        ListSource rows(journalRows());
        Options options;
        options.look = Look{QStringLiteral("黑体"), 16, QStringLiteral("#00FF00")};
        QVERIFY(write(path, format, journalColumns(), rows, options).ok());
        const QString content = QString::fromUtf8(fileBytes(path));
        for (const QString &part : head)
            QVERIFY2(content.contains(part), qPrintable(part));
        // The footer colour marks the last of the six rows only.
        const QString rowEnd = format == Format::Html ? QStringLiteral("</tr>") : QStringLiteral("\\row");
        const QStringList rowTexts = content.split(rowEnd);
        QCOMPARE(rowTexts.size(), 7);
        for (qsizetype r = 0; r < 6; ++r)
            QCOMPARE(rowTexts[r].contains(footerMark), r == 5);
    }

    // A cancelled or failed export leaves an existing file as it was and no
    // file of its own, whatever the format and however far it got.
    void cancelledOrFailed_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<QString>("how");
        for (const Format format : kAllFormats) {
            const QString ext = extension(format);
            QList<const char *> ways{"cancelled midway", "cancelled at the end", "row unreadable", "row too short",
                                     "sum out of range"};
            // The Excel file is put together after the last record.
            if (format == Format::Xls)
                ways << "cancelled while assembling";
            for (const char *how : ways)
                QTest::newRow(qPrintable(ext + QLatin1Char(' ') + QLatin1String(how))) << format << QString::fromLatin1(how);
        }
    }
    void cancelledOrFailed()
    {
        QFETCH(Format, format);
        QFETCH(QString, how);
        constexpr qint64 kRecords = 5000;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.") + extension(format));
        const QByteArray before("an earlier export");
        writeFile(path, before);

        qint64 failAt = -1;
        qint64 cancelAt = -1;
        std::function<QList<Cell>(qint64)> make = longRow;
        int endReports = 1; // cancel at this report of the last record
        if (how == QLatin1String("cancelled midway")) {
            cancelAt = 2048;
        } else if (how == QLatin1String("cancelled at the end")) {
            cancelAt = kRecords;
        } else if (how == QLatin1String("cancelled while assembling")) {
            cancelAt = kRecords;
            endReports = 2;
        }
        else if (how == QLatin1String("row unreadable"))
            failAt = 3000;
        else if (how == QLatin1String("row too short"))
            make = [](qint64 i) { return i == 4000 ? longRow(i).mid(0, 2) : longRow(i); };
        else
            make = [](qint64 i) {
                QList<Cell> row = longRow(i);
                if (i == 4000)
                    row[1].number = Money::fromUnits(std::numeric_limits<std::int64_t>::max());
                return row;
            };
        Rows all;
        for (qint64 i = 0; i < kRecords; ++i)
            all << make(i);
        ListSource rows(all, failAt);
        Options options;
        QList<qint64> reported;
        options.progress = [&](qint64 written) {
            reported << written;
            if (cancelAt == kRecords)
                return reported.count(kRecords) < endReports;
            return cancelAt < 0 || written < cancelAt;
        };

        const Result<Outcome> result = write(path, format, longColumns(), rows, options);
        if (cancelAt >= 0) {
            QVERIFY2(result.ok(), qPrintable(result.errorText()));
            QCOMPARE(*result, Outcome::Cancelled);
            QCOMPARE(reported.count(cancelAt), endReports);
        } else {
            QVERIFY(!result.ok());
            if (failAt >= 0)
                QCOMPARE(result.errorText(), QStringLiteral("database is locked"));
        }
        QCOMPARE(fileBytes(path), before);
        QCOMPARE(folderContent(dir.path()), QStringList{QFileInfo(path).fileName()});
    }

    // The disk fills up during the export (the file size limit stands in
    // for it): the error names the file, the earlier file stays as it was.
    void diskFull_data()
    {
        QTest::addColumn<Format>("format");
        for (const Format format : kAllFormats)
            QTest::newRow(qPrintable(extension(format))) << format;
    }
    void diskFull()
    {
        QFETCH(Format, format);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.") + extension(format));
        const QByteArray before("an earlier export");
        writeFile(path, before);

        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limited = saved;
        limited.rlim_cur = 256 * 1024;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
        GeneratedSource rows(20000, longRow);
        const Result<Outcome> result = write(path, format, longColumns(), rows);
        setrlimit(RLIMIT_FSIZE, &saved);

        QVERIFY(!result.ok());
        QVERIFY2(result.errorText().contains(QDir::toNativeSeparators(path)), qPrintable(result.errorText()));
        QVERIFY2(result.errorText().endsWith(qt_error_string(EFBIG)), qPrintable(result.errorText()));
        QCOMPARE(fileBytes(path), before);
        QCOMPARE(folderContent(dir.path()), QStringList{QFileInfo(path).fileName()});
    }

    // The progress callback hears of the records as they are written, up
    // to the last one, and an export that goes on writes the whole file.
    void progress()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.txt"));
        GeneratedSource rows(2500, longRow);
        QList<qint64> reported;
        Options options;
        options.progress = [&](qint64 written) {
            reported << written;
            return true;
        };
        QCOMPARE(*write(path, Format::Text, longColumns(), rows, options), Outcome::Written);
        QCOMPARE(reported, (QList<qint64>{1024, 2048, 2500}));
        QCOMPARE(textcodec::decode(fileBytes(path), textcodec::Encoding::Gbk).count(QStringLiteral("\r\n")), 2501);
    }

    // A folder that does not exist: the error names the file, nothing is made.
    void unwritableFolder_data()
    {
        QTest::addColumn<Format>("format");
        for (const Format format : kAllFormats)
            QTest::newRow(qPrintable(extension(format))) << format;
    }
    void unwritableFolder()
    {
        QFETCH(Format, format);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("missing/list.") + extension(format));
        ListSource rows(journalRows());
        const Result<Outcome> result = write(path, format, journalColumns(), rows);
        QVERIFY(!result.ok());
        QVERIFY2(result.errorText().contains(QDir::toNativeSeparators(path)), qPrintable(result.errorText()));
        QVERIFY(folderContent(dir.path()).isEmpty());
    }

    // As at the counter: the same list exported again over the first file,
    // in another format, then a shorter list over it.
    void exportedAgain()
    {
        if (!hasXlrd())
            QSKIP("python3-xlrd is not installed (scripts/run-tests.sh installs it)");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("储值卡操作历史记录.xls"));
        GeneratedSource first(70000, longRow);
        QVERIFY(write(path, Format::Xls, longColumns(), first).ok());
        ListSource second(journalRows());
        QVERIFY(write(path, Format::Xls, journalColumns(), second).ok());

        const QJsonArray book = readWithXlrd(path);
        QCOMPARE(book.size(), 1);
        const QJsonArray sheet = book[0].toObject()[QStringLiteral("rows")].toArray();
        QCOMPARE(sheet.size(), 6);
        QCOMPARE(json(readRow(sheet[1])), json(expectedRow(journalRows()[0])));
        QCOMPARE(folderContent(dir.path()), QStringList{QFileInfo(path).fileName()});
    }
};

QTEST_GUILESS_MAIN(TestListExport)
#include "tst_listexport.moc"
