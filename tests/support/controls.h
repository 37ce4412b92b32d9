#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

// A window's control by its object name (the name a maintainer greps for:
// "Edit1", "BitBtn4"). A missing control or one of another kind ends the test
// run at once, naming it.
template <typename T>
T *ctl(const QObject *window, const char *objectName)
{
    T *found = window->findChild<T *>(QString::fromLatin1(objectName));
    if (!found)
        qFatal("%s has no %s named %s", window->metaObject()->className(), T::staticMetaObject.className(),
               objectName);
    return found;
}

template <typename T, typename Window>
T *ctl(const std::unique_ptr<Window> &window, const char *objectName)
{
    return ctl<T>(window.get(), objectName);
}
