#include "receipts/printdocument.h"
#include "widgets/delayedprogress.h"
#include "widgets/widgetdialogs.h"

#include "support/scripteddialogs.h"

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

constexpr int kPages = 40;

} // namespace

// The preview of a long document records its pages with a progress display
// (shown here at once); a cancel there stops the recording and closes the
// preview.
class TestPreviewProgress : public QObject {
    Q_OBJECT
private slots:
    void init() { DelayedProgress::showAtOnceForTesting(true); }
    void cleanup() { DelayedProgress::showAtOnceForTesting(false); }

    void pagesRecordedWithProgress_data()
    {
        QTest::addColumn<qint64>("cancelAt"); // -1: never
        QTest::addColumn<int>("painted");
        QTest::addColumn<bool>("staysOpen");
        QTest::newRow("whole") << qint64(-1) << kPages << true;
        QTest::newRow("cancelled") << qint64(10) << 10 << false;
        QTest::newRow("cancelled on the last page") << qint64(kPages) << kPages << true;
    }
    void pagesRecordedWithProgress()
    {
        QFETCH(qint64, cancelAt);
        QFETCH(int, painted);
        QFETCH(bool, staysOpen);
        ScriptedDialogs scripted;
        scripted.cancelProgressAt = cancelAt;
        int pagesPainted = 0;
        PrintDocument document;
        document.title = QStringLiteral("操作人员收款报表");
        document.pageSize = QPageSize(QPageSize::A4);
        document.pageCount = kPages;
        document.paintPage = [&](QPainter &painter, int page) {
            ++pagesPainted;
            painter.drawText(QPointF(100, 100), QString::number(page + 1));
        };

        // Watches the preview while it is up: how many pages it shows, and
        // how many times it was found open. The test closes it after a
        // number of looks; one that closes itself goes well before.
        constexpr int kLooksBeforeClosing = 50;
        int looks = 0;
        int shownPages = -1;
        auto watch = std::make_shared<std::function<void()>>();
        // It schedules itself again through a weak reference: a strong one
        // held by the function itself would never be let go.
        const std::weak_ptr<std::function<void()>> again = watch;
        *watch = [&, again] {
            auto *preview = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
            if (!preview || !preview->isVisible())
                return;
            ++looks;
            if (auto *widget = preview->findChild<QPrintPreviewWidget *>())
                shownPages = widget->pageCount();
            if (staysOpen || looks >= kLooksBeforeClosing)
                preview->reject();
            else if (const auto next = again.lock())
                QTimer::singleShot(0, *next);
        };
        QTimer::singleShot(0, *watch);

        ui::WidgetDialogs real;
        QVERIFY(real.preview(nullptr, document).ok());

        QCOMPARE(pagesPainted, painted);
        QCOMPARE(scripted.progressShown.size(), 1);
        QCOMPARE(scripted.progressShown[0].caption, document.title);
        QCOMPARE(scripted.progressShown[0].text, QStringLiteral("正在准备打印预览……"));
        QCOMPARE(scripted.progressShown[0].total, qint64(kPages));
        QCOMPARE(scripted.progressValues.last(), qint64(painted));
        QVERIFY(looks >= 1);
        if (staysOpen) {
            QCOMPARE(shownPages, kPages);
        } else {
            QVERIFY2(looks < kLooksBeforeClosing, "the cancelled preview stayed open");
        }
    }
};

QTEST_MAIN(TestPreviewProgress)
#include "tst_previewprogress.moc"
