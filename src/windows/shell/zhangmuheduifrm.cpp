#include "windows/shell/zhangmuheduifrm.h"

#include "domain/ledger/ledgercheck.h"
#include "receipts/fontfaces.h"
#include "receipts/printdocument.h"
#include "widgets/dialogs.h"
#include "widgets/errordisplay.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPaintDevice>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

const QString Tzhangmuhedui::kWindowKey = QStringLiteral("账目核对");

namespace {

// The printed page: A4 wide, 15 mm margins, 10-point text; as long as the
// report (at least A4), each table field at its own tab position.
constexpr double kPageWidthMm = 210.0;
constexpr double kMinPageHeightMm = 297.0;
constexpr double kMarginMm = 15.0;
constexpr double kLineMm = 5.5;
constexpr double kTabMm = 38.0;
constexpr int kFontPoints = 10;
// A page longer than this is not printed in full: the window keeps every line.
constexpr int kMostPrintedLines = 800;

// Waits with the busy cursor while the check reads the whole database.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

Tzhangmuhedui::Tzhangmuhedui(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("zhangmuhedui"));
    resize(760, 520);

    m_reportMemo = new QPlainTextEdit(this);
    m_reportMemo->setObjectName(QStringLiteral("Memo1"));
    m_reportMemo->setReadOnly(true);
    m_reportMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_reportMemo->setFont(fontfaces::pixelFont(fontfaces::kSong, 14));
    m_reportMemo->setTabStopDistance(QFontMetricsF(m_reportMemo->font()).horizontalAdvance(u'卡') * 9);

    m_checkButton = new QPushButton(QStringLiteral("重新核对"), this);
    m_checkButton->setObjectName(QStringLiteral("BitBtn1"));
    m_printButton = new QPushButton(QStringLiteral("打印"), this);
    m_printButton->setObjectName(QStringLiteral("BitBtn2"));
    m_closeButton = new QPushButton(QStringLiteral("关闭"), this);
    m_closeButton->setObjectName(QStringLiteral("BitBtn3"));
    for (QPushButton *button : {m_checkButton, m_printButton, m_closeButton})
        button->setAutoDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_checkButton);
    buttons->addWidget(m_printButton);
    buttons->addWidget(m_closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_reportMemo);
    layout->addLayout(buttons);

    connect(m_checkButton, &QPushButton::clicked, this, &Tzhangmuhedui::BitBtn1Click);
    connect(m_printButton, &QPushButton::clicked, this, &Tzhangmuhedui::BitBtn2Click);
    connect(m_closeButton, &QPushButton::clicked, this, [this] {
        // Inside the main window the frame around it closes.
        if (parentWidget())
            parentWidget()->close();
        else
            close();
    });
}

void Tzhangmuhedui::FormShow()
{
    check();
}

void Tzhangmuhedui::BitBtn1Click()
{
    check();
}

void Tzhangmuhedui::check()
{
    errordisplay::guard(this, [this] {
        m_report.reset();
        m_reportMemo->clear();
        m_printButton->setEnabled(false);
        Result<LedgerReport> report = [] {
            BusyCursor busy;
            return LedgerCheck::run();
        }();
        if (!report)
            throw errordisplay::ActionError(report.errorText());
        m_report = std::move(report).value();
        m_reportMemo->setPlainText(m_report->lines().join(u'\n'));
        m_printButton->setEnabled(true);
    });
}

void Tzhangmuhedui::BitBtn2Click()
{
    errordisplay::guard(this, [this] {
        if (!m_report)
            return;
        if (Status shown = ui::Dialogs::instance().preview(this, document(*m_report)); !shown)
            throw errordisplay::ActionError(shown.errorText());
    });
}

PrintDocument Tzhangmuhedui::document(const LedgerReport &report)
{
    QStringList lines = report.lines();
    if (lines.size() > kMostPrintedLines) {
        const qsizetype left = lines.size() - kMostPrintedLines;
        lines = lines.mid(0, kMostPrintedLines);
        lines << QStringLiteral("……（另有 %1 行未打印，请在“账目核对”窗口中查看）").arg(left);
    }
    const double height = std::max(kMinPageHeightMm, 2 * kMarginMm + kLineMm * double(lines.size()));

    PrintDocument doc;
    doc.title = kWindowKey;
    doc.pageSize = QPageSize(QSizeF(kPageWidthMm, height), QPageSize::Millimeter, QStringLiteral("账目核对"),
                             QPageSize::ExactMatch);
    for (const QString &line : lines)
        doc.texts << line.split(u'\t');
    doc.paint = [lines](QPainter &painter) {
        const QPaintDevice *device = painter.device();
        const double perMmX = (device ? device->logicalDpiX() : 96.0) / 25.4;
        const double perMmY = (device ? device->logicalDpiY() : 96.0) / 25.4;
        QFont font = fontfaces::pixelFont(fontfaces::kSong, 14);
        font.setPointSize(kFontPoints);
        painter.save();
        painter.setFont(font);
        painter.setPen(Qt::black);
        const double ascent = QFontMetricsF(font, device).ascent();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const double y = (kMarginMm + kLineMm * double(i)) * perMmY + ascent;
            const QStringList fields = lines[i].split(u'\t');
            for (qsizetype f = 0; f < fields.size(); ++f) {
                // A first field indented with blanks keeps its indent; the
                // others start at their tab positions.
                const double x = (kMarginMm + (f == 0 ? 0.0 : 8.0 + kTabMm * double(f))) * perMmX;
                painter.drawText(QPointF(x, y), fields[f]);
            }
        }
        painter.restore();
    };
    return doc;
}
