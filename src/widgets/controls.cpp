#include "widgets/controls.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

namespace controls {

QLineEdit *lineEdit(const char *name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QPushButton *button(const char *name, const QString &caption, QWidget *parent, EnterKey enter)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    if (enter == EnterKey::PressesFocused) {
        b->setAutoDefault(true);
    } else {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    return b;
}

QDateEdit *datePicker(const char *name, QWidget *parent)
{
    auto *picker = new QDateEdit(parent);
    picker->setObjectName(QString::fromLatin1(name));
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    return picker;
}

} // namespace controls
