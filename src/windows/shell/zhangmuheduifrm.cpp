#include "windows/shell/zhangmuheduifrm.h"

#include "domain/ledger/ledgercheck.h"
#include "receipts/fontfaces.h"
#include "receipts/printdocument.h"
#include "windows/shell/reportpage.h"
#include "widgets/dialogs.h"
#include "widgets/errordisplay.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

const QString Tzhangmuhedui::kWindowKey = QStringLiteral("账目核对");

namespace {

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
            return LedgerCheck::run(LedgerCheck::Source::Reading);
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
    return reportPage(kWindowKey, report.lines(), kWindowKey);
}
