#include "widgets/delayedprogress.h"

namespace {

bool &atOnce()
{
    static bool a = false;
    return a;
}

} // namespace

DelayedProgress::DelayedProgress(QWidget *parent, const QString &caption, const QString &text)
    : m_parent(parent), m_caption(caption), m_text(text)
{
    m_started.start();
}

bool DelayedProgress::report(qint64 done, qint64 total)
{
    if (m_cancelled)
        return false;
    if (!m_progress) {
        if (!atOnce() && m_started.elapsed() < kShownAfterMs)
            return true;
        m_progress = ui::Dialogs::instance().progress(m_parent, {m_caption, m_text, total});
    }
    m_progress->setValue(done);
    m_cancelled = m_progress->cancelled();
    return !m_cancelled;
}

void DelayedProgress::showAtOnceForTesting(bool a)
{
    atOnce() = a;
}
