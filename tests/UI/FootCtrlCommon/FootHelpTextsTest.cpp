// The help texts of the two foot-controller editors: every mode and every
// switch mode shows its own text, compared with the texts as written out in
// FootHelpTexts.h.
#include "UI/FootCtrlCommon/FootEditorFixture.h"
#include "UI/FootCtrlCommon/FootHelpTexts.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <iterator>
#include <string>

class FootHelpTexts : public CFootEditorTest
{
  protected:
    QString text(const char* name) const { return widget<QLabel>(name)->text(); }
};

TEST_F(FootHelpTexts, EachModeAndSwitchModeShowsItsText)
{
    const struct
    {
        EEditor editor;
        const char* const* modeTexts;
        int modes;
        int advancedMode; // shows the foot switches and their modes
        // clang-format off
    } editors[] = {
        {FOOT, FOOT_MODE_HELP_TEXTS,      int(std::size(FOOT_MODE_HELP_TEXTS)),      9},
        {PLUS, FOOT_PLUS_MODE_HELP_TEXTS, int(std::size(FOOT_PLUS_MODE_HELP_TEXTS)), 3},
    };
    // clang-format on
    for (const auto& e : editors)
    {
        SCOPED_TRACE(device_name(e.editor));
        openWith(e.editor, SImageBytes().set(0, {e.advancedMode}).bytes);
        makeEditor(e.editor);
        for (int mode = 0; mode < e.modes; ++mode)
        {
            SCOPED_TRACE("mode " + std::to_string(mode));
            click(QString("m_radioMode%1").arg(mode + 1).toLatin1().constData());
            EXPECT_EQ(text("m_txtModeExplain"), e.modeTexts[mode]);
        }
        click(QString("m_radioMode%1").arg(e.advancedMode + 1).toLatin1().constData());
        for (int switchMode = 0; switchMode < int(std::size(SWITCH_MODE_HELP_TEXTS)); ++switchMode)
        {
            SCOPED_TRACE("switch mode " + std::to_string(switchMode));
            click(QString("m_radioSwitchMode%1").arg(switchMode + 1).toLatin1().constData());
            EXPECT_EQ(text("m_txtFootSwitchModeExplain"), SWITCH_MODE_HELP_TEXTS[switchMode]);
        }
        editor.reset();
    }
}
