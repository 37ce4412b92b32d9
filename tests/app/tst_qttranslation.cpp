#include "app/qttranslation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

// Qt's own buttons and dialogs speak Chinese.
class TestQtTranslation : public QObject {
    Q_OBJECT
private slots:
    void messageBoxesSayQueDingAndQuXiao()
    {
        QVERIFY(qttranslation::install());
        QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("?"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
        // The print preview's and the file dialog's own texts.
        QCOMPARE(QCoreApplication::translate("QPrintPreviewDialog", "Print Preview"), QStringLiteral("打印预览"));
        QVERIFY(QCoreApplication::translate("QFileDialog", "Look in:") != QStringLiteral("Look in:"));
    }
};

QTEST_MAIN(TestQtTranslation)
#include "tst_qttranslation.moc"
