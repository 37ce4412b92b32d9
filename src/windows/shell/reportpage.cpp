#include "windows/shell/reportpage.h"

#include "receipts/fontfaces.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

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

} // namespace

PrintDocument reportPage(const QString &title, const QStringList &reportLines, const QString &window)
{
    QStringList lines = reportLines;
    if (lines.size() > kMostPrintedLines) {
        const qsizetype left = lines.size() - kMostPrintedLines;
        lines = lines.mid(0, kMostPrintedLines);
        lines << QStringLiteral("……（另有 %1 行未打印，请在“%2”窗口中查看）").arg(left).arg(window);
    }
    const double height = std::max(kMinPageHeightMm, 2 * kMarginMm + kLineMm * double(lines.size()));

    PrintDocument doc;
    doc.title = title;
    doc.pageSize = QPageSize(QSizeF(kPageWidthMm, height), QPageSize::Millimeter, title, QPageSize::ExactMatch);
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
