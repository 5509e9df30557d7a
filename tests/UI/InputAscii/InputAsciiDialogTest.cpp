/*
 * Drives the naming dialog as a user would and checks what its caller can read afterwards: the
 * stored name, the chosen index and the result of exec(). The tests build a dialog on the stack,
 * reach its line edit or target list directly and, where an outcome matters, click a button from
 * inside the modal loop through Exec. Warnings land in the CPromptRecorder singleton, which the
 * fixture resets before and after each test so that message counts start from nothing.
 */
#include "support/ControlTestUtil.h"

#include "support/PromptRecorder.h"
#include "support/WidgetTestUtil.h"

#include "UI/Dialog/InputAscii/InputAsciiDialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstring>
#include <functional>

namespace
{
class InputAsciiDialogTest : public ::testing::Test
{
  protected:
    void SetUp() override { CPromptRecorder::instance().reset(); }
    void TearDown() override { CPromptRecorder::instance().reset(); }

    // Takes the first line edit found among the dialog's children, so the tests rely on the name
    // field being that one.
    static QLineEdit* Edit(InputAsciiDialog& dlg) { return dlg.findChild<QLineEdit*>(); }
    // Runs the dialog modally with the user's actions played inside its loop.
    static int Exec(InputAsciiDialog& dlg, std::function<void()> actions)
    {
        // Queued before exec() starts, so the actions run once the modal loop is turning. They
        // must end the dialog themselves, or exec() does not return.
        QTimer::singleShot(0, &dlg, std::move(actions));
        return dlg.exec();
    }
};
} // namespace

TEST_F(InputAsciiDialogTest, TypingAdmitsSixteenPrintableAsciiCharacters)
{
    // Refused characters drop out singly instead of voiding the whole input: of "héllo wörld" the
    // two accented letters go and "hllo wrld" stays.
    struct Case
    {
        QString typed;
        QString kept;
    };
    // clang-format off
    const Case cases[] = {
        {QString(20, 'a'), QString(16, 'a')},
        {"Clean Tone ~!{}", "Clean Tone ~!{}"},
        {QString::fromUtf8("h\u00e9llo w\u00f6rld"), "hllo wrld"},
        {QString("a") + QChar(0x7f) + QChar(0x1f) + "b", "ab"},
        {QString::fromUtf8("\u4e2d\u6587x"), "x"},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        InputAsciiDialog dlg("", 0, {"Slot 1"}, nullptr);
        TypeText(Edit(dlg), c.typed);
        EXPECT_EQ(Edit(dlg)->text(), c.kept) << c.typed.toStdString();
    }
}

TEST_F(InputAsciiDialogTest, LongInitialNameIsCutToSixteen)
{
    InputAsciiDialog dlg("ABCDEFGHIJKLMNOPQRST", 0, {"Slot 1"}, nullptr);
    EXPECT_EQ(Edit(dlg)->text(), QString("ABCDEFGHIJKLMNOP"));
    // Even when typing is attempted at the end.
    Edit(dlg)->end(false);
    TypeText(Edit(dlg), "Z");
    EXPECT_EQ(Edit(dlg)->text(), QString("ABCDEFGHIJKLMNOP"));

    const int result = Exec(dlg, [&] { ButtonWithText(&dlg, "confirm")->click(); });
    EXPECT_EQ(result, QDialog::Accepted);
    // A full sixteen characters still need a terminating zero after them, or strlen would run on.
    EXPECT_EQ(std::strlen(dlg.getInputText()), 16u);
    EXPECT_STREQ(dlg.getInputText(), "ABCDEFGHIJKLMNOP");
}

