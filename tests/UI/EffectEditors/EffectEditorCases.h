#pragma once

#include "support/IrEditorFixture.h"

#include "UI/Dialog/IREditor/EffectPresetPanel.h"

#include <QSize>

#include <cstring>
#include <functional>
#include <vector>

// What each effect editor must be, written down by hand rather than taken
// from the code under test.
struct SRowCase
{
    const char* label;
    const char* slider;
    const char* spin;
    int byte;
    int max;
    const char* sw; // the check box that enables the row, or null
};

struct SSwitchCase
{
    const char* box;
    int byte;
};

struct SEditorCase
{
    const char* name;
    DWORD chip;
    std::function<CEffectPresetEditor*(CUSBConnect*)> make;
    const char* formName;
    QSize size;
    const char* title;
    int style;
    int nPresets;
    int nPresetSize;
    std::vector<SRowCase> rows;        // from the top of the form
    std::vector<SSwitchCase> switches; // sw1 first
    std::vector<uint8_t> defaults;
    bool loopback;
    int nSlots;
    DWORD switchAddr;
    int dialStart;
    const char* factoryFile; // in bin/
    UINT factoryOffset;
    UINT factoryBytes;

    int switchByte(const char* box) const
    {
        for (const SSwitchCase& s : switches)
            if (std::strcmp(s.box, box) == 0)
                return s.byte;
        return -1;
    }
};

// The five editors; the variant editor's case describes a chip other than
// 0x4F09.
const std::vector<SEditorCase>& EditorCases();
const SEditorCase& VariantCase();
std::vector<uint8_t> VariantPellantoDefaults();

// An effect block whose parameter bytes are in range, below maximum - 1 and
// different from preset to preset; switches on; bytes without a control set.
std::vector<uint8_t> SampleBlock(const SEditorCase& c);
