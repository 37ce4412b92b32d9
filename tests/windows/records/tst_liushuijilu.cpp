/*
 * Tests the card operation journal window: listing, filtering, sorting, finding and exporting, all
 * against a seeded journal table. Each test runs init first, which seeds 300 fixture rows, clears
 * the recording writer and creates a new temporary folder. openWindow then puts RecordingWriter in
 * place of the real file writer before showing the window, so every export is captured in memory
 * with its path, format, columns and cells. ScriptedDialogs supplies the queued file names, type
 * choices, answers and progress cancellation, and records every message and request for the
 * asserts. The ui::Message operators let QCOMPARE compare and print messages.
 */
#include "base/clock.h"
#include "base/money.h"
#include "lists/dm1frm.h"
#include "lists/export/listexport.h"
#include "lists/sqllistmodel.h"
#include "widgets/finddialog.h"
#include "widgets/listgrid.h"
#include "windows/records/listexportflow.h"
#include "windows/records/liushuijilufrm.h"

#include "support/controls.h"
#include "support/journalfixture.h"
#include "support/listtexts.h"
#include "support/scripteddialogs.h"
#include "support/testenv.h"
#include "support/windowtest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using journalfixture::JournalRow;

namespace {

constexpr int kRows = 300; // past the first page of the list (256 rows)

// Focuses the widget first so the Return key is delivered to it, the way a user presses a focused
// button.
void enter(QWidget *on)
{
    on->setFocus();
    QTest::keyClick(on, Qt::Key_Return);
}

// Ctrl+A then Delete empties the box, so the typed text replaces the old contents; this also
// serves the editable chooser.
void typeInto(QWidget *box, const QString &text)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    windowtest::typeText(box, text);
}

// Clicks the middle of the column's header section, optionally with modifiers; Ctrl turns the
// click into an added sort key.
void clickTitle(ListGrid *grid, int column, Qt::KeyboardModifiers modifiers = {})
{
    QHeaderView *titles = grid->view()->horizontalHeader();
    const QPoint at(titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2, titles->height() / 2);
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, modifiers, at);
}

// Totals a field over the rows in integer units and formats it through Money, so it compares
// directly with footer text.
QString sumOf(const QList<JournalRow> &rows, qint64 JournalRow::*field)
{
    qint64 units = 0;
    for (const JournalRow &r : rows)
        units += r.*field;
    return Money::fromUnits(units).toString();
}

// A writer that keeps what it is given instead of writing a file.
struct RecordingWriter {
    // Number of writer invocations. It grows even when the writer fails, so tests can tell whether
    // the flow reached the writer at all.
    int calls = 0;
    QString path;
    listexport::Format format = listexport::Format::Text;
    QList<listexport::Column> columns;
    // Each record's cells as handed over; cleared at the start of every call, so it only holds the
    // latest export.
    QList<QList<listexport::Cell>> records;
    // Optional hook called after each record with the count so far, used to change the table
    // mid-export.
    std::function<void(qint64)> whileWriting;
    // When set, the writer returns this error before reading any row.
    QString failWith;

    // Returns a writer that captures into this object, so the object must stay alive while the
    // window holds the writer.
    listexporting::Writer writer()
    {
        return [this](const QString &p, listexport::Format f, const QList<listexport::Column> &c,
                      listexport::RowSource &rows, const listexport::Options &options)
                   -> Result<listexport::Outcome> {
            ++calls;
            path = p;
            format = f;
            columns = c;
            records.clear();
            if (!failWith.isEmpty())
                return Error{failWith};
            for (;;) {
                auto next = rows.next();
                if (!next)
                    return next.error();
                if (!next.value())
                    break;
                records << *next.value();
                if (whileWriting)
                    whileWriting(records.size());
                // Reports progress every 100 records, e.g. at 100, 200 and so on. A false answer
                // from the progress callback ends the export as Cancelled, with the rows so far
                // kept.
                if (records.size() % 100 == 0 && options.progress && !options.progress(records.size()))
                    return listexport::Outcome::Cancelled;
            }
            return listexport::Outcome::Written;
        };
    }
};

} // namespace

