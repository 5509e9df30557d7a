#pragma once

#include "ZERE/BaseType.h"

#include <QEvent>

// Posted by the device link and the looper stores to the dialog that shows
// progress; the receiver tells it by its type in customEvent().
enum
{
    EVENT_TYPE_PROGRESS = 1008, // m_uParam1 = units done, m_uParam2 = units in all
};

// A firmware update's bar: its erase pass fills 0..80 and the write pass,
// which posts progress events, 80..100.
constexpr int UPDATE_ERASE_PROGRESS_END = 80;
constexpr int UPDATE_WRITE_PROGRESS_SPAN = 20;

class CEventBase : public QEvent
{
  public:
    CEventBase(int type, UINT param1, UINT param2)
        : QEvent(QEvent::Type(type)), m_uParam1(param1), m_uParam2(param2)
    {
    }

    quint64 m_uParam1;
    quint64 m_uParam2;
};

// The share of span that a progress event's units done make of its units in
// all; -1 for an event that counts no units.
inline int ProgressShare(const CEventBase& e, int span)
{
    return e.m_uParam2 == 0 ? -1 : int(e.m_uParam1 * quint64(span) / e.m_uParam2);
}
