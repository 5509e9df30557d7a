#include "UI/Dialog/BaseDialog/BindingTable.h"

#include "CustomControl/CustomDail/switchcontrol.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

namespace
{
// clang-format off
const SBinding ROWS[] = {
    slider_spin("level", "levelFine").at(0).range(0, 100).enabled_by(9),
    spin("tempo").at(1).bytes(2).range(20, 300),
    combo("key").at(3).value_base(1).none_value(255),
    check("on").at(4).on_value(7),
    toggle("sw").at(5),
    radios("mode%1", 1, 3).at(6),
    text("name", 2).at(7),
    check("group").at(9),
};
// clang-format on
enum
{
    ROW_LEVEL,
    ROW_TEMPO,
    ROW_KEY,
    ROW_ON,
    ROW_SW,
    ROW_MODE,
    ROW_NAME,
    ROW_GROUP
};

// A form with the controls the rows name, an image of two 10-byte presets
// and a log of what the writer was handed.
class BindingTable : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        auto named = [this](QWidget* w, const char* name)
        {
            w->setParent(&form);
            w->setObjectName(name);
            return w;
        };
        level = static_cast<QSlider*>(named(new QSlider(Qt::Horizontal), "level"));
        levelFine = static_cast<QSpinBox*>(named(new QSpinBox, "levelFine"));
        tempo = static_cast<QSpinBox*>(named(new QSpinBox, "tempo"));
        key = static_cast<QComboBox*>(named(new QComboBox, "key"));
        key->addItems({"C", "D", "E"});
        on = static_cast<QCheckBox*>(named(new QCheckBox, "on"));
        sw = static_cast<SwitchControl*>(named(new SwitchControl, "sw"));
        for (int i = 1; i <= 3; ++i)
            mode[i - 1] =
                static_cast<QRadioButton*>(named(new QRadioButton, QString("mode%1").arg(i).toLatin1()));
        name = static_cast<QLineEdit*>(named(new QLineEdit, "name"));
        group = static_cast<QCheckBox*>(named(new QCheckBox, "group"));
        table.reset(new CBindingTable(&form, ROWS, int(std::size(ROWS))));
        table->set_image(image.data(), int(image.size()));
        table->set_writer([this](int at, int len) { writes.push_back({at, len}); });
    }

    QWidget form;
    QSlider* level = nullptr;
    QSpinBox* levelFine = nullptr;
    QSpinBox* tempo = nullptr;
    QComboBox* key = nullptr;
    QCheckBox* on = nullptr;
    SwitchControl* sw = nullptr;
    std::array<QRadioButton*, 3> mode{};
    QLineEdit* name = nullptr;
    QCheckBox* group = nullptr;
    std::array<BYTE, 20> image{};
    std::vector<std::pair<int, int>> writes;
    std::unique_ptr<CBindingTable> table;
};
} // namespace

// A user's change lands in the image at the row's offset (plus the base)
// and is handed to the writer once, whatever control of a row it came from.
TEST_F(BindingTable, UserChangesStoreAndWriteTheirBytes)
{
    table->set_base(10);
    const struct
    {
        const char* name;
        std::function<void()> change;
        int at;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"slider", [&] { level->setValue(42); }, 10, {42}},
        {"its spin box", [&] { levelFine->setValue(43); }, 10, {43}},
        {"two-byte spin box", [&] { tempo->setValue(300); }, 11, {0x2C, 0x01}},
        {"combo box", [&] { key->setCurrentIndex(2); }, 13, {3}},
        {"combo box without item", [&] { key->setCurrentIndex(-1); }, 13, {255}},
        {"check box", [&] { on->click(); }, 14, {7}},
        {"radio button", [&] { mode[2]->click(); }, 16, {2}},
        {"line edit",
         [&]
         {
             name->setText("Hi");
             emit name->editingFinished();
         },
         17,
         {'H', 'i'}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        writes.clear();
        c.change();
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0], std::make_pair(c.at, int(c.bytes.size())));
        EXPECT_EQ(std::vector<BYTE>(image.begin() + c.at, image.begin() + c.at + int(c.bytes.size())),
                  c.bytes);
    }
    EXPECT_EQ(levelFine->value(), 43) << "the pair shows one value";
    EXPECT_EQ(image[0], 0) << "the other preset is untouched";
}

