#include "widgets/readprogress.h"

ReadProgress::ReadProgress(QWidget *parent, const QString &caption, const QString &text, qint64 rows)
{
    if (rows > kShownAbove)
        m_progress = ui::Dialogs::instance().progress(parent, {caption, text, rows});
}

ListModel::Feedback ReadProgress::feedback()
{
    if (!m_progress)
        return {};
    return [this](qint64 done) {
        if (m_cancelled)
            return false;
        m_progress->setValue(done);
        m_cancelled = m_progress->cancelled();
        return !m_cancelled;
    };
}
