#include "receipts/collectionsreportlayout.h"

#include "receipts/fontfaces.h"
#include "receipts/textmeasure.h"

#include <QPaintDevice>
#include <QFontMetricsF>
#include <QHash>

#include <cmath>
#include <map>

#include <memory>

namespace collectionsreportlayout {

namespace {

// Millimetres on an A4 portrait page.
constexpr double kPageWidth = 210.0;
constexpr double kPageHeight = 297.0;
constexpr double kMargin = 15.0;
constexpr double kContentWidth = kPageWidth - 2 * kMargin;
constexpr double kFooterHeight = 7.0;
constexpr double kBodyBottom = kPageHeight - kMargin - kFooterHeight;

constexpr double kTitleHeight = 14.0;
constexpr double kSectionHeight = 9.0;
constexpr double kHeadingHeight = 6.5;
constexpr double kRowHeight = 5.0;
constexpr double kGapHeight = 3.0;
// Millimetres by which a sum of character advances may stray from the width
// of the text they make up, and still be taken for it.
constexpr double kMeasureMargin = 0.5;

const QString kSummary = QStringLiteral("汇总报表");
const QString kStartLabel = QStringLiteral("开始日期：");
const QString kEndLabel = QStringLiteral("结束日期：");
const QString kTotalLabel = QStringLiteral("合计金额");
const QString kDetailTitle = QStringLiteral("明细报表");
const QStringList kTotalHeadings{QStringLiteral("序号"), QStringLiteral("操作人员"), QStringLiteral("金额")};
const QStringList kDetailHeadings{QStringLiteral("序号"), QStringLiteral("金额"),  QStringLiteral("操作人员"),
                                  QStringLiteral("类别"), QStringLiteral("日期"), QStringLiteral("时间"),
                                  QStringLiteral("备注")};
// Column widths in millimetres.
const QList<double> kTotalWidths{20, 60, 40};
const QList<double> kDetailWidths{16, 24, 22, 22, 26, 22, 48};

const LayoutFont kTitleFont{fontfaces::kKai, 26, true};
const LayoutFont kSectionFont{fontfaces::kSong, 16, true};
const LayoutFont kDateFont{fontfaces::kHei, 14, false};
const LayoutFont kHeadingFont{fontfaces::kSong, 13, true};
const LayoutFont kCellFont{fontfaces::kSong, 13, false};
const LayoutFont kFooterFont{fontfaces::kSong, 11, false};

enum class Band {
    Title,         // the report's title (first page only)
    Period,        // "汇总报表" and the period's dates
    TotalHeadings, // 序号, 操作人员, 金额
    Total,         // one operator
    GrandTotal,    // "合计金额" and jine
    DetailTitle,   // "明细报表"
    DetailHeadings,
    Collection,    // one collection
};

struct Line {
    Band band;
    int index = 0; // Total, Collection: which one
};

double heightOf(Band band)
{
    switch (band) {
    case Band::Title: return kTitleHeight;
    case Band::Period: return kSectionHeight;
    case Band::TotalHeadings: return kHeadingHeight;
    case Band::Total: return kRowHeight;
    case Band::GrandTotal: return kHeadingHeight + kGapHeight;
    case Band::DetailTitle: return kSectionHeight;
    case Band::DetailHeadings: return kHeadingHeight;
    case Band::Collection: return kRowHeight;
    }
    return kRowHeight;
}

struct Page {
    std::vector<Line> lines;
};

// The report cut into pages: each line where it fits, the headings of a
// table repeated above its rows on a page it continues on.
class Report {
public:
    explicit Report(CollectionsReportData data) : m_data(std::move(data)) { paginate(); }

    int pageCount() const { return int(m_pages.size()); }

