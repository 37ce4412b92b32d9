#include "widgets/widgetdialogs.h"

#include "widgets/delayedprogress.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPaintEngine>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QScreen>
#include <QToolBar>
#include <QUrl>

#include <algorithm>
#include <climits>

namespace ui {

namespace {

QMessageBox::Icon toQt(Icon icon)
{
    switch (icon) {
    case Icon::None: return QMessageBox::NoIcon;
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// A printer for the document on the system's default printer, or an error.
Result<std::unique_ptr<QPrinter>> defaultPrinterFor(const PrintDocument &document)
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return Error{QStringLiteral("没有找到默认打印机，请先安装打印机并设为默认打印机")};
    // A stopped queue would keep the job without printing it.
    if (info.state() == QPrinter::Error)
        return Error{QStringLiteral("默认打印机“%1”已停止工作，无法打印").arg(info.printerName())};
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    printer->setDocName(document.title);
    printer->setFullPage(true);
    if (!printer->setPageSize(document.pageSize))
        printer->setPageSize(QPageSize(document.pageSize.size(QPageSize::Millimeter),
                                       QPageSize::Millimeter, document.title,
                                       QPageSize::ExactMatch));
    printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    return printer;
}

// Paints the document as one job on the printer; an error when the printer
// refuses it.
Status paintJob(QPrinter &printer, const PrintDocument &document)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return Error{QStringLiteral("打印机“%1”无法打印").arg(printer.printerName())};
    document.paintAll(painter, printer);
    if (!painter.end() || printer.printerState() == QPrinter::Error
        || printer.printerState() == QPrinter::Aborted)
        return Error{QStringLiteral("打印机“%1”打印失败").arg(printer.printerName())};
    return {};
}

class DialogProgress final : public Progress {
public:
    DialogProgress(QWidget *parent, const ProgressRequest &request)
        : m_dialog(request.text, QStringLiteral("取消"), 0, int(std::min<qint64>(request.total, INT_MAX)), parent)
    {
        m_dialog.setWindowTitle(request.caption);
        m_dialog.setWindowModality(Qt::ApplicationModal);
        m_dialog.setMinimumDuration(0);
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        if (request.total > INT_MAX)
            m_scale = double(INT_MAX) / double(request.total);
        m_dialog.setValue(0);
    }
    void setValue(qint64 done) override
    {
        const int value = int(double(done) * m_scale);
        // The dialog lets the window handle its events (the cancel button)
        // only when the value moves; work that reports the same value for a
        // while must not leave it frozen.
        if (value == m_dialog.value())
            QCoreApplication::processEvents();
        else
            m_dialog.setValue(value);
    }
    bool cancelled() const override { return m_dialog.wasCanceled(); }

private:
    QProgressDialog m_dialog;
    double m_scale = 1.0;
};

} // namespace

std::unique_ptr<Progress> WidgetDialogs::progress(QWidget *parent, const ProgressRequest &request)
{
    return std::make_unique<DialogProgress>(parent, request);
}

Answer WidgetDialogs::message(QWidget *parent, const Message &message)
{
    QMessageBox box(toQt(message.icon), message.caption, message.text,
                    message.buttons == Buttons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel
                                                         : QMessageBox::Ok,
                    parent);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}

QString WidgetDialogs::openFile(QWidget *parent, const FileRequest &request)
{
    const QString start = request.fileName.isEmpty() ? request.directory
                                                     : request.directory + u'/' + request.fileName;
    return QFileDialog::getOpenFileName(parent, request.caption, start, request.filter);
}

QString WidgetDialogs::saveFile(QWidget *parent, const FileRequest &request)
{
    const QString start = request.fileName.isEmpty() ? request.directory
                                                     : request.directory + u'/' + request.fileName;
    const QStringList types = request.filter.split(QStringLiteral(";;"));
    QString selected = request.selectedFilter >= 0 ? types.value(request.selectedFilter) : QString();
    QFileDialog::Options options;
    if (!request.confirmOverwrite)
        options |= QFileDialog::DontConfirmOverwrite;
    const QString chosen = QFileDialog::getSaveFileName(parent, request.caption, start, request.filter,
                                                        &selected, options);
    if (request.chosenFilter && !chosen.isEmpty())
        *request.chosenFilter = std::max(0, int(types.indexOf(selected)));
    return chosen;
}

Status WidgetDialogs::preview(QWidget *parent, const PrintDocument &document)
{
    auto printer = defaultPrinterFor(document);
    std::unique_ptr<QPrinter> fallback;
    QPrinter *target = nullptr;
    if (printer) {
        target = printer.value().get();
    } else {
        // No printer: the preview can still be looked at and saved as PDF.
        fallback = std::make_unique<QPrinter>(QPrinter::HighResolution);
        fallback->setOutputFormat(QPrinter::PdfFormat);
        fallback->setDocName(document.title);
        fallback->setFullPage(true);
        fallback->setPageSize(document.pageSize);
        fallback->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        target = fallback.get();
    }
    QPrintPreviewDialog dialog(target, parent);
    dialog.setWindowTitle(document.title);
    // Room for a whole receipt at a readable size.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QSize room = screen->availableSize();
        dialog.resize(std::min(900, room.width() * 4 / 5), std::min(760, room.height() * 9 / 10));
    }
    // The preview records every page before it shows: a long report takes a
    // while, shown with a cancel button once it has taken a second. A cancel
    // closes the preview; one while printing from it ends the print job.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter *p) {
        QPainter painter(p);
        const bool previewing = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Picture;
        DelayedProgress progress(dialog.isVisible() ? &dialog : parent, document.title,
                                 previewing ? QStringLiteral("正在准备打印预览……") : QStringLiteral("正在打印……"));
        const bool whole = document.paintAll(painter, *p, [&](int pagesDone) {
            return document.pageCount < 2 || progress.report(pagesDone, document.pageCount);
        });
        if (whole)
            return;
        if (previewing)
            QMetaObject::invokeMethod(&dialog, &QDialog::reject, Qt::QueuedConnection);
        else
            p->abort();
    });

    Status printed;
    if (document.printWithoutDialog) {
        // The tool bar's last button prints; here it prints the page at once
        // on the default printer and closes the preview.
        auto *toolBar = dialog.findChild<QToolBar *>();
        QAction *printAction = toolBar && !toolBar->actions().isEmpty() ? toolBar->actions().constLast() : nullptr;
        if (printAction) {
            QObject::disconnect(printAction, nullptr, &dialog, nullptr);
            if (!printer) {
                printAction->setEnabled(false);
            } else {
                QObject::connect(printAction, &QAction::triggered, &dialog, [&] {
                    printed = paintJob(*target, document);
                    dialog.accept();
                });
            }
        }
    }
    dialog.exec();
    return printed;
}

Status WidgetDialogs::print(const PrintDocument &document)
{
    auto printer = defaultPrinterFor(document);
    if (!printer)
        return printer.error();
    return paintJob(*printer.value(), document);
}

void WidgetDialogs::openDocument(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace ui
