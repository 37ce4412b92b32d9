#include "windows/records/collectionschartview.h"

#include "base/apppaths.h"
#include "receipts/fontfaces.h"
#include "widgets/controls.h"
#include "widgets/dialogs.h"
#include "widgets/errordisplay.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

const QString CollectionsChartView::kTitle = QStringLiteral("操作人员收款图表");
const QString CollectionsChartView::kFileName = QStringLiteral("操作人员收款图表");

namespace {

const QString kCaption = QStringLiteral("提示");
const QString kTotal = QStringLiteral("合计");

// The size the chart is laid out at for paper, files and pictures (design
// pixels); it is scaled to the target from there.
constexpr double kPaintWidth = 820;
// A4 in landscape, 15 mm margins.
constexpr double kPageWidth = 297;
constexpr double kPageHeight = 210;
constexpr double kPageMargin = 15;
// A saved picture.
constexpr int kPictureWidth = 2000;
constexpr int kPictureHeight = 1250;

const QStringList kFileTypes{QStringLiteral("PNG 图片 (*.png)"), QStringLiteral("PDF 文件 (*.pdf)")};
const QStringList kExtensions{QStringLiteral("png"), QStringLiteral("pdf")};

// One colour per operator, told apart at a glance; beyond these, further
// hues spread round the colour wheel.
QColor colourOf(int op)
{
    static const QList<QColor> colours{
        QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e), QColor(0x2c, 0xa0, 0x2c), QColor(0x94, 0x67, 0xbd),
        QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f), QColor(0xbc, 0xbd, 0x22),
        QColor(0x17, 0xbe, 0xcf), QColor(0xae, 0xc7, 0xe8), QColor(0xff, 0xbb, 0x78), QColor(0x98, 0xdf, 0x8a)};
    if (op < colours.size())
        return colours[op];
    return QColor::fromHsv(int(std::fmod(op * 137.508, 360.0)), 160, 200);
}

// Bar heights and axis positions: drawing only; every amount shown as text
// comes from the exact sums.
double yuan(const Money &m)
{
    return double(m.units()) / double(Money::kUnitsPerYuan);
}

QString stepText(collections::Chart::Step step)
{
    switch (step) {
    case collections::Chart::Step::Day: return QStringLiteral("按日");
    case collections::Chart::Step::Month: return QStringLiteral("按月");
    case collections::Chart::Step::Year: return QStringLiteral("按年");
    }
    return {};
}

QString completedName(const QString &chosen, int type)
{
    const QString ext = kExtensions.value(type);
    if (QFileInfo(chosen).suffix().compare(ext, Qt::CaseInsensitive) == 0)
        return chosen;
    return chosen + u'.' + ext;
}

} // namespace

CollectionsChartView::CollectionsChartView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CollectionsChart"));
    m_view = new QChartView(this);
    m_view->setObjectName(QStringLiteral("ChartView1"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_printButton = controls::button("BitBtn4", QStringLiteral("打印图表"), this, controls::EnterKey::PressesFocused);
    m_saveButton = controls::button("BitBtn5", QStringLiteral("保存图表"), this, controls::EnterKey::PressesFocused);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_printButton);
    buttons->addWidget(m_saveButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);
    connect(m_printButton, &QPushButton::clicked, this, &CollectionsChartView::printClick);
    connect(m_saveButton, &QPushButton::clicked, this, &CollectionsChartView::saveClick);
    clear();
}

QString CollectionsChartView::title() const
{
    if (!m_hasChart)
        return kTitle;
    return kTitle + QStringLiteral("（") + m_periodText + QStringLiteral("，") + stepText(m_data.step)
        + QStringLiteral("）");
}

void CollectionsChartView::setChart(const collections::Chart &chart, const QString &periodText)
{
    m_data = chart;
    m_periodText = periodText;
    m_hasChart = true;
    QChart *old = m_view->chart();
    m_view->setChart(build(m_data, title(), this));
    delete old;
    updateButtons();
}

void CollectionsChartView::clear()
{
    m_data = {};
    m_periodText.clear();
    m_hasChart = false;
    QChart *old = m_view->chart();
    auto *empty = new QChart;
    empty->setTitle(QStringLiteral("请先在“统计方式”中选择统计的期间"));
    empty->setTitleFont(fontfaces::pixelFont(fontfaces::kSong, 14));
    m_view->setChart(empty);
    delete old;
    updateButtons();
}