    void paint(QPainter &painter, int page) const
    {
        const QPaintDevice *device = painter.device();
        const double perMmX = (device ? device->logicalDpiX() : 96.0) / 25.4;
        const double perMmY = (device ? device->logicalDpiY() : 96.0) / 25.4;
        const double perPixel = (device ? device->logicalDpiY() : 96.0) / 96.0;
        painter.save();
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setPen(Qt::black);
        QPen rule(Qt::black);
        rule.setWidthF(0.25 * perMmY);
        const LayoutFont *current = nullptr;
        auto useFont = [&](const LayoutFont &font) {
            if (current != &font) {
                // The report's texts need no shaping (no kerning, no
                // ligatures in its faces): each character is drawn at its
                // own advance, as the cells are placed.
                QFont f = textmeasure::font(font, font.pixels * perPixel);
                f.setStyleStrategy(QFont::PreferNoShaping);
                painter.setFont(f);
                current = &font;
            }
        };
        auto rect = [&](double x, double y, double w, double h) {
            return QRectF(x * perMmX, y * perMmY, w * perMmX, h * perMmY);
        };
        Painter out;
        out.text = [&](const QString &t, const LayoutFont &font, double x, double y, double w, double h,
                       Qt::Alignment alignment) {
            useFont(font);
            painter.drawText(rect(x, y, w, h), int(alignment | Qt::AlignVCenter) | Qt::TextSingleLine, t);
        };
        out.cells = [&](const LayoutFont &font, const QList<double> &widths, const QStringList &values, double y,
                        double h) {
            // A table line is drawn as one text, each cell centred on its
            // column by the blanks before it: a preview keeps every text it
            // is given together with its whole font, so that a text per cell
            // makes the preview of a long report several times slower.
            useFont(font);
            // Advances of the characters in the font in use, in device
            // units: worked out once for the whole report.
            QHash<char16_t, qreal> &advances = m_advances[{&font, painter.font().pixelSize()}];
            const QFontMetricsF metrics(painter.font());
            auto advance = [&](QChar c) {
                const auto known = advances.constFind(c.unicode());
                if (known != advances.constEnd())
                    return known.value();
                const qreal a = metrics.horizontalAdvance(c);
                advances.insert(c.unicode(), a);
                return a;
            };
            const qreal blank = advance(u' ');
            QString line;
            qreal at = 0;
            qreal left = 0;
            for (int i = 0; i < widths.size(); ++i) {
                const QString cell = fitted(values.value(i), font, widths[i]);
                qreal width = 0;
                for (QChar c : cell)
                    width += advance(c);
                const qreal columnWidth = widths[i] * perMmX;
                const qreal start = left + (columnWidth - width) / 2;
                if (!cell.isEmpty()) {
                    const int blanks = std::max(0, int(std::lround((start - at) / blank)));
                    line += QString(blanks, u' ') + cell;
                    at += blanks * blank + width;
                }
                left += columnWidth;
            }
            const qreal baseline = (y + h / 2) * perMmY + (metrics.ascent() - metrics.descent()) / 2;
            painter.drawText(QPointF(kMargin * perMmX, baseline), line);
        };
        out.rule = [&](double y, double width) {
            painter.setPen(rule);
            painter.drawLine(QPointF(kMargin * perMmX, y * perMmY), QPointF((kMargin + width) * perMmX, y * perMmY));
            painter.setPen(Qt::black);
        };
        visit(page, out);
        painter.restore();
    }

    QStringList texts(int page) const
    {
        QStringList all;
        Painter out;
        out.text = [&](const QString &t, const LayoutFont &, double, double, double, double, Qt::Alignment) {
            all << t;
        };
        out.cells = [&](const LayoutFont &font, const QList<double> &widths, const QStringList &values, double,
                        double) {
            for (int i = 0; i < widths.size(); ++i) {
                if (!values.value(i).isEmpty())
                    all << fitted(values.value(i), font, widths[i]);
            }
        };
        out.rule = [](double, double) {};
        visit(page, out);
        return all;
    }

private:
    struct Painter {
        std::function<void(const QString &, const LayoutFont &, double x, double y, double w, double h,
                           Qt::Alignment)>
            text;
        // One table line: the texts in their columns, centred; an empty text
        // prints nothing.
        std::function<void(const LayoutFont &, const QList<double> &widths, const QStringList &values, double y,
                           double h)>
            cells;
        std::function<void(double y, double width)> rule;
    };

    // A text cut to its column's width, "…" at its end, when it is too long.
    QString fitted(const QString &text, const LayoutFont &font, double width) const
    {
        const double room = width - 1.0;
        // No character is wider than the font's size: a short text fits.
        if (text.size() * font.pixels * 25.4 / 96.0 <= room)
            return text;
        // The sum of the characters' own advances is the text's width (the
        // faces neither kern nor join these characters): a text well inside
        // its column fits, one near its edge is measured whole.
        QHash<char16_t, double> &advances = m_advancesMm[&font];
        double estimate = 0;
        for (QChar c : text) {
            auto known = advances.constFind(c.unicode());
            if (known == advances.constEnd())
                known = advances.insert(c.unicode(), textmeasure::width(font, QString(c)));
            estimate += known.value();
        }
        if (estimate <= room - kMeasureMargin)
            return text;
        // Days, times, operators and categories repeat from line to line:
        // each is measured once per column.
        QHash<QString, QString> &known = m_fitted[{&font, width}];
        const auto found = known.constFind(text);
        if (found != known.constEnd())
            return found.value();
        QString cut = text;
        if (textmeasure::width(font, text) > room) {
            while (!cut.isEmpty() && textmeasure::width(font, cut + u'…') > room)
                cut.chop(1);
            cut += u'…';
        }
        known.insert(text, cut);
        return cut;
    }

