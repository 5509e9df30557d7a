// The window around an editor's form: it fits the screen the editor opens
// on, and its controls look disabled when they are.
#include "support/MidiEditorFixture.h"
#include "support/ScreenArea.h"
#include "support/SimIRBox.h"
#include "support/WidgetTestUtil.h"

#include "Orvandel.h"
#include "UI/Dialog/FootCtrlPlus/FootCtrlPlus.h"
#include "UI/Dialog/IRBox/IRBox.h"
#include "UI/Dialog/MidiEdit/MidiEdit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
// Room a window's frame takes beside its form, as the editors reckon it.
constexpr int FRAME_WIDTH = 20;
constexpr int FRAME_HEIGHT = 50;

constexpr int SMALL_SIDE = 400;

// The form's small widgets that reach furthest right and furthest down.
std::pair<QWidget*, QWidget*> OuterWidgets(QWidget* form)
{
    QWidget* right = nullptr;
    QWidget* bottom = nullptr;
    for (QObject* o : form->children())
    {
        auto* w = qobject_cast<QWidget*>(o);
        // Masks and frames as large as the form are no measure.
        if (w == nullptr || w->isHidden() || w->width() > SMALL_SIDE || w->height() > SMALL_SIDE)
            continue;
        if (right == nullptr || w->geometry().right() > right->geometry().right())
            right = w;
        if (bottom == nullptr || w->geometry().bottom() > bottom->geometry().bottom())
            bottom = w;
    }
    return {right, bottom};
}
} // namespace

class EditorForm : public CMidiEditorTest
{
  protected:
    void TearDown() override
    {
        editor.reset();
        box.reset();
        IRBox::set_poll_period(0);
        CMidiEditorTest::TearDown();
    }

    QObject* editorUnderTest() const override { return editor.get(); }

    void openIRBox()
    {
        editor.reset();
        box.reset();
        IRBox::set_poll_period(TIMER_OFF_MS);
        openDevice("ZENTRA-R");
        box.reset(new CSimIRBox(*dev));
        box->changePreset(0);
        editor.reset(new IRBox(link.get()));
    }

    void openFootCtrlPlus()
    {
        editor.reset();
        box.reset();
        openDevice("FootCtrlPlus");
        dev->setMemory(FLASH_TYPE_CTRL_PANEL, 0, std::vector<uint8_t>(23646, 0));
        editor.reset(new FootCtrlPlusDlg(link.get()));
    }

    std::unique_ptr<CSimIRBox> box;
    std::unique_ptr<CDeviceEditorBase> editor;
};

