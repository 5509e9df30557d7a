/*
 * Plays the box on top of a simulated device whose memory holds all preset data, while this object
 * keeps only two logs, guarded by a mutex. The handler set in the constructor sees each request
 * first. One-byte command writes take effect there and then fall through to the device's default
 * handling, but reads of the name table are answered in full.
 */
#include "support/SimIRBox.h"

CSimIRBox::CSimIRBox(CSimDevice& dev) : m_dev(dev)
{
    m_dev.setHandler([this](CSimDevice& d, const SSimRequest& r) { return handle(d, r); });
}

CSimIRBox::~CSimIRBox()
{
    // The handler captures this object, so it is removed here; the device must still exist at this
    // point.
    m_dev.setHandler(nullptr);
}

void CSimIRBox::setSlot(int slot, const std::vector<uint8_t>& preset)
{
    m_dev.setMemory(AREA_DATA, STORE_ADDR + uint32_t(slot) * SLOT_SIZE, preset);
}

std::vector<uint8_t> CSimIRBox::slot(int slot) const
{
    return m_dev.memory(AREA_DATA, STORE_ADDR + uint32_t(slot) * SLOT_SIZE, PRESET_SIZE);
}

void CSimIRBox::setLive(const std::vector<uint8_t>& preset)
{
    m_dev.setMemory(AREA_DATA, 0, preset);
}

std::vector<uint8_t> CSimIRBox::live() const
{
    return m_dev.memory(AREA_DATA, 0, PRESET_SIZE);
}

std::vector<uint8_t> CSimIRBox::store() const
{
    return m_dev.memory(AREA_DATA, STORE_ADDR, STORE_SIZE);
}

void CSimIRBox::changePreset(int slot)
{
    select(slot);
}

int CSimIRBox::currentPreset() const
{
    return m_dev.memory(AREA_CTRL, CURRENT_ADDR, 1)[0];
}

std::vector<uint8_t> CSimIRBox::refreshCodes() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_vecRefresh;
}

std::vector<int> CSimIRBox::storedSlots() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_vecStored;
}

void CSimIRBox::select(int slot)
{
    // The number is written even when no such slot exists: 40 is stored as 40 and leaves the edit
    // buffer alone, while 3 also loads slot 3.
    m_dev.setMemory(AREA_CTRL, CURRENT_ADDR, {uint8_t(slot)});
    if (slot >= 0 && slot < int(SLOTS))
        setLive(this->slot(slot));
}

bool CSimIRBox::handle(CSimDevice& d, const SSimRequest& r)
{
    if (r.eKind != SSimRequest::KIND_PACKET)
        return false;
    // Commands act before the write's acknowledgement goes out, which the
    // device's default handling then sends (storing the command byte where
    // no memory of interest lies).
    if (r.cmd == 0x22 && r.data.size() == 1)
    {
        if (r.type == AREA_DATA && r.addr == REFRESH_ADDR)
        {
            std::lock_guard<std::mutex> lock(m_mx);
            m_vecRefresh.push_back(r.data[0]);
        }
        else if (r.type == AREA_DATA && r.addr >= STORE_CMD && r.addr < STORE_CMD + SLOTS)
        {
            const int n = int(r.addr - STORE_CMD);
            // Copies 7208 bytes, so the rest of the 8192-byte slot keeps its content.
            setSlot(n, live());
            std::lock_guard<std::mutex> lock(m_mx);
            m_vecStored.push_back(n);
        }
        else if (r.type == AREA_CTRL && r.addr >= SELECT_CMD && r.addr < SELECT_CMD + SLOTS)
        {
            // The slot comes from the data byte; the address only marks the write as a select
            // command.
            select(r.data[0]);
        }
        return false;
    }
    if (r.cmd == 0x23 && r.type == AREA_DATA && r.addr >= NAMES_ADDR &&
        r.addr < NAMES_ADDR + SLOTS * NAME_LEN)
    {
        // Built from the slots on each read, so it follows every change to them. Names are 17
        // bytes apart: slot 2 starts at offset 34.
        std::vector<uint8_t> names;
        for (uint32_t n = 0; n < SLOTS; ++n)
        {
            const std::vector<uint8_t> s = slot(int(n));
            names.insert(names.end(), s.begin(), s.begin() + NAME_LEN);
        }
        const uint32_t from = r.addr - NAMES_ADDR;
        // Bytes past the 544-byte table stay 0xFF: 20 bytes from offset 540 give 4 name bytes and
        // 16 of 0xFF.
        std::vector<uint8_t> data(r.len, 0xFF);
        for (uint32_t i = 0; i < r.len && from + i < names.size(); ++i)
            data[i] = names[from + i];
        d.reply(CSimDevice::makeReadReply(r.type, r.addr, data), r.cmd);
        return true;
    }
    return false;
}