    void paginate()
    {
        std::vector<Line> lines;
        lines.push_back({Band::Title});
        lines.push_back({Band::Period});
        lines.push_back({Band::TotalHeadings});
        for (int i = 0; i < m_data.totals.size(); ++i)
            lines.push_back({Band::Total, i});
        lines.push_back({Band::GrandTotal});
        lines.push_back({Band::DetailTitle});
        lines.push_back({Band::DetailHeadings});
        for (size_t i = 0; i < m_data.detail.size(); ++i)
            lines.push_back({Band::Collection, int(i)});

        m_pages.emplace_back();
        double y = kMargin;
        for (const Line &l : lines) {
            const double h = heightOf(l.band);
            // A title or headings line stays with the line after it.
            const bool keepWithNext = l.band == Band::Period || l.band == Band::TotalHeadings
                || l.band == Band::DetailTitle || l.band == Band::DetailHeadings;
            const double needed = h + (keepWithNext ? kRowHeight + kHeadingHeight : 0);
            if (y + needed > kBodyBottom && !m_pages.back().lines.empty()) {
                m_pages.emplace_back();
                y = kMargin;
                // Rows continue under their headings.
                if (l.band == Band::Total || l.band == Band::Collection) {
                    const Band headings = l.band == Band::Total ? Band::TotalHeadings : Band::DetailHeadings;
                    m_pages.back().lines.push_back({headings});
                    y += heightOf(headings);
                }
            }
            m_pages.back().lines.push_back(l);
            y += h;
        }
    }

    void visit(int page, const Painter &out) const
    {
        if (page < 0 || page >= pageCount())
            return;
        double y = kMargin;
        for (const Line &l : m_pages[size_t(page)].lines) {
            const double h = heightOf(l.band);
            switch (l.band) {
            case Band::Title:
                out.text(kTitle, kTitleFont, kMargin, y, kContentWidth, h, Qt::AlignHCenter);
                break;
            case Band::Period: {
                out.text(kSummary, kSectionFont, kMargin, y, 40, h, Qt::AlignLeft);
                const double half = kMargin + kContentWidth / 2 - 30;
                out.text(kStartLabel + m_data.startText, kDateFont, half, y, 55, h, Qt::AlignLeft);
                out.text(kEndLabel + m_data.endText, kDateFont, half + 55, y, 55, h, Qt::AlignLeft);
                break;
            }
            case Band::TotalHeadings:
                out.cells(kHeadingFont, kTotalWidths, kTotalHeadings, y, h);
                out.rule(y + h, sum(kTotalWidths));
                break;
            case Band::Total: {
                const auto &t = m_data.totals[l.index];
                out.cells(kCellFont, kTotalWidths, {QString::number(l.index + 1), t.operatorId, t.amount}, y, h);
                break;
            }
            case Band::GrandTotal:
                out.rule(y, sum(kTotalWidths));
                out.cells(kHeadingFont, kTotalWidths, {QString(), kTotalLabel, m_data.grandTotal}, y, kHeadingHeight);
                break;
            case Band::DetailTitle:
                out.text(kDetailTitle, kSectionFont, kMargin, y, 40, h, Qt::AlignLeft);
                break;
            case Band::DetailHeadings:
                out.cells(kHeadingFont, kDetailWidths, kDetailHeadings, y, h);
                out.rule(y + h, kContentWidth);
                break;
            case Band::Collection: {
                const auto &c = m_data.detail[size_t(l.index)];
                out.cells(kCellFont, kDetailWidths,
                          {QString::number(l.index + 1), c.amount, c.operatorId, c.category, c.date, c.time, c.remark},
                          y, h);
                break;
            }
            }
            y += h;
        }
        // The page footer.
        const double footerTop = kPageHeight - kMargin - kFooterHeight;
        out.rule(footerTop + 1, kContentWidth);
        out.text(m_data.builtAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), kFooterFont, kMargin, footerTop + 1,
                 kContentWidth / 2, kFooterHeight - 1, Qt::AlignLeft);
        out.text(QStringLiteral("%1 of %2").arg(page + 1).arg(pageCount()), kFooterFont,
                 kMargin + kContentWidth / 2, footerTop + 1, kContentWidth / 2, kFooterHeight - 1, Qt::AlignRight);
    }

    static double sum(const QList<double> &widths)
    {
        double total = 0;
        for (double w : widths)
            total += w;
        return total;
    }

    CollectionsReportData m_data;
    std::vector<Page> m_pages;
    mutable std::map<std::pair<const LayoutFont *, int>, QHash<char16_t, qreal>> m_advances;
    mutable std::map<std::pair<const LayoutFont *, double>, QHash<QString, QString>> m_fitted;
    mutable std::map<const LayoutFont *, QHash<char16_t, double>> m_advancesMm;
};

} // namespace

PrintDocument document(CollectionsReportData data)
{
    const auto report = std::make_shared<const Report>(std::move(data));
    PrintDocument document;
    document.title = kTitle;
    document.pageSize = QPageSize(QPageSize::A4);
    document.pageCount = report->pageCount();
    document.paintPage = [report](QPainter &painter, int page) { report->paint(painter, page); };
    document.pageTexts = [report](int page) { return report->texts(page); };
    document.paint = [report](QPainter &painter) { report->paint(painter, 0); };
    return document;
}

} // namespace collectionsreportlayout