// A form larger than the screen's available area sits in a scroll area that
// fits the screen, keeps its size and every place in it, and reaches its
// right and lowest widgets; on a screen that holds it the window is the
// form itself.
TEST_F(EditorForm, WindowsFitTheScreenTheyOpenOn)
{
    CInstantWaits instant;
    const struct
    {
        const char* name;
        std::function<void()> open;
        QRect screen;
        QSize form;
        bool scrollsAcross;
        bool scrollsDown;
    } cases[] = {
        {"IR box, 1280 x 1024", [this]() { openIRBox(); }, QRect(0, 0, 1280, 984), QSize(1313, 807), true,
         false},
        {"extended foot controller, 1024 x 768", [this]() { openFootCtrlPlus(); }, QRect(0, 0, 1024, 728),
         QSize(1259, 862), true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        {
            CScreenArea small(c.screen);
            c.open();
            ASSERT_EQ(editor->size(), c.form);
            const auto outer = OuterWidgets(editor.get());
            ASSERT_TRUE(outer.first && outer.second);
            const QRect rightPlace = outer.first->geometry();
            editor->show();
            QCoreApplication::processEvents();

            ASSERT_TRUE(editor->is_scrolled());
            EXPECT_LE(editor->width(), c.screen.width() - FRAME_WIDTH);
            EXPECT_LE(editor->height(), c.screen.height() - FRAME_HEIGHT);
            EXPECT_EQ(editor->minimumSize(), editor->maximumSize());
            QScrollArea* scroll = editor->scroll_area();
            EXPECT_EQ(scroll->widget()->size(), c.form);
            EXPECT_EQ(outer.first->parentWidget(), scroll->widget());
            EXPECT_EQ(outer.first->geometry(), rightPlace) << "the form keeps its places";
            EXPECT_EQ(scroll->horizontalScrollBar()->maximum() > 0, c.scrollsAcross);
            EXPECT_EQ(scroll->verticalScrollBar()->maximum() > 0, c.scrollsDown);
            for (QWidget* w : {outer.first, outer.second})
            {
                scroll->ensureWidgetVisible(w, 0, 0);
                const QRect seen(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
                EXPECT_TRUE(scroll->viewport()->rect().contains(seen)) << w->objectName().toStdString();
            }
            editor.reset();
        }
        // The test programs' own screen holds every form.
        c.open();
        editor->show();
        QCoreApplication::processEvents();
        EXPECT_FALSE(editor->is_scrolled());
        EXPECT_EQ(editor->size(), c.form);
        EXPECT_EQ(editor->scroll_area(), nullptr);
        editor.reset();
    }
}

// A disabled control of an editor's form does not look like an enabled
// one: the song manager's and the bank editor's buttons (with no device,
// their device buttons are disabled), the IR box's boxes and slider.
TEST_F(EditorForm, DisabledControlsLookDisabled)
{
    CInstantWaits instant;
    const struct
    {
        const char* name;
        std::function<CDeviceEditorBase*()> open;
        std::vector<const char*> controls;
    } cases[] = {
        {"song manager",
         [this]() { return new CLooperEditDlg(link.get()); },
         {"m_btnUpload", "m_btnDownload", "m_btnDelete"}},
        {"bank editor",
         [this]() { return new COrbiskMidiEditDlg(link.get()); },
         {"m_btnSave", "m_btnRevertToFactory"}},
        {"IR box",
         [this]()
         {
             openIRBox();
             return editor.release();
         },
         {"m_comboxBank", "m_eq1Hz", "m_eq1Db", "m_irlv", "m_exportCurrentPreset"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        link.reset(new CUSBConnect());
        editor.reset(c.open());
        prompts().reset();
        editor->show();
        QCoreApplication::processEvents();
        for (const char* name : c.controls)
        {
            SCOPED_TRACE(name);
            QWidget* w = child<QWidget>(name);
            ASSERT_NE(w, nullptr);
            w->setEnabled(true);
            const QImage enabled = w->grab().toImage();
            w->setEnabled(false);
            const QImage disabled = w->grab().toImage();
            EXPECT_TRUE(enabled != disabled);
        }
        editor.reset();
    }
}

// The rules come only where a sheet styles a kind of control and has no
// disabled look of its own for it.
TEST(EditorStyle, DisabledRulesGoWhereASheetStylesAControl)
{
    const struct
    {
        const char* sheet;
        std::vector<const char*> has;
        std::vector<const char*> hasNot;
    } cases[] = {
        {"QPushButton{color:red;}\nQComboBox{color:red;}",
         {"QPushButton:disabled", "QComboBox:disabled"},
         {"QSpinBox:disabled", "QSlider"}},
        {"QPushButton{color:red;}\nQPushButton:disabled{color:blue;}", {}, {"QPushButton:disabled"}},
        {"QSpinBox, QDoubleSpinBox{color:red;}\nQSlider::handle:horizontal{background:red;}",
         {"QDoubleSpinBox:disabled", "QSlider::handle:horizontal:disabled"},
         {"QSlider::handle:vertical", "QPushButton"}},
        {"background-color:red", {}, {"disabled"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sheet);
        const QString rules = CDeviceEditorBase::disabled_rules_for(c.sheet);
        for (const char* s : c.has)
            EXPECT_TRUE(rules.contains(s)) << s << " in " << rules.toStdString();
        for (const char* s : c.hasNot)
            EXPECT_FALSE(rules.contains(s)) << s << " in " << rules.toStdString();
        EXPECT_TRUE(CDeviceEditorBase::disabled_rules_for(QString(c.sheet) + "\n" + rules).isEmpty())
            << "adding them once is enough";
    }
}

// Opening an editor prints no warning: no slot of a form looks like one that
// Qt connects by its name without being one.
TEST_F(EditorForm, EditorsOpenWithoutWarnings)
{
    CInstantWaits instant;
    static QStringList s_warnings;
    s_warnings.clear();
    const QtMessageHandler old = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& text)
        {
            if (type != QtDebugMsg && type != QtInfoMsg)
                s_warnings << text;
        });
    const struct
    {
        const char* name;
        std::function<void()> open;
    } cases[] = {
        {"bank editor, no device",
         [this]
         {
             link.reset(new CUSBConnect());
             editor.reset(new COrbiskMidiEditDlg(link.get()));
         }},
        {"IR box", [this] { openIRBox(); }},
        {"extended foot controller", [this] { openFootCtrlPlus(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.open();
        editor->show();
        QCoreApplication::processEvents();
        editor.reset();
        box.reset();
    }
    qInstallMessageHandler(old);
    EXPECT_TRUE(s_warnings.isEmpty()) << s_warnings.join('\n').toStdString();
}
