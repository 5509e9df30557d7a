// Which panels each mode shows in the two foot-controller editors; choosing
// a mode writes the mode byte alone.
#include "UI/FootCtrlCommon/FootEditorFixture.h"
#include "UI/FootCtrlCommon/FootHelpTexts.h"

#include "UI/Dialog/FootCtrl/Data/FootCtrlImage.h"
#include "UI/Dialog/FootCtrlPlus/Data/FootCtrlPlusImage.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// Clicks through a table of modes in one open editor and checks the same things after each click:
// a single write of byte 0, its value on the device, the explanation text and the panels on show.
// Since the editor stays open for all of its rows, a panel shown for one mode has to be hidden
// again by a later one. The fixture supplies the device, the editor and the widget lookups.
class FootEditorPanels : public CFootEditorTest
{
};

TEST_F(FootEditorPanels, ModesShowTheirPanelsAndWriteOnlyTheModeByte)
{
    const struct
    {
        EEditor editor;
        const char* radio;
        int mode;
        // An empty list, as for mode 9, means that all the editor's entries in panels must be
        // hidden.
        std::vector<const char*> visible;
        // clang-format off
    } cases[] = {
        {FOOT, "m_radioMode10", 9,  {}},
        {FOOT, "m_radioMode8",  7,  {"m_maskCustomMode", "m_groupCustomMode"}},
        {FOOT, "m_radioMode11", 10, {"m_maskCustomMode", "m_groupCustomKeyboard"}},
        {FOOT, "m_radioMode1",  0,  {"m_maskCustomMode"}},
        {FOOT, "m_radioMode12", 11, {"m_maskCustomMode"}},
        {FOOT, "m_radioMode9",  8,  {"m_maskCustomMode"}},
        {PLUS, "m_radioMode1",  0,  {"m_maskCustomMode", "m_groupMaxCount31", "m_pcdisp"}},
        {PLUS, "m_radioMode2",  1,  {"m_maskCustomMode", "m_groupMaxCount31"}},
        {PLUS, "m_radioMode3",  2,  {"m_maskCustomMode", "m_groupCustomMode"}},
        {PLUS, "m_radioMode4",  3,  {"m_groupMaxCount15", "m_advCustomGroup", "m_radioFootSwitchC", "m_groupBankA", "m_groupSelectSwitchMode"}},
        {PLUS, "m_radioMode11", 10, {"m_maskCustomMode", "m_groupCustomKeyboard"}},
        {PLUS, "m_radioMode12", 11, {"m_groupMixKey", "m_groupMixkeyType", "m_groupBankA", "m_groupSelectSwitchMode"}},
        {PLUS, "m_radioMode13", 12, {"m_maskCustomMode"}},
    };
    // clang-format on
    // What lies under the mask is left as it was; these panels never are.
    const std::vector<const char*> panels[] = {
        {"m_maskCustomMode", "m_groupCustomMode", "m_groupCustomKeyboard"},
        {"m_maskCustomMode", "m_groupMaxCount31", "m_pcdisp", "m_groupMaxCount15", "m_groupCustomMode",
         "m_groupMixKey", "m_groupCustomKeyboard"},
    };
    for (EEditor e : {FOOT, PLUS})
    {
        // The start value is the mode of the editor's first row, so the first click picks the mode
        // already stored and must still write it once.
        openWith(e, SImageBytes().set(0, {e == FOOT ? 9 : 0}).bytes);
        makeEditor(e);
        for (const auto& c : cases)
        {
            if (c.editor != e)
                continue;
            SCOPED_TRACE(std::string(device_name(e)) + ": " + c.radio);
            // Without this, written() would also hold the mode writes of earlier rows.
            dev->clearLog();
            click(c.radio);
            EXPECT_EQ(written(), (std::vector<SRange>{{0, 1}}));
            EXPECT_EQ(deviceBytes(0, 1)[0], c.mode);
            EXPECT_EQ(widget<QLabel>("m_txtModeExplain")->text(),
                      e == FOOT ? FOOT_MODE_HELP_TEXTS[c.mode] : FOOT_PLUS_MODE_HELP_TEXTS[c.mode]);
            // Names such as m_advCustomGroup are not in panels, so only this loop checks them.
            for (const char* name : c.visible)
                EXPECT_TRUE(shown(name)) << name;
            for (const char* name : panels[e])
            {
                // Compared as strings, because equal literals need not share one address.
                const bool listed =
                    std::find_if(c.visible.begin(), c.visible.end(),
                                 [name](const char* v) { return std::string(v) == name; }) != c.visible.end();
                EXPECT_EQ(shown(name), listed) << name;
            }
        }
        editor.reset();
    }
}
