// The launcher texts that open the looper editors.
#include "support/TestFixtures.h"

#include "Orvandel.h"
#include "UI/Dialog/LooperDrum/EditDrum.h"
#include "UI/Dialog/LooperDrum/LooperDrum.h"
#include "UI/Dialog/MainDlg/MainDlg.h"

#include <gtest/gtest.h>

class LooperLauncherRows : public CBusTest
{
};

TEST_F(LooperLauncherRows, TextsMakeTheLooperEditors)
{
    CInstantWaits instant;
    CUSBConnect link;
    struct
    {
        const char* text;
        std::function<bool(BaseDialog*)> is;
        // clang-format off
    } rows[] = {
        {"Looper Edit", [](BaseDialog* d) { return dynamic_cast<CLooperEditDlg*>(d) != nullptr; }},
        {"Drum",        [](BaseDialog* d) { return dynamic_cast<LooperDrumDlg*>(d) != nullptr; }},
        {"Edit Drum",   [](BaseDialog* d) { return dynamic_cast<EditDrum*>(d) != nullptr; }},
    };
    // clang-format on
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.text);
        const EditorFactory make = CMainDialog::editor_for_text(r.text);
        ASSERT_TRUE(make);
        std::unique_ptr<BaseDialog> editor(make(&link));
        EXPECT_TRUE(r.is(editor.get()));
    }
}
