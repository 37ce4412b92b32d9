#include "widgets/boxutil.h"

#include "base/textutil.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QScreen>

namespace boxutil {

QString trimBox(QLineEdit *box)
{
    const QString t = textutil::trimmed(box->text());
    if (t != box->text())
        box->setText(t);
    return t;
}

QString trimBox(QPlainTextEdit *box)
{
    const QString t = textutil::trimmed(box->toPlainText());
    if (t != box->toPlainText())
        box->setPlainText(t);
    return t;
}

QString trimBox(QComboBox *box)
{
    const QString t = textutil::trimmed(box->currentText());
    if (t != box->currentText())
        box->setEditText(t);
    return t;
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, colour);
    widget->setPalette(palette);
}

void focusAndSelect(QWidget *control)
{
    if (!control)
        return;
    control->setFocus(Qt::TabFocusReason);
    if (auto *box = qobject_cast<QLineEdit *>(control))
        box->selectAll();
    else if (auto *list = qobject_cast<QComboBox *>(control); list && list->lineEdit())
        list->lineEdit()->selectAll();
}

void starEcho(QLineEdit *box)
{
    box->setEchoMode(QLineEdit::Password);
    box->setStyleSheet(box->styleSheet() + QStringLiteral(" QLineEdit { lineedit-password-character: 42; }"));
}

void closeWindow(QWidget *window)
{
    if (auto *frame = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        frame->close();
    else
        window->close();
}

void centreOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    // A top-level window's position is that of its frame.
    window->move(room.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

} // namespace boxutil
