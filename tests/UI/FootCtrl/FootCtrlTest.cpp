// The 4-switch foot controller's editor: the switch modes and the choice of
// a switch.
#include "UI/FootCtrlCommon/FootEditorFixture.h"
#include "UI/FootCtrlCommon/FootHelpTexts.h"

#include <QLabel>

#include <gtest/gtest.h>

class FootCtrl : public CFootEditorTest
{
};

TEST_F(FootCtrl, SwitchModesDecideBankB)
{
    openWith(FOOT, SImageBytes().set(0, {9}).bytes);
    makeEditor(FOOT);
    const bool bankB[] = {false, true, true, false, true};
    for (int id = 0; id < 5; ++id)
    {
        SCOPED_TRACE(id);
        const QString radio = QString("m_radioSwitchMode%1").arg(id + 1);
        click(radio.toLatin1().constData());
        EXPECT_EQ(shown("m_groupBankB"), bankB[id]);
        EXPECT_EQ(widget<QLabel>("m_txtFootSwitchModeExplain")->text(), SWITCH_MODE_HELP_TEXTS[id]);
        EXPECT_EQ(deviceBytes(13, 1)[0], id);
    }
    // This form's last label has a full-width colon.
    EXPECT_EQ(widget<QAbstractButton>("m_radioSwitchMode5")->text(),
              QString::fromUtf8("Mode\xEF\xBC\x9AStep short or step long"));
}

TEST_F(FootCtrl, ChoosingASwitchShowsItsRecordAndWritesNothing)
{
    SImageBytes img;
    img.set(0, {9})
        .set(13, {1})                   // switch A: two banks
        .set(335, {3})                  // switch C: long step
        .set(336, {1, 4, 1, 20, 30})    // switch C, bank A
        .set(336 + 80, {1, 0, 4, 0, 0}) // switch C, bank B: custom
        .set(1586, {2, 0xB0, 0x07});    // switch C's custom slot B
    openWith(FOOT, img.bytes);
    makeEditor(FOOT);
    EXPECT_TRUE(shown("m_groupBankB"));
    click("m_radioFootSwitchC");
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(widget<QAbstractButton>("m_radioSwitchMode4")->isChecked());
    EXPECT_FALSE(shown("m_groupBankB"));
    EXPECT_EQ(lines("m_listBankA"), QStringList{"[1]  5  CC  20  30"});
    EXPECT_EQ(lines("m_listBankB"), QStringList{"Send:B0 07 "});
    // Bank edits now address switch C.
    click("m_btnBankAAdd");
    EXPECT_EQ(written(), (std::vector<SRange>{{336, 80}, {1074, 128}}));
    click("m_radioFootSwitchA");
    EXPECT_TRUE(widget<QAbstractButton>("m_radioSwitchMode2")->isChecked());
    EXPECT_TRUE(lines("m_listBankA").isEmpty());
}

TEST_F(FootCtrl, TheInterfaceButtonTogglesItsPopUp)
{
    openWith(FOOT, {});
    makeEditor(FOOT);
    EXPECT_FALSE(shown("m_groupInterface"));
    click("m_btnInterface");
    EXPECT_TRUE(shown("m_groupInterface"));
    click("m_btnInterface");
    EXPECT_FALSE(shown("m_groupInterface"));
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(editor->windowTitle(), "FootCtrl");
    EXPECT_EQ(editor->size(), QSize(1259, 862));
    EXPECT_EQ(editor->minimumSize(), editor->maximumSize());
}