// Refilling shows the image without writing anything; out-of-range bytes are
// shown clamped and kept in the image.
TEST_F(BindingTable, RefillShowsTheImageAndWritesNothing)
{
    const std::array<BYTE, 20> bytes = {200, 0x10, 0x01, 9, 1, 1, 9, 'A', 0, 1};
    image = bytes;
    table->refill();
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(image, bytes);
    EXPECT_EQ(level->value(), 100);
    EXPECT_EQ(levelFine->value(), 100);
    EXPECT_EQ(tempo->value(), 0x110);
    EXPECT_EQ(key->currentIndex(), -1) << "a byte past the items selects none";
    EXPECT_TRUE(on->isChecked());
    EXPECT_TRUE(sw->isToggled());
    EXPECT_TRUE(mode[2]->isChecked()) << "a byte past the last id checks the last button";
    EXPECT_EQ(name->text(), "A");
    EXPECT_TRUE(level->isEnabled());

    // The writing refill writes only what a control's signal reports as
    // changed: here the combo box, whose index moves.
    image[3] = 2;
    table->refill(CBindingTable::REFILL_WRITE_CHANGES);
    EXPECT_EQ(writes, (std::vector<std::pair<int, int>>{{3, 1}}));
}

// Rows with an enabling byte follow it at refill and after a change.
TEST_F(BindingTable, RowsFollowTheirEnablingByte)
{
    table->refill();
    EXPECT_FALSE(level->isEnabled());
    EXPECT_FALSE(levelFine->isEnabled());
    EXPECT_TRUE(tempo->isEnabled());
    group->click();
    EXPECT_EQ(image[9], 1);
    EXPECT_TRUE(level->isEnabled());
    EXPECT_TRUE(levelFine->isEnabled());
    table->set_base(10);
    table->refill();
    EXPECT_FALSE(level->isEnabled()) << "the other preset's byte is 0";
}

// Two's complement bytes show as negative numbers, and a list whose first
// item stands for a byte of its own ("OFF" = 0xFF) shifts the others by one,
// both ways.
TEST(BindingTableRows, SignedBytesAndNoneItems)
{
    QWidget form;
    auto* octave = new QSpinBox(&form);
    octave->setObjectName("octave");
    auto* root = new QComboBox(&form);
    root->setObjectName("root");
    root->addItems({"OFF", "C", "C#", "D"});
    // clang-format off
    const SBinding rows[] = {
        spin("octave").at(0).range(-3, 3).is_signed(),
        combo("root").at(1).none_item(0xFF),
    };
    // clang-format on
    std::array<BYTE, 2> image{};
    std::vector<std::pair<int, int>> writes;
    CBindingTable table(&form, rows, int(std::size(rows)));
    table.set_image(image.data(), int(image.size()));
    table.set_writer([&](int at, int len) { writes.push_back({at, len}); });

    const struct
    {
        std::array<BYTE, 2> bytes;
        int octave;
        int rootItem;
    } shown[] = {
        {{0xFF, 0xFF}, -1, 0},
        {{0xFD, 0x00}, -3, 1},
        {{0x03, 0x02}, 3, 3},
        {{0x02, 0x03}, 2, -1}, // a byte past the last item selects none
    };
    for (const auto& c : shown)
    {
        SCOPED_TRACE(c.octave);
        image = c.bytes;
        table.refill();
        EXPECT_EQ(octave->value(), c.octave);
        EXPECT_EQ(root->currentIndex(), c.rootItem);
        EXPECT_EQ(table.value(0), c.octave);
        EXPECT_TRUE(writes.empty());
        EXPECT_EQ(image, c.bytes);
    }

    octave->setValue(-2);
    EXPECT_EQ(image[0], 0xFE);
    root->setCurrentIndex(0);
    EXPECT_EQ(image[1], 0xFF);
    root->setCurrentIndex(1);
    EXPECT_EQ(image[1], 0x00);
    EXPECT_EQ(writes, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {1, 1}}));
}
