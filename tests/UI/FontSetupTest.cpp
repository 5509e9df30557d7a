#include "UI/FontSetup.h"

#include "ui_Cab.h"
#include "ui_DrxMixer.h"
#include "ui_EditDrum.h"
#include "ui_FennicIREdit.h"
#include "ui_FootCtrl.h"
#include "ui_FootCtrlPlus.h"
#include "ui_IRBox.h"
#include "ui_Kt40.h"
#include "ui_LooperDrum.h"
#include "ui_MainDlg.h"
#include "ui_MicPhone.h"
#include "ui_MidiEdit.h"
#include "ui_MidiKeyboard.h"
#include "ui_Murra.h"
#include "ui_Orvandel.h"
#include "ui_Speaker.h"
#include "ui_Tamblet.h"
#include "ui_TambletBass.h"
#include "ui_TambletCA.h"
#include "ui_TambletVey.h"
#include "ui_Tornel.h"
#include "ui_UpdateDialog.h"
#include "ui_Vrk25Mini.h"
#include "ui_Zell.h"
#include "ui_ZellVey.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextLayout>
#include <QtMath>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace
{
// The texts a form shows in a font: its own name and what it says.
struct SShownText
{
    QString where;
    QString text;
};

// The texts that draw boxes: some character that neither the widget's font
// nor any family it falls back to has a glyph for.
QStringList TextsWithBoxes(const QList<QPair<QFont, SShownText>>& texts)
{
    QStringList boxes;
    for (const auto& shown : texts)
    {
        QString text = shown.second.text;
        // Icon-font glyphs are set in code with their own font; line breaks
        // are not drawn.
        text.remove(QRegularExpression("[\\x{e000}-\\x{f8ff}]"));
        text.replace('\n', ' ');
        QTextLayout layout(text, shown.first);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns())
            if (run.glyphIndexes().contains(0))
                boxes << shown.second.where + ": " + shown.second.text;
    }
    return boxes;
}

// The widest line of a caption as drawn (a single & marks the shortcut).
qreal CaptionWidth(const QFontMetricsF& fm, QString text)
{
    text.replace(QRegularExpression("&(.)"), "\\1");
    qreal widest = 0;
    for (const QString& line : text.split('\n'))
        widest = qMax(widest, fm.horizontalAdvance(line));
    return widest;
}

struct SClipped
{
    QStringList captions;
    void check(const QWidget* w, const QString& text, qreal room)
    {
        const qreal need = CaptionWidth(QFontMetricsF(w->font()), text);
        if (!text.trimmed().isEmpty() && need > room)
            captions << QString("%1 \"%2\" needs %3, has %4").arg(w->objectName(), text).arg(need).arg(room);
    }
};

// A one-line plain label whose caption is wider than the label.
QStringList LabelProblems(QLabel* label)
{
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    // A row of dashes is a rule that runs to the label's edge.
    const bool rule = QRegularExpression("^-+$").match(label->text()).hasMatch();
    if (label->wordWrap() || rich || rule || label->hasScaledContents())
        return {};
    const int inset = label->margin() + qMax(label->indent(), 0);
    SClipped clipped;
    clipped.check(label, label->text(), label->contentsRect().width() - 2 * inset);
    return clipped.captions;
}

// Whether a label's caption, as drawn, reaches into the field it names (the
// forms place widgets by hand, so a label may reach under its field).
bool RunsInto(const QLabel* label, const QWidget* field, const QWidget* form)
{
    const int inset = label->margin() + qMax(label->indent(), 0);
    const QRect room = label->contentsRect().adjusted(inset, 0, -inset, 0);
    const QFontMetricsF fm(label->font());
    const QSize size(qCeil(CaptionWidth(fm, label->text())), qCeil(fm.height()));
    const QRect text = QStyle::alignedRect(label->layoutDirection(), label->alignment(), size, room);
    const QRect drawn(label->mapTo(form, text.topLeft()), text.size());
    const QRect box(field->mapTo(form, QPoint(0, 0)), field->size());
    return drawn.intersects(box);
}

