#include "widgets/picklist.h"

#include "receipts/fontfaces.h"
#include "widgets/boxutil.h"
#include "widgets/errordisplay.h"
#include "widgets/listgrid.h"
#include "widgets/quicksearch.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

PickList::PickList(SqlListModel *list, QWidget *covered, QWidget *parent)
    : QGroupBox(QStringLiteral("请鼠标双击选中的储值卡"), parent)
    , m_list(list)
    , m_covered(covered)
{
    setObjectName(QStringLiteral("GroupBox4"));
    setAutoFillBackground(true);
    m_grid = new ListGrid(m_list, {80, 80, 60, 80, 70, 100}, this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setFooterVisible(false);
    m_closeButton = new QPushButton(QStringLiteral("×"), this);
    m_closeButton->setObjectName(QStringLiteral("BitBtn5"));
    m_closeButton->setFont(fontfaces::pixelFont(fontfaces::kSong, 20, true));
    boxutil::setTextColour(m_closeButton, Qt::red);
    m_closeButton->setFixedSize(28, 24);

    auto *top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(m_closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid);
    hide();

    connect(m_closeButton, &QPushButton::clicked, this, [this] {
        hide();
        emit closed();
    });
    connect(m_grid, &ListGrid::activated, this, [this] {
        // An empty list hands over an empty number; the window's lookup
        // then says that the card does not exist.
        const QString number = m_grid->currentValue(QStringLiteral("卡号")).toString();
        hide();
        emit picked(number);
    });
}

void PickList::cover()
{
    setGeometry(m_covered->geometry());
    raise();
}

Status PickList::search(const QuickSearch &quickSearch)
{
    if (Status searched = quickSearch.runOn(m_list); !searched)
        return searched;
    cover();
    show();
    m_grid->view()->setFocus();
    return {};
}

void PickList::serve(QuickSearch *quickSearch, QLineEdit *numberBox, std::function<void()> lookUp)
{
    QWidget *window = parentWidget();
    connect(quickSearch, &QuickSearch::searchRequested, this, [this, window, quickSearch] {
        errordisplay::guard(window, [&] {
            if (Status searched = search(*quickSearch); !searched)
                throw errordisplay::ActionError(searched.errorText());
        });
    });
    connect(this, &PickList::picked, this, [window, numberBox, lookUp = std::move(lookUp)](const QString &number) {
        numberBox->setText(number);
        errordisplay::guard(window, lookUp);
    });
}