void CollectionsChartView::updateButtons()
{
    m_printButton->setEnabled(m_hasChart);
    m_saveButton->setEnabled(m_hasChart);
}

QString CollectionsChartView::barTip(int op, int slot) const
{
    return QStringLiteral("操作员：%1\n日期：%2\n金额：%3")
        .arg(m_data.operatorText(op), m_data.slotText(slot), m_data.sums.value(op).value(slot).toString());
}

QString CollectionsChartView::totalTip(int slot) const
{
    return QStringLiteral("%1\n日期：%2\n金额：%3").arg(kTotal, m_data.slotText(slot), m_data.slotTotal(slot).toString());
}

QChart *CollectionsChartView::build(const collections::Chart &data, const QString &title,
                                    const CollectionsChartView *tips)
{
    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setTitle(data.isEmpty() ? title + QStringLiteral("：没有收款记录") : title);
    chart->setTitleFont(fontfaces::pixelFont(fontfaces::kHei, 16, true));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setFont(fontfaces::pixelFont(fontfaces::kSong, 12));
    if (data.isEmpty())
        return chart;

    auto *bars = new QStackedBarSeries;
    bars->setBarWidth(0.7);
    for (int op = 0; op < data.operators.size(); ++op) {
        auto *set = new QBarSet(data.operatorText(op));
        set->setColor(colourOf(op));
        set->setBorderColor(colourOf(op).darker(130));
        for (int slot = 0; slot < data.bars.size(); ++slot)
            set->append(yuan(data.sums[op][slot]));
        if (tips) {
            QObject::connect(set, &QBarSet::hovered, tips, [tips, op](bool on, int slot) {
                if (on)
                    QToolTip::showText(QCursor::pos(), tips->barTip(op, slot), tips->m_view);
                else
                    QToolTip::hideText();
            });
        }
        bars->append(set);
    }
    chart->addSeries(bars);

    auto *totals = new QLineSeries;
    totals->setName(kTotal);
    QPen pen(QColor(0xc0, 0x00, 0x00));
    pen.setWidthF(2.0);
    totals->setPen(pen);
    totals->setPointsVisible(true);
    double low = 0;
    double high = 0;
    for (int slot = 0; slot < data.bars.size(); ++slot) {
        totals->append(slot, yuan(data.slotTotal(slot)));
        // A stack reaches from the sum of its negative parts to the sum of
        // its positive ones.
        double below = 0;
        double above = 0;
        for (int op = 0; op < data.operators.size(); ++op) {
            const double v = yuan(data.sums[op][slot]);
            (v < 0 ? below : above) += v;
        }
        low = std::min(low, below);
        high = std::max(high, above);
    }
    if (tips) {
        QObject::connect(totals, &QLineSeries::hovered, tips, [tips, count = data.bars.size()](const QPointF &at, bool on) {
            const int slot = std::clamp(int(std::lround(at.x())), 0, int(count) - 1);
            if (on)
                QToolTip::showText(QCursor::pos(), tips->totalTip(slot), tips->m_view);
            else
                QToolTip::hideText();
        });
    }
    chart->addSeries(totals);

    auto *days = new QBarCategoryAxis;
    QStringList labels;
    for (int slot = 0; slot < data.bars.size(); ++slot)
        labels << data.slotLabel(slot);
    days->append(labels);
    days->setLabelsFont(fontfaces::pixelFont(fontfaces::kSong, 11));
    if (labels.size() > 12)
        days->setLabelsAngle(-90);
    chart->addAxis(days, Qt::AlignBottom);
    bars->attachAxis(days);
    totals->attachAxis(days);

    auto *amounts = new QValueAxis;
    if (high <= low)
        high = low + 1;
    amounts->setRange(low, high);
    amounts->applyNiceNumbers();
    amounts->setLabelFormat(high - low >= 10 ? QStringLiteral("%.0f") : QStringLiteral("%.2f"));
    amounts->setLabelsFont(fontfaces::pixelFont(fontfaces::kSong, 11));
    amounts->setTitleText(QStringLiteral("金额（元）"));
    amounts->setTitleFont(fontfaces::pixelFont(fontfaces::kSong, 12));
    chart->addAxis(amounts, Qt::AlignLeft);
    bars->attachAxis(amounts);
    totals->attachAxis(amounts);
    return chart;
}

