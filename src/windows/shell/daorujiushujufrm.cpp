#include "windows/shell/daorujiushujufrm.h"

#include "db/database.h"
#include "domain/oldimport/olddataimport.h"
#include "receipts/fontfaces.h"
#include "widgets/dialogs.h"
#include "widgets/errordisplay.h"
#include "windows/shell/reportpage.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

const QString Tdaorujiushuju::kWindowKey = QStringLiteral("导入旧版数据");
const QString Tdaorujiushuju::kFileFilter = QStringLiteral("Access数据库 (*.mdb *.MDB);;所有文件 (*)");
const QString Tdaorujiushuju::kImported = QStringLiteral("旧版数据导入完成！请核对导入报告，并保留旧版数据文件。");
const QString Tdaorujiushuju::kCancelled = QStringLiteral("导入已取消，数据库没有改动。");
const QString Tdaorujiushuju::kNotImported = QStringLiteral("没有导入旧版数据，数据库没有改动：\n%1\n详情见导入报告。");

namespace {

const QString kCaption = QStringLiteral("导入旧版数据");
// The progress display counts in thousandths of the whole.
constexpr qint64 kProgressScale = 1000;

const QString kExplanation = QStringLiteral(
    "把旧版程序文件夹中的 database\\database.mdb 复制到本机，点击“选择文件并导入”选择它。\n"
    "导入把旧版数据中的全部储值卡、流水、收款记录和操作员写入本程序的数据库，然后核对账目，显示导入报告。\n"
    "旧版数据文件只被读取，不会改动；请保留它。");

} // namespace

Tdaorujiushuju::Tdaorujiushuju(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("daorujiushuju"));
    resize(760, 520);

    m_reportMemo = new QPlainTextEdit(this);
    m_reportMemo->setObjectName(QStringLiteral("Memo1"));
    m_reportMemo->setReadOnly(true);
    m_reportMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_reportMemo->setFont(fontfaces::pixelFont(fontfaces::kSong, 14));
    m_reportMemo->setTabStopDistance(QFontMetricsF(m_reportMemo->font()).horizontalAdvance(u'卡') * 12);
    m_reportMemo->setPlainText(kExplanation);

    m_importButton = new QPushButton(QStringLiteral("选择文件并导入"), this);
    m_importButton->setObjectName(QStringLiteral("BitBtn1"));
    m_printButton = new QPushButton(QStringLiteral("打印"), this);
    m_printButton->setObjectName(QStringLiteral("BitBtn2"));
    m_printButton->setEnabled(false);
    m_closeButton = new QPushButton(QStringLiteral("关闭"), this);
    m_closeButton->setObjectName(QStringLiteral("BitBtn3"));
    for (QPushButton *button : {m_importButton, m_printButton, m_closeButton})
        button->setAutoDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_importButton);
    buttons->addWidget(m_printButton);
    buttons->addWidget(m_closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_reportMemo);
    layout->addLayout(buttons);

    connect(m_importButton, &QPushButton::clicked, this, &Tdaorujiushuju::BitBtn1Click);
    connect(m_printButton, &QPushButton::clicked, this, &Tdaorujiushuju::BitBtn2Click);
    connect(m_closeButton, &QPushButton::clicked, this, [this] {
        // Inside the main window the frame around it closes.
        if (parentWidget())
            parentWidget()->close();
        else
            close();
    });
}

void Tdaorujiushuju::FormShow()
{
    if (m_shown)
        return;
    m_shown = true;
    BitBtn1Click();
}

void Tdaorujiushuju::BitBtn1Click()
{
    errordisplay::guard(this, [this] {
        const QString chosen = ui::Dialogs::instance().openFile(this, {kCaption, m_folder, QString(), kFileFilter});
        if (chosen.isEmpty())
            return;
        m_folder = QFileInfo(chosen).absolutePath();
        importFile(chosen);
    });
}

void Tdaorujiushuju::importFile(const QString &path)
{
    m_report.reset();
    m_printButton->setEnabled(false);

    std::unique_ptr<ui::Progress> progress;
    OldDataImport::Stage shownStage = OldDataImport::Stage::Reading;
    const auto showProgress = [&](OldDataImport::Stage stage) {
        progress = ui::Dialogs::instance().progress(
            this, {kCaption,
                   stage == OldDataImport::Stage::Reading ? QStringLiteral("正在读取和检查旧版数据……")
                                                          : QStringLiteral("正在写入数据库……"),
                   kProgressScale});
        shownStage = stage;
    };
    showProgress(OldDataImport::Stage::Reading);

    OldDataImport::Request request;
    request.path = path;
    request.progress = [&](OldDataImport::Stage stage, qint64 done, qint64 total) {
        if (!progress || stage != shownStage)
            showProgress(stage);
        progress->setValue(total > 0 ? done * kProgressScale / total : 0);
        return !progress->cancelled();
    };
    request.confirmReplacement = [&] {
        // No progress display stands over the question.
        progress.reset();
        return ui::confirm(this, kCaption,
                           Database::onServer() ? OldDataImport::kReplaceQuestionOnServer
                                                : OldDataImport::kReplaceQuestion);
    };
    ImportReport report = OldDataImport::run(request);
    progress.reset();

    m_reportMemo->setPlainText(report.lines().join(u'\n'));
    m_reportMemo->moveCursor(QTextCursor::Start);
    m_printButton->setEnabled(true);
    m_report = std::move(report);
    switch (m_report->outcome) {
    case ImportReport::Outcome::Imported:
        emit imported();
        ui::info(this, kCaption, kImported);
        return;
    case ImportReport::Outcome::Cancelled:
        ui::info(this, kCaption, kCancelled);
        return;
    case ImportReport::Outcome::Refused:
    case ImportReport::Outcome::Failed:
        ui::error(this, kCaption, kNotImported.arg(m_report->refusals.value(0)));
        return;
    }
}

void Tdaorujiushuju::BitBtn2Click()
{
    errordisplay::guard(this, [this] {
        if (!m_report)
            return;
        if (Status shown = ui::Dialogs::instance().preview(this, reportPage(kCaption, m_report->lines(), kWindowKey));
            !shown)
            throw errordisplay::ActionError(shown.errorText());
    });
}
