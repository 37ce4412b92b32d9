#include "widgets/dialogs.h"

#include "widgets/widgetdialogs.h"

namespace ui {

namespace {
Dialogs *&installed()
{
    static Dialogs *current = nullptr;
    return current;
}

quint64 &shownCount()
{
    static quint64 count = 0;
    return count;
}
} // namespace

Dialogs &Dialogs::instance()
{
    static WidgetDialogs real;
    Dialogs *current = installed();
    return current ? *current : real;
}

void Dialogs::install(Dialogs *dialogs)
{
    installed() = dialogs;
}

Answer show(QWidget *parent, const Message &message)
{
    ++shownCount();
    return Dialogs::instance().message(parent, message);
}

quint64 messagesShown()
{
    return shownCount();
}

void info(QWidget *parent, const QString &caption, const QString &text)
{
    show(parent, {caption, text, Icon::Information, Buttons::Ok});
}

void error(QWidget *parent, const QString &caption, const QString &text)
{
    show(parent, {caption, text, Icon::Error, Buttons::Ok});
}

bool confirm(QWidget *parent, const QString &caption, const QString &text)
{
    return show(parent, {caption, text, Icon::Question, Buttons::OkCancel})
        == Answer::Ok;
}

} // namespace ui
