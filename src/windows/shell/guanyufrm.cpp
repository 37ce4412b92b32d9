#include "windows/shell/guanyufrm.h"

#include "base/apppaths.h"
#include "windows/shell/datafoldertext.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

Tguanyu::Tguanyu(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("guanyu"));
    setWindowTitle(QStringLiteral("关于本系统"));
    setModal(true);

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    QPixmap pixmap(AppPaths::shippedBackground());
    if (!pixmap.isNull())
        picture->setPixmap(pixmap.scaled(320, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    picture->setAlignment(Qt::AlignCenter);

    auto *title = new QLabel(QStringLiteral("vadazored"), this);
    title->setObjectName(QStringLiteral("Label1"));
    QFont big = title->font();
    big.setPointSize(16);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);

    auto *version = new QLabel(QStringLiteral("程序版本：8.0"), this);
    version->setObjectName(QStringLiteral("Label2"));
    version->setAlignment(Qt::AlignCenter);

    // Where the database, the backups and the settings are: the folder to
    // copy or keep safe.
    auto *dataFolder = new QLabel(datafoldertext::description(), this);
    dataFolder->setObjectName(QStringLiteral("Label3"));
    dataFolder->setAlignment(Qt::AlignCenter);
    dataFolder->setWordWrap(true);
    dataFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(picture);
    layout->addWidget(title);
    layout->addWidget(version);
    layout->addWidget(dataFolder);
    setFixedSize(sizeHint().expandedTo(QSize(360, 300)));
}
