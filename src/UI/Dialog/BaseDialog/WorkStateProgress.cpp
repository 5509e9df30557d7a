#include "UI/Dialog/BaseDialog/WorkStateProgress.h"

#include "ZERE/EventBase.h"

#include <QDebug>
#include <QProgressBar>

namespace
{
// A firmware write fills the bar from here: the erase pass has filled the rest.
constexpr quint64 UPDATE_WRITE_START = 80;
constexpr quint64 UPDATE_WRITE_SPAN = 20;
} // namespace

void CWorkStateProgress::begin_work_state(EWorkState state)
{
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
    const quint64 done = e->m_uParam1;
    const quint64 count = e->m_uParam2;
    if (count == 0)
        return;
    quint64 value = 0;
    switch (m_eWorkState)
    {
    case WORK_STATE_UPLOAD:
    case WORK_STATE_DOWNLOAD:
        value = done * 100 / count;
        break;
    case WORK_STATE_UPDATE:
        value = UPDATE_WRITE_START + done * UPDATE_WRITE_SPAN / count;
        break;
    case WORK_STATE_IDLE:
        return;
    }
    if (m_pWorkBar->value() == int(value))
        return;
    if (m_eWorkState == WORK_STATE_DOWNLOAD)
        qDebug() << __FILE__ << __LINE__
                 << QString::asprintf("nNewPos=%d Param1=%d, param2=%d", int(value), int(done), int(count));
    m_pWorkBar->setValue(int(value));
}
