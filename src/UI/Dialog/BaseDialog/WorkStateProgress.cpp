/*
 * Maps transfer events to a progress bar: the state set when work begins selects the range, and
 * once work ends further events leave the hidden bar alone.
 */
#include "UI/Dialog/BaseDialog/WorkStateProgress.h"

#include "ZERE/EventBase.h"
#include "ZERE/Logging.h"

#include <QDebug>
#include <QProgressBar>

void CWorkStateProgress::begin_work_state(EWorkState state)
{
    // Needs set_work_progress_bar() called beforehand.
    m_pWorkBar->setValue(0);
    m_pWorkBar->show();
    m_eWorkState = state;
}

void CWorkStateProgress::end_work_state()
{
    m_pWorkBar->hide();
    m_eWorkState = WORK_STATE_IDLE;
}

void CWorkStateProgress::show_work_progress(const QEvent* event)
{
    if (event->type() != QEvent::Type(EVENT_TYPE_PROGRESS))
        return;
    const CEventBase* e = static_cast<const CEventBase*>(event);
    int value = 0;
    switch (m_eWorkState)
    {
    case WORK_STATE_UPLOAD:
    case WORK_STATE_DOWNLOAD:
        value = ProgressShare(*e, 100);
        break;
    case WORK_STATE_UPDATE:
        value = ProgressShare(*e, UPDATE_WRITE_PROGRESS_SPAN);
        // A negative share stays negative for the test below; offset by 80, -1 would pass as 79. A
        // share of 10 shows as 90.
        if (value >= 0)
            value += UPDATE_ERASE_PROGRESS_END;
        break;
    case WORK_STATE_IDLE:
        return;
    }
    // Repeats of the shown value stop here, so they are not logged either.
    if (value < 0 || m_pWorkBar->value() == value)
        return;
    if (m_eWorkState == WORK_STATE_DOWNLOAD)
        qCDebug(lcEditor) << __FILE__ << __LINE__
                          << QString::asprintf("nNewPos=%d Param1=%d, param2=%d", value, int(e->m_uParam1),
                                               int(e->m_uParam2));
    m_pWorkBar->setValue(value);
}