namespace ui {
// Field-by-field equality so QCOMPARE can check a whole message at once.
bool operator==(const Message &a, const Message &b)
{
    return a.caption == b.caption && a.text == b.text && a.icon == b.icon && a.buttons == b.buttons;
}
// The printable form QCOMPARE shows on mismatch: caption, text, then icon and buttons as integers,
// joined by "|".
char *toString(const Message &m)
{
    return QTest::toString(QStringLiteral("%1|%2|%3|%4").arg(m.caption, m.text).arg(int(m.icon)).arg(int(m.buttons)));
}
} // namespace ui

class TestLiushuijilu : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<TDM1> dm;
    std::unique_ptr<Tliushuijilu> w;
    QList<JournalRow> rows;
    RecordingWriter recorded;
    std::unique_ptr<QTemporaryDir> folder;

    void openWindow()
    {
        w = std::make_unique<Tliushuijilu>(*dm);
        // Set before show so that no export in any test reaches the real file writer.
        w->exportFlow().setWriter(recorded.writer());
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->FormShow();
    }
    ListGrid *grid() const { return ctl<ListGrid>(w, "DBGridEh1"); }
    SqlListModel *list() const { return dm->ADOQuery8; }
    // Takes a 1-based type, matching the numbering in the data rows below, and queues it as the
    // dialog's 0-based filter index. For example, type 5 queues index 4, which the tests pair with
    // .xls.
    void exportAs(const QString &name, int type)
    {
        dialogs->files << folder->filePath(name);
        dialogs->chosenTypes << type - 1;
        enter(ctl<QPushButton>(w, "BitBtn4"));
    }

