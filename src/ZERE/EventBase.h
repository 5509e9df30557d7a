#pragma once

#include "ZERE/BaseType.h"

#include <QEvent>

// Posted by the device link and the looper stores to the dialog that shows
// progress; the receiver tells it by its type in customEvent().
enum
{
    EVENT_TYPE_PROGRESS = 1008, // m_uParam1 = units done, m_uParam2 = units in all
};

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