TEST_F(InputAsciiDialogTest, ConfirmStoresTheNameAsLatin1)
{
    struct Case
    {
        QString initial;
        QString typed;
        // Compared as raw bytes: é is the single byte 0xE9 here, not the two bytes it takes in
        // UTF-8.
        const char* stored;
    };
    // clang-format off
    const Case cases[] = {
        {"", "Crunch", "Crunch"},
        {"Preset", " 2", "Preset 2"},
        // An initial name is shown as given; outside Latin-1 it becomes '?'.
        {QString::fromUtf8("Caf\u00e9"), "", "Caf\xe9"},
        {QString::fromUtf8("A\u4e2d"), "", "A?"},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        InputAsciiDialog dlg(c.initial, 0, {"Slot 1"}, nullptr);
        // Even a preset name is not readable until it is confirmed.
        EXPECT_STREQ(dlg.getInputText(), "");
        // Puts the cursor behind the initial name without selecting it, so " 2" is appended to
        // "Preset" and does not replace or precede it.
        Edit(dlg)->end(false);
        TypeText(Edit(dlg), c.typed);
        const int result = Exec(dlg, [&] { ButtonWithText(&dlg, "confirm")->click(); });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_STREQ(dlg.getInputText(), c.stored);
    }
    EXPECT_EQ(CPromptRecorder::instance().messageCount(), 0);
}

TEST_F(InputAsciiDialogTest, EmptyNameIsRefusedAndTheDialogStaysOpen)
{
    InputAsciiDialog dlg("", 0, {"Slot 1"}, nullptr);
    bool stillOpen = false;
    const int result = Exec(dlg,
                            [&]
                            {
                                ButtonWithText(&dlg, "confirm")->click();
                                // Read inside the loop, straight after the refused confirm; the
                                // cancel that follows is what lets exec() return.
                                stillOpen = dlg.isVisible();
                                ButtonWithText(&dlg, "cancel")->click();
                            });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_STREQ(dlg.getInputText(), "");

    const auto& prompts = CPromptRecorder::instance().prompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].strTitle, QString("error"));
    EXPECT_EQ(prompts[0].strText, QString("Please enter at least one character!"));
    EXPECT_EQ(prompts[0].nIcon, int(ZERE::ICON_WARNING));
    EXPECT_EQ(prompts[0].nButtons, int(ZERE::BUTTON_OK));

    // After the warning a name can still be entered and confirmed.
    TypeText(Edit(dlg), "Lead");
    EXPECT_EQ(Exec(dlg, [&] { ButtonWithText(&dlg, "confirm")->click(); }), QDialog::Accepted);
    EXPECT_STREQ(dlg.getInputText(), "Lead");
}

TEST_F(InputAsciiDialogTest, CancelOrCloseRejectsAndStoresNothing)
{
    const std::function<void(InputAsciiDialog&)> endings[] = {
        [](InputAsciiDialog& dlg) { ButtonWithText(&dlg, "cancel")->click(); },
        [](InputAsciiDialog& dlg) { dlg.close(); },
    };
    for (const auto& end : endings)
    {
        InputAsciiDialog dlg("Named", 1, {"Slot 1", "Slot 2"}, nullptr);
        EXPECT_EQ(Exec(dlg, [&] { end(dlg); }), QDialog::Rejected);
        EXPECT_STREQ(dlg.getInputText(), "");
    }
}

TEST_F(InputAsciiDialogTest, IndexFollowsTheTargetList)
{
    InputAsciiDialog dlg("x", 2, {"Slot 1", "Slot 2", "Slot 3"}, nullptr);
    EXPECT_EQ(dlg.windowTitle(), QString("Save To"));
    EXPECT_EQ(dlg.size(), QSize(400, 200));
    QComboBox* list = dlg.findChild<QComboBox*>("m_comboxBank_save");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(dlg.getIndex(), 2);

    list->setCurrentIndex(0);
    EXPECT_EQ(dlg.getIndex(), 0);

    // Replacing the list also sets the selection: index 1 is now "B", and the three old entries
    // are gone.
    dlg.setItems({"A", "B"}, 1);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(0), QString("A"));
    EXPECT_EQ(dlg.getIndex(), 1);

    // The index chosen is what the caller reads after the dialog is accepted.
    EXPECT_EQ(Exec(dlg,
                   [&]
                   {
                       // Moves from 1 to 0, so the check after exec() cannot pass on the earlier
                       // selection.
                       list->setCurrentIndex(0);
                       ButtonWithText(&dlg, "confirm")->click();
                   }),
              QDialog::Accepted);
    EXPECT_EQ(dlg.getIndex(), 0);

    InputAsciiDialog empty("x", 0, {}, nullptr);
    // With nothing to choose from, the requested index 0 is not kept and the caller gets -1.
    EXPECT_EQ(empty.getIndex(), -1);
}