private slots:
    void init()
    {
        env = std::make_unique<TestEnv>();
        dialogs = std::make_unique<ScriptedDialogs>();
        // Pinning the clock to 2024-06-03 fixes the date pickers' default day, checked in the
        // first test.
        Clock::setFixedForTesting(QDateTime(QDate(2024, 6, 3), QTime(10, 0, 0)));
        dm = std::make_unique<TDM1>();
        rows = journalfixture::journal(kRows);
        journalfixture::insert(rows);
        // A fresh recorder per test, so counts and captured records never carry over.
        recorded = RecordingWriter();
        folder = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        w.reset();
        dm.reset();
        dialogs.reset();
        env.reset();
        Clock::setFixedForTesting({});
    }

    void opensWithTheWholeJournal()
    {
        openWindow();
        QCOMPARE(w->windowTitle(), QStringLiteral("卡操作流水记录"));
        QCOMPARE(w->size(), QSize(981, 627));
        QCOMPARE(w->property("mdiLeft").toInt(), 20);
        QVERIFY(w->property("noMaximize").toBool());
        QCOMPARE(ctl<QLineEdit>(w, "Edit1")->text(), QString());
        QCOMPARE(ctl<QCheckBox>(w, "CheckBox1")->text(), QStringLiteral("查询全部日期"));
        QCOMPARE(ctl<QCheckBox>(w, "CheckBox2")->text(), QStringLiteral("查询全部流水记录"));
        QVERIFY(ctl<QCheckBox>(w, "CheckBox1")->isChecked() && ctl<QCheckBox>(w, "CheckBox2")->isChecked());
        QCOMPARE(ctl<QDateEdit>(w, "DateTimePicker1")->date(), QDate(2024, 6, 3));
        QCOMPARE(ctl<QDateEdit>(w, "DateTimePicker2")->date(), QDate(2024, 6, 3));
        QComboBox *chooser = ctl<QComboBox>(w, "ComboBox1");
        QStringList items;
        for (int i = 0; i < chooser->count(); ++i)
            items << chooser->itemText(i);
        QCOMPARE(items, (QStringList{"卡号", "姓名", "性别", "使用单位", "操作类别", "备注"}));
        QCOMPARE(chooser->currentText(), QStringLiteral("卡号"));
        QVERIFY(chooser->isEditable());
        QCOMPARE(ctl<QPushButton>(w, "BitBtn1")->text(), QStringLiteral("开始查询"));
        QCOMPARE(ctl<QPushButton>(w, "BitBtn4")->text(), QStringLiteral("EXCEL"));
        QCOMPARE(ctl<QPushButton>(w, "BitBtn2")->text(), QStringLiteral("退出"));
        QCOMPARE(grid()->parentWidget()->property("title").toString(), QStringLiteral("卡操作历史记录(单击列头可以实现排序)"));
        QCOMPARE(grid()->hint(), QStringLiteral("单击列头可以实现排序!"));
        QVERIFY(grid()->isFooterVisible());
        QCOMPARE(list()->rowCount(), kRows);
        QStringList titles, footer;
        for (int c = 0; c < 11; ++c) {
            titles << list()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            footer << list()->footerText(c);
        }
        QCOMPARE(titles, (QStringList{"卡号", "姓名", "性别", "使用单位", "操作类别", "金额", "实收金额", "日期", "时间",
                                      "备注", "经手人"}));
        // Unlike the recharge window, columns 0 and 1 have empty footers here: no count is shown.
        QCOMPARE(footer, (QStringList{"", "", "", "", "合计金额", sumOf(rows, &JournalRow::amount),
                                      sumOf(rows, &JournalRow::received), "", "", "", ""}));
        // The last row still equals the last fixture row, so the opening list is in insertion
        // order and loads beyond the first page.
        QCOMPARE(listtexts::row(*list(), kRows - 1), journalfixture::shown(rows.last()));
        QVERIFY(dialogs->messages.isEmpty());
    }

    void queriesFromTheBoxes()
    {
        openWindow();
        // One category: 操作类别 typed into the chooser, the value typed.
        QTest::keyClick(ctl<QCheckBox>(w, "CheckBox2"), Qt::Key_Space);
        QVERIFY(!ctl<QCheckBox>(w, "CheckBox2")->isChecked());
        typeInto(ctl<QComboBox>(w, "ComboBox1"), QStringLiteral("操作类别"));
        typeInto(ctl<QLineEdit>(w, "Edit1"), QStringLiteral("刷卡消费"));
        enter(ctl<QPushButton>(w, "BitBtn1"));
        QList<JournalRow> expected;
        for (const JournalRow &r : rows)
            if (r.category == QStringLiteral("刷卡消费"))
                expected << r;
        QCOMPARE(list()->rowCount(), int(expected.size()));
        QCOMPARE(listtexts::row(*list(), 0), journalfixture::shown(expected.first()));
        QCOMPARE(list()->footerText(6), sumOf(expected, &JournalRow::received));

        // The empty value lists the rows whose category is the empty text.
        typeInto(ctl<QLineEdit>(w, "Edit1"), QString());
        enter(ctl<QPushButton>(w, "BitBtn1"));
        QCOMPARE(list()->rowCount(), 1);
        QCOMPARE(listtexts::row(*list(), 0), journalfixture::shown(rows[150]));

        // Days only: one day, both pickers on it.
        QTest::keyClick(ctl<QCheckBox>(w, "CheckBox2"), Qt::Key_Space);
        QTest::keyClick(ctl<QCheckBox>(w, "CheckBox1"), Qt::Key_Space);
        ctl<QDateEdit>(w, "DateTimePicker1")->setDate(QDate(2024, 5, 22));
        ctl<QDateEdit>(w, "DateTimePicker2")->setDate(QDate(2024, 5, 22));
        enter(ctl<QPushButton>(w, "BitBtn1"));
        expected.clear();
        for (const JournalRow &r : rows)
            if (r.date == QStringLiteral("2024-05-22"))
                expected << r;
        // Dates are compared as the "yyyy-MM-dd" text stored in the fixture.
        QCOMPARE(list()->rowCount(), int(expected.size()));
        QCOMPARE(list()->footerText(5), sumOf(expected, &JournalRow::amount));
        // A first day after the last lists nothing, and says nothing.
        ctl<QDateEdit>(w, "DateTimePicker1")->setDate(QDate(2024, 5, 23));
        enter(ctl<QPushButton>(w, "BitBtn1"));
        QCOMPARE(list()->rowCount(), 0);
        // An empty list totals to "0" rather than an empty footer.
        QCOMPARE(list()->footerText(5), QStringLiteral("0"));
        QVERIFY(dialogs->messages.isEmpty());
    }

    void aChooserTextNamingNoColumn()
    {
        openWindow();
        QTest::keyClick(ctl<QCheckBox>(w, "CheckBox2"), Qt::Key_Space);
        // 电话 names no column of the journal table, so the query fails and shows the message
        // checked below.
        typeInto(ctl<QComboBox>(w, "ComboBox1"), QStringLiteral("电话"));
        typeInto(ctl<QLineEdit>(w, "Edit1"), QStringLiteral("1"));
        enter(ctl<QPushButton>(w, "BitBtn1"));
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0], (ui::Message{"vadazored", "流水表中没有名为“电话”的列.", ui::Icon::Error, ui::Buttons::Ok}));
        QCOMPARE(list()->rowCount(), 0);
        // After the failed query the list is empty with no current row, and the footer reads "0".
        QCOMPARE(grid()->currentRow(), -1);
        QCOMPARE(list()->footerText(6), QStringLiteral("0"));
        // Exporting the closed list: the error, no save dialog.
        enter(ctl<QPushButton>(w, "BitBtn4"));
        QCOMPARE(dialogs->lastText(), QStringLiteral("查询没有成功，没有可以导出的记录."));
        QVERIFY(dialogs->fileRequests.isEmpty());
        QCOMPARE(recorded.calls, 0);
        // A good chooser text lists again.
        typeInto(ctl<QComboBox>(w, "ComboBox1"), QStringLiteral("卡号"));
        typeInto(ctl<QLineEdit>(w, "Edit1"), QStringLiteral("C005"));
        enter(ctl<QPushButton>(w, "BitBtn1"));
        QVERIFY(list()->rowCount() > 0);
        QCOMPARE(list()->text(0, 0), QStringLiteral("C005"));
    }

    void sortsByTitleClicks()
    {
        openWindow();
        // The current row stays current wherever the sort puts it.
        grid()->setCurrentRow(280);
        const QString remark = list()->text(280, 9);
        // Another counter books a payment while the list is open.
        journalfixture::insert({rows.first()});

        clickTitle(grid(), 6); // 实收金额 ascending
        QCOMPARE(list()->text(grid()->currentRow(), 9), remark);
        clickTitle(grid(), 6); // descending
        // The top of the descending order is expected to hold the last fixture row's received
        // amount.
        QCOMPARE(list()->text(0, 6), Money::fromUnits(rows.last().received).toString());
        QVERIFY(list()->headerData(6, Qt::Horizontal, Qt::DisplayRole).toString().contains(u'▼'));
        QCOMPARE(list()->text(grid()->currentRow(), 9), remark);
        // The rows already listed are sorted: the new row is not among them,
        // the totals stay.
        QCOMPARE(list()->rowCount(), kRows);
        QCOMPARE(list()->footerText(6), sumOf(rows, &JournalRow::received));
        // Ctrl+click adds a further key.
        clickTitle(grid(), 7);
        clickTitle(grid(), 5, Qt::ControlModifier);
        QCOMPARE(list()->sortKeys().size(), 2);
        QCOMPARE(list()->sortKeys()[0].column, 7);
        QCOMPARE(list()->sortKeys()[1].column, 5);
        for (int r = 1; r < list()->rowCount(); ++r) {
            // Dates compare as text, which orders "yyyy-MM-dd" values chronologically. Equal dates
            // then fall back to 金额 ascending, the Ctrl-clicked second key.
            const bool ordered = list()->value(r - 1, 7).toString() < list()->value(r, 7).toString()
                || (list()->value(r - 1, 7) == list()->value(r, 7)
                    && list()->value(r - 1, 5).value<Money>() <= list()->value(r, 5).value<Money>());
            QVERIFY2(ordered, qPrintable(QString::number(r)));
        }
        // 开始查询 lists what there is now, still in the order chosen.
        enter(ctl<QPushButton>(w, "BitBtn1"));
        // The button queries again, so the row added earlier appears, and the two sort keys
        // survive the new query.
        QCOMPARE(list()->rowCount(), kRows + 1);
        QCOMPARE(list()->sortKeys().size(), 2);
    }

    void findsWithCtrlF()
    {
        openWindow();
        grid()->view()->setFocus();
        QTest::keyClick(grid()->view(), Qt::Key_F, Qt::ControlModifier);
        FindDialog *find = grid()->findDialog();
        QVERIFY(find && find->isVisible());
        find->columnBox->setCurrentIndex(10); // 备注
        find->textBox->setText(QStringLiteral("备注290"));
        QTest::mouseClick(find->findNextButton, Qt::LeftButton);
        QCOMPARE(grid()->currentRow(), 290);
        find->textBox->setText(QStringLiteral("没有的备注"));
        QTest::mouseClick(find->findNextButton, Qt::LeftButton);
        // A failed search leaves the current row where it was and only shows the not-found
        // message.
        QCOMPARE(grid()->currentRow(), 290);
        QCOMPARE(dialogs->lastText(), QStringLiteral("没有找到“没有的备注”。"));
    }

    void exportsWithTheTypeChosen()
    {
        openWindow();
        // Type 2 adds the .csv extension, since "abc" has none of its own.
        exportAs(QStringLiteral("abc"), 2);
        QCOMPARE(dialogs->fileRequests.size(), 1);
        const ui::FileRequest first = dialogs->fileRequests[0];
        QCOMPARE(first.fileName, QStringLiteral("储值卡操作历史记录"));
        QCOMPARE(first.filter, listexport::fileTypes().join(QStringLiteral(";;")));
        QCOMPARE(first.filter.split(QStringLiteral(";;")).value(2), QStringLiteral("HTLM (*.HTM)"));
        QCOMPARE(first.selectedFilter, 4); // XLS when the window opens
        // Overwrite confirmation is left to the export flow, which asks itself only about the
        // final name (see asksBeforeReplacingTheFileWritten).
        QVERIFY(!first.confirmOverwrite);
        QCOMPARE(recorded.calls, 1);
        QCOMPARE(recorded.path, folder->filePath(QStringLiteral("abc.csv")));
        QCOMPARE(recorded.format, listexport::Format::Csv);
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0], (ui::Message{"提示", "导出数据成功！", ui::Icon::Information, ui::Buttons::Ok}));

        // The type chosen last stays selected.
        exportAs(QStringLiteral("def"), 3);
        // The dialog opens on index 1, the type chosen in the previous export.
        QCOMPARE(dialogs->fileRequests[1].selectedFilter, 1);
        QCOMPARE(recorded.path, folder->filePath(QStringLiteral("def.htm")));
        // A cancelled dialog: nothing written, nothing said, the type kept.
        dialogs->clear();
        enter(ctl<QPushButton>(w, "BitBtn4"));
        QCOMPARE(dialogs->fileRequests.size(), 1);
        QCOMPARE(dialogs->fileRequests[0].selectedFilter, 2);
        QCOMPARE(recorded.calls, 2);
        QVERIFY(dialogs->messages.isEmpty());

        // The window chosen again starts on XLS, unsorted.
        clickTitle(grid(), 5);
        w.reset();
        openWindow();
        QVERIFY(list()->sortKeys().isEmpty());
        QCOMPARE(list()->text(0, 9), rows.first().remark);
        exportAs(QStringLiteral("ghi"), 5);
        QCOMPARE(dialogs->fileRequests.last().selectedFilter, 4);
        QCOMPARE(recorded.path, folder->filePath(QStringLiteral("ghi.xls")));
    }

    void extensionOfTheType_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("written");
        // An extension is added only when the name does not already end with the chosen type's
        // extension, compared without regard to case. "abcxls" ends in those letters, so it is
        // kept as is. "abc.xls" exported as CSV becomes "abc.xls.csv".
        QTest::newRow("added") << "abc" << 5 << "abc.xls";
        QTest::newRow("any letter case") << "abc.XLS" << 5 << "abc.XLS";
        QTest::newRow("no dot needed") << "abcxls" << 5 << "abcxls";
        QTest::newRow("text") << "abc" << 1 << "abc.txt";
        QTest::newRow("another type's extension") << "abc.xls" << 2 << "abc.xls.csv";
        QTest::newRow("html") << "abc.htm" << 3 << "abc.htm";
        QTest::newRow("rtf") << "abc.Rtf" << 4 << "abc.Rtf";
    }
    void extensionOfTheType()
    {
        QFETCH(QString, chosen);
        QFETCH(int, type);
        QFETCH(QString, written);
        openWindow();
        exportAs(chosen, type);
        QCOMPARE(recorded.path, folder->filePath(written));
        // The Format enum's integer values line up with the 1-based type numbers used here.
        QCOMPARE(int(recorded.format), type);
        QCOMPARE(dialogs->lastText(), ListExportFlow::kDone);
    }

    void asksBeforeReplacingTheFileWritten()
    {
        openWindow();
        QFile existing(folder->filePath(QStringLiteral("abc.xls")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        // Cancel: nothing written.
        dialogs->answers << ui::Answer::Cancel;
        exportAs(QStringLiteral("abc"), 5);
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0],
                 (ui::Message{"提示", "文件“abc.xls”已经存在，要替换它吗？", ui::Icon::Question, ui::Buttons::OkCancel}));
        QCOMPARE(recorded.calls, 0);
        // OK: written.
        exportAs(QStringLiteral("abc.xls"), 5);
        QCOMPARE(dialogs->messages.size(), 3);
        QCOMPARE(recorded.calls, 1);
        QCOMPARE(dialogs->lastText(), ListExportFlow::kDone);
        // A file of the name typed, but not of the name written: no question.
        QFile typed(folder->filePath(QStringLiteral("def")));
        QVERIFY(typed.open(QIODevice::WriteOnly));
        typed.close();
        // The file typed, "def", exists, but the written name is "def.xls". So no question is
        // asked, and only the success message is added.
        exportAs(QStringLiteral("def"), 5);
        QCOMPARE(dialogs->messages.size(), 4);
        QCOMPARE(recorded.calls, 2);
    }

    void writesTheListInTheGridsOrder()
    {
        openWindow();
        clickTitle(grid(), 5);
        clickTitle(grid(), 5); // 金额 descending, over both pages
        // Another counter books a payment while the file is written (not
        // waiting for the export's read: the write-ahead log).
        TestEnv::scalar(QStringLiteral("PRAGMA journal_mode=WAL"));
        recorded.whileWriting = [&](qint64 written) {
            // Fires once, at the 100th record. It adds a row the export must not pick up: the
            // record count below stays at kRows.
            if (written == 100)
                journalfixture::insert({rows.first()});
        };
        exportAs(QStringLiteral("list"), 5);
        QCOMPARE(dialogs->lastText(), ListExportFlow::kDone);
        QCOMPARE(recorded.records.size(), kRows);
        qint64 amounts = 0;
        for (int r = 0; r < kRows; ++r) {
            QStringList texts;
            for (const listexport::Cell &cell : recorded.records[r])
                texts << cell.text;
            QCOMPARE(texts, listtexts::row(*list(), r));
            // Cells without a number count as zero, so the summed 金额 column is checked against the
            // grid's footer total.
            amounts += recorded.records[r][5].number.value_or(Money()).units();
        }
        // What the file's footer sums is what the grid's footer shows.
        QCOMPARE(Money::fromUnits(amounts).toString(), list()->footerText(5));
        QStringList titles;
        for (const listexport::Column &c : recorded.columns)
            titles << c.title;
        QCOMPARE(titles, (QStringList{"卡号", "姓名", "性别", "使用单位", "操作类别", "金额", "实收金额", "日期", "时间",
                                      "备注", "经手人"}));
        QVERIFY(dialogs->progressShown.isEmpty()); // 300 rows: no progress display
    }

    void aLongExportShowsItsProgress()
    {
        // Tops the table up from 300 to 12000 rows, enough for the progress display to appear.
        journalfixture::insert(journalfixture::journal(12000 - kRows));
        // Another counter books a payment during the export, without
        // waiting for it to end: that takes the write-ahead log (with a
        // rollback journal the payment waits for the export's read, up to the
        // busy timeout).
        TestEnv::scalar(QStringLiteral("PRAGMA journal_mode=WAL"));
        openWindow();
        // The file holds the list as it was listed.
        dialogs->onProgress = [&](qint64 done) {
            // The count check makes this insert fire only once, however many progress updates
            // follow 3000.
            if (done >= 3000 && TestEnv::count(QStringLiteral("流水")) == 12000)
                journalfixture::insert({rows.first()});
        };
        exportAs(QStringLiteral("long"), 2);
        QCOMPARE(dialogs->progressShown.size(), 1);
        QCOMPARE(dialogs->progressShown[0].total, 12000);
        QVERIFY(dialogs->progressValues.size() > 2);
        // The table gained the row, but the file still holds 12000 records: the export reads the
        // list as it was when listed.
        QCOMPARE(TestEnv::count(QStringLiteral("流水")), 12001);
        QCOMPARE(recorded.records.size(), 12000);
        QCOMPARE(dialogs->lastText(), ListExportFlow::kDone);

        // Cancelled: no success message, no error.
        dialogs->clear();
        dialogs->onProgress = nullptr;
        // The scripted progress dialog is set to cancel at 5000. The export then stops short, with
        // neither a success nor an error message.
        dialogs->cancelProgressAt = 5000;
        exportAs(QStringLiteral("cancelled"), 2);
        QCOMPARE(dialogs->progressShown.size(), 1);
        QVERIFY(recorded.records.size() < 12000);
        QVERIFY(dialogs->messages.isEmpty());
    }

    void aFailedWriteIsShown()
    {
        openWindow();
        recorded.failWith = QStringLiteral("无法创建文件“/x/abc.xls”");
        exportAs(QStringLiteral("abc"), 5);
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0],
                 (ui::Message{"vadazored", "无法创建文件“/x/abc.xls”.", ui::Icon::Error, ui::Buttons::Ok}));
    }

    void aLongSortShowsItsProgress()
    {
        journalfixture::insert(journalfixture::journal(12000 - kRows));
        openWindow();
        clickTitle(grid(), 6);
        QCOMPARE(dialogs->progressShown.size(), 1);
        QCOMPARE(dialogs->progressShown[0].caption, QStringLiteral("排序"));
        QCOMPARE(list()->sortKeys().size(), 1);
        // Cancelled: the order stays as it was.
        dialogs->cancelProgressAt = 0;
        clickTitle(grid(), 5);
        QCOMPARE(list()->sortKeys().size(), 1);
        QCOMPARE(list()->sortKeys()[0].column, 6);
        QVERIFY(dialogs->messages.isEmpty());
    }
};

QTEST_MAIN(TestLiushuijilu)
#include "tst_liushuijilu.moc"