void CollectionsChartView::paint(QPainter &painter, const QRectF &target, const collections::Chart &chart,
                                 const QString &title)
{
    if (target.width() <= 0 || target.height() <= 0)
        return;
    QGraphicsScene scene;
    QChart *drawn = build(chart, title, nullptr);
    scene.addItem(drawn); // the scene owns it from here
    const QSizeF size(kPaintWidth, kPaintWidth * target.height() / target.width());
    drawn->resize(size);
    if (drawn->layout())
        drawn->layout()->activate();
    scene.setSceneRect(QRectF(QPointF(0, 0), size));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    scene.render(&painter, target, scene.sceneRect(), Qt::KeepAspectRatio);
    painter.restore();
}

namespace {

// The page's printable area in the painter's device units.
QRectF printArea(const QPainter &painter)
{
    const QPaintDevice *device = painter.device();
    const double perMmX = (device ? device->logicalDpiX() : 96) / 25.4;
    const double perMmY = (device ? device->logicalDpiY() : 96) / 25.4;
    return QRectF(kPageMargin * perMmX, kPageMargin * perMmY, (kPageWidth - 2 * kPageMargin) * perMmX,
                  (kPageHeight - 2 * kPageMargin) * perMmY);
}

} // namespace

PrintDocument CollectionsChartView::document(const collections::Chart &chart, const QString &title)
{
    PrintDocument document;
    document.title = kTitle;
    document.pageSize = QPageSize(QSizeF(kPageWidth, kPageHeight), QPageSize::Millimeter, QStringLiteral("A4 横向"),
                                  QPageSize::ExactMatch);
    document.paint = [chart, title](QPainter &painter) { paint(painter, printArea(painter), chart, title); };
    document.texts << title;
    for (int op = 0; op < chart.operators.size(); ++op)
        document.texts << chart.operatorText(op);
    document.texts << kTotal;
    return document;
}

Status CollectionsChartView::writePdf(const QString &path, const collections::Chart &chart, const QString &title)
{
    QPdfWriter writer(path);
    writer.setTitle(kTitle);
    writer.setCreator(QStringLiteral("vadazored"));
    writer.setPageSize(document(chart, title).pageSize);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&writer))
        return Error{QStringLiteral("无法写入文件“%1”").arg(path)};
    paint(painter, printArea(painter), chart, title);
    if (!painter.end())
        return Error{QStringLiteral("无法写入文件“%1”").arg(path)};
    return {};
}

Status CollectionsChartView::writePng(const QString &path, const collections::Chart &chart, const QString &title)
{
    QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        paint(painter, QRectF(0, 0, kPictureWidth, kPictureHeight), chart, title);
    }
    if (!image.save(path, "PNG"))
        return Error{QStringLiteral("无法写入文件“%1”").arg(path)};
    return {};
}

void CollectionsChartView::printClick()
{
    errordisplay::guard(this, [&] {
        if (!m_hasChart)
            return;
        if (Status shown = ui::Dialogs::instance().preview(this, document(m_data, title())); !shown)
            throw errordisplay::ActionError(shown.errorText());
    });
}

void CollectionsChartView::saveClick()
{
    errordisplay::guard(this, [&] {
        if (!m_hasChart)
            return;
        int chosenType = m_lastType;
        ui::FileRequest request;
        request.caption = QStringLiteral("保存图表");
        request.directory = AppPaths::dataDir();
        request.fileName = kFileName;
        request.filter = kFileTypes.join(QStringLiteral(";;"));
        request.selectedFilter = m_lastType;
        request.chosenFilter = &chosenType;
        // The name written may differ from the name chosen (the type's
        // extension is added): the question is asked about that one.
        request.confirmOverwrite = false;
        const QString chosen = ui::Dialogs::instance().saveFile(this, request);
        if (chosen.isEmpty())
            return;
        m_lastType = std::clamp(chosenType, 0, int(kFileTypes.size()) - 1);
        const QString path = completedName(chosen, m_lastType);
        if (QFileInfo::exists(path)
            && !ui::confirm(this, kCaption,
                            QStringLiteral("文件“%1”已经存在，要替换它吗？").arg(QFileInfo(path).fileName())))
            return;
        const Status written = m_lastType == 1 ? writePdf(path, m_data, title()) : writePng(path, m_data, title());
        if (!written)
            throw errordisplay::ActionError(written.errorText());
        ui::info(this, kCaption, QStringLiteral("图表已保存到“%1”").arg(QDir::toNativeSeparators(path)));
    });
}