// The captions of a form that do not fit their widget: push buttons, check
// and radio boxes, every item of a combo box, one-line plain labels.
QStringList ClippedCaptions(QWidget* form)
{
    SClipped clipped;
    for (QWidget* w : form->findChildren<QWidget*>())
    {
        w->ensurePolished();
        QStyle* style = w->style();
        if (auto* button = qobject_cast<QPushButton*>(w))
        {
            QStyleOptionButton opt;
            opt.initFrom(button);
            opt.text = button->text();
            opt.icon = button->icon();
            opt.iconSize = button->iconSize();
            qreal room = style->subElementRect(QStyle::SE_PushButtonContents, &opt, button).width();
            if (!opt.icon.isNull())
                room -= opt.iconSize.width() + 4; // the style's gap between icon and text
            clipped.check(button, button->text(), room);
        }
        else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))
        {
            auto* box = static_cast<QAbstractButton*>(w);
            QStyleOptionButton opt;
            opt.initFrom(box);
            opt.text = box->text();
            const QStyle::SubElement contents =
                qobject_cast<QCheckBox*>(w) ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents;
            clipped.check(box, box->text(), style->subElementRect(contents, &opt, box).width());
        }
        else if (auto* combo = qobject_cast<QComboBox*>(w))
        {
            if (combo->isEditable())
                continue;
            QStyleOptionComboBox opt;
            opt.initFrom(combo);
            opt.frame = combo->hasFrame();
            opt.subControls = QStyle::SC_All;
            const qreal room =
                style->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo).width();
            for (int i = 0; i < combo->count(); ++i)
                clipped.check(combo, combo->itemText(i), room);
        }
        else if (auto* label = qobject_cast<QLabel*>(w))
            clipped.captions << LabelProblems(label);
    }
    return clipped.captions;
}

// Every text a form shows with the font it is drawn in.
QList<QPair<QFont, SShownText>> ShownTexts(QWidget* form)
{
    QList<QPair<QFont, SShownText>> texts;
    for (QWidget* w : form->findChildren<QWidget*>())
    {
        w->ensurePolished();
        QStringList shown;
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            shown << button->text();
        else if (auto* label = qobject_cast<QLabel*>(w))
            shown << (Qt::mightBeRichText(label->text())
                          ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                          : label->text());
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i)
                shown << combo->itemText(i);
        for (const QString& text : shown)
            texts.append({w->font(), {w->objectName(), text}});
    }
    return texts;
}

// Gives every widget of a form the geometry it has when shown, the pages of
// stacks that are not current included (a layout sizes only what it shows).
void LayOut(QWidget* form)
{
    form->ensurePolished();
    QList<QWidget*> widgets = form->findChildren<QWidget*>(); // parents come before their children
    widgets.prepend(form);
    for (QWidget* w : widgets)
    {
        w->ensurePolished();
        if (w->layout())
        {
            w->layout()->invalidate();
            w->layout()->activate();
        }
        if (auto* stack = qobject_cast<QStackedWidget*>(w))
            for (int i = 0; i < stack->count(); ++i)
                stack->widget(i)->setGeometry(stack->contentsRect());
    }
}

template <class TUi> std::unique_ptr<QDialog> MakeForm()
{
    auto form = std::make_unique<QDialog>();
    TUi ui;
    ui.setupUi(form.get());
    LayOut(form.get());
    return form;
}

struct SFormCase
{
    const char* pszName;
    std::function<std::unique_ptr<QDialog>()> make;
};

const SFormCase FORM_CASES[] = {
    {"Cab", MakeForm<Ui_Cab>},
    {"DrxMixer", MakeForm<Ui_DrxMixer>},
    {"EditDrum", MakeForm<Ui_EditDrum>},
    {"FennicIR", MakeForm<Ui_FennicIR>},
    {"FootCtrl", MakeForm<Ui_FootCtrl>},
    {"FootCtrlPlus", MakeForm<Ui_FootCtrlPlus>},
    {"IRBox", MakeForm<Ui_IRBox>},
    {"Kt40", MakeForm<Ui_Kt40>},
    {"LooperDrum", MakeForm<Ui_LooperDrum>},
    {"LooperEdit", MakeForm<Ui_LooperEdit>},
    {"MainDlg", MakeForm<Ui_MainDlg>},
    {"MicPhone", MakeForm<Ui_MicPhone>},
    {"MidiKeyboard", MakeForm<Ui_MidiKeyboard>},
    {"Murra", MakeForm<Ui_Murra>},
    {"OrbiskMidi", MakeForm<Ui_OrbiskMidi>},
    {"Speaker", MakeForm<Ui_Speaker>},
    {"Tamblet", MakeForm<Ui_Tamblet>},
    {"TambletBass", MakeForm<Ui_TambletBass>},
    {"TambletCA", MakeForm<Ui_TambletCA>},
    {"TambletVey", MakeForm<Ui_TambletVey>},
    {"Tornel", MakeForm<Ui_Tornel>},
    {"UpdateFirmware", MakeForm<Ui_UpdateFirmware>},
    {"Vrk25Mini", MakeForm<Ui_Vrk25Mini>},
    {"Zell", MakeForm<Ui_Zell>},
    {"ZellVey", MakeForm<Ui_ZellVey>},
};
} // namespace

// Liberation Sans stands in for Arial only because it has Arial's advance
// widths; a family that merely looks alike (DejaVu Sans, the fontconfig
// default) is wider and clips the captions the forms were drawn for.
TEST(FontSetup, ArialResolvesToAnInstalledFamilyWithArialWidths)
{
    QFont arial("Arial");
    arial.setPixelSize(1000);
    arial.setHintingPreference(QFont::PreferNoHinting);
    const QString family = QFontInfo(arial).family();
    EXPECT_TRUE(family == "Arial" || FontStandIns("Arial").contains(family)) << qPrintable(family);
    EXPECT_TRUE(QFontDatabase().families().contains(family)) << qPrintable(family);

    // Arial's advances in thousandths of the em.
    const struct
    {
        char c;
        qreal width;
    } ADVANCES[] = {{'a', 556}, {'i', 222}, {'m', 833}, {'r', 333}, {' ', 278},
                    {'S', 667}, {'W', 944}, {'0', 556}, {'.', 278}};
    const QFontMetricsF fm(arial);
    for (const auto& row : ADVANCES)
        EXPECT_NEAR(fm.horizontalAdvance(QChar(row.c)), row.width, 1.5)
            << row.c << " in " << qPrintable(family);
}

// The Chinese UI font of the forms resolves to an installed CJK family, and
// the Chinese texts they show have glyphs in the fonts they are drawn with.
TEST(FontSetup, ChineseTextsHaveGlyphs)
{
    const QString family = QFontInfo(QFont("Microsoft YaHei")).family();
    EXPECT_TRUE(family == "Microsoft YaHei" || FontStandIns("Microsoft YaHei").contains(family))
        << qPrintable(family);

    const QString texts[] = {QString::fromUtf8("USB连上后自动更新"), QString::fromUtf8("Mode：Step short")};
    for (const char* name : {"Arial", "Microsoft YaHei", "DejaVu Sans"})
        for (const QString& text : texts)
            EXPECT_TRUE(TextsWithBoxes({{QFont(name), {name, text}}}).isEmpty())
                << name << ": " << qPrintable(text);
}

// Every form draws every text it holds without boxes and fits its captions
// into their widgets with the fonts this machine resolves them to.
TEST(FontSetup, FormsShowTheirTextsWhole)
{
    for (const SFormCase& c : FORM_CASES)
    {
        SCOPED_TRACE(c.pszName);
        const std::unique_ptr<QDialog> form = c.make();
        EXPECT_EQ(TextsWithBoxes(ShownTexts(form.get())).join("\n").toStdString(), "");
        EXPECT_EQ(ClippedCaptions(form.get()).join("\n").toStdString(), "");
    }
}

// The captions of the value rows, the form's own and those the editors put
// in their place when a control changes mode, fit their labels and stop
// short of the field they name.
TEST(FontSetup, ValueRowCaptionsStayClearOfTheirFields)
{
    const struct
    {
        const char* pszForm;
        const char* pszLabel;
        const char* pszField;
        const char* pszCaptions; // "|"-separated; empty: the form's own
    } ROWS[] = {
        {"DrxMixer", "lbl_knob3", "cb_knob3", ""},
        {"DrxMixer", "lbl_knob5", "sp_knob5", "Min|Left"},
        {"DrxMixer", "lbl_knob6", "sp_knob6", "Max|Right"},
        {"DrxMixer", "lbl_track2", "cb_track2", ""},
        {"DrxMixer", "lbl_track3", "sp_track3", "CC|LSB|Note"},
        {"DrxMixer", "lbl_track4", "sp_track4", "Value1|MSB"},
        {"DrxMixer", "lbl_track5", "sp_track5", "Value2|Program"},
        {"DrxMixer", "lbl_globe2", "cb_globe2", ""},
        {"DrxMixer", "lbl_globe3", "sp_globe3", "CC|LSB|Note"},
        {"DrxMixer", "lbl_globe4", "sp_globe4", "Value1|MSB"},
        {"DrxMixer", "lbl_globe5", "sp_globe5", "Value2|Program"},
        {"Vrk25Mini", "lbl_sus2", "cb_sus2", ""},
        {"Vrk25Mini", "lbl_sus3", "sp_sus3", "CC|LSB"},
        {"Vrk25Mini", "lbl_sus4", "sp_sus4", "Value1|MSB"},
        {"Vrk25Mini", "lbl_sus5", "sp_sus5", "Value2|Program"},
    };
    for (const auto& row : ROWS)
    {
        SCOPED_TRACE(std::string(row.pszForm) + " " + row.pszLabel);
        const auto c = std::find_if(std::begin(FORM_CASES), std::end(FORM_CASES),
                                    [&row](const SFormCase& f) { return QString(f.pszName) == row.pszForm; });
        ASSERT_NE(c, std::end(FORM_CASES));
        const std::unique_ptr<QDialog> form = c->make();
        auto* label = form->findChild<QLabel*>(row.pszLabel);
        auto* field = form->findChild<QWidget*>(row.pszField);
        ASSERT_TRUE(label && field);
        QStringList captions = QString(row.pszCaptions).split('|', Qt::SkipEmptyParts);
        if (captions.isEmpty())
            captions << label->text();
        for (const QString& caption : captions)
        {
            label->setText(caption);
            EXPECT_EQ(LabelProblems(label).join("\n").toStdString(), "");
            EXPECT_FALSE(RunsInto(label, field, form.get())) << qPrintable(caption);
        }
    }
}
