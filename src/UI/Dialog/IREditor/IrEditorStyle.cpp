/*
 * Builds the style sheets of the IR editors from string fragments, chosen by a version number. The
 * dialog sheet starts from a head, one label rule and a tail that all versions share; version 2
 * adds sliders and spin boxes, and version 3 adds disabled looks and check boxes. The dial has a
 * separate sheet, which is set on the dial itself and so overrides the QParamDail rule of the
 * dialog sheet.
 */
#include "UI/Dialog/IREditor/IrEditorStyle.h"

namespace
{
// clang-format off
const char* const STYLE_V1_HEAD =
    "QDialog{color: rgba(255, 255, 255, 200);}\n"
    "QDialog{background-color:rgb(0, 0, 0);background-image: url(:/background/Resources/Pictures/background3.png);}\n"
    "QListWidget{color:rgb(51, 234, 184);border: 1px solid #33EAB8;border-radius:15;background-color:rgba(51, 234, 184,40);}\n"
    "QListWidget::item:selected{border: 1px solid rgb(255, 255, 255);border-radius:15;color:rgb(255, 255, 255);background-color:rgba(255, 255, 255,40);}\n"
    "QListWidget::item:hover{border: 1px solid rgb(255, 255, 255);border-radius:15;color:rgb(255, 255, 255);background-color:rgba(255, 255, 255,40);}\n"
    "QToolButton{padding:4px;border: 1px solid #33EAB8;border-radius:10;background-color:rgba(51, 234, 184,40);color:rgb(51, 234, 184);}\n"
    "QPushButton{padding:4px;border: 1px solid #33EAB8;border-radius:10;background-color:rgba(51, 234, 184,40);color:rgb(51, 234, 184);}\n"
    "QToolButton:hover{border: 1px solid rgb(255, 255, 255);border-radius:10;background-color:rgba(255, 255, 255,40);color:rgb(255, 255, 255);}\n"
    "QPushButton:hover{border: 1px solid rgb(255, 255, 255);border-radius:10;background-color:rgba(255, 255, 255,40);color:rgb(255, 255, 255);}\n"
    "QProgressBar{border: 1px solid #33EAB8;border-radius:10;background-color:rgba(51, 234, 184,40);color:rgb(51, 234, 184);}\n"
    "QProgressBar::chunk{border: 1px solid rgb(255, 255, 255);border-radius:10;background-color:rgba(255, 255, 255,40);color:rgb(255, 255, 255);}\n"
    "QGroupBox{color: rgba(255, 255, 255, 200);border: 2px solid rgb(51, 234, 184);margin-top: 10px;border-radius: 10px;}\n"
    "QGroupBox::title{left:15px;top:+5px;subcontrol-origin: margin;subcontrol-position: top left;color:rgb(51, 234, 184);}\n";
// The accent colour is written in two ways in these sheets: rgb(51, 234, 184) and #33EAB8 are the
// same value, so a colour change has to cover both.
const char* const LABEL_V1 = "QLabel{color:rgb(51, 234, 184);}\n";
// Holds the whole version 1 rule plus a font size, so it replaces LABEL_V1 and is not appended to
// it.
const char* const LABEL_V3 = "QLabel{color:rgb(51, 234, 184);font-size:14px;}\n";
const char* const STYLE_V1_TAIL =
    "QComboBox{border: 1px solid #33EAB8;border-radius:10;background-color:rgba(51, 234, 184,40);color:rgb(51, 234, 184);}\n"
    "QParamDail{background-color: rgb(0, 170, 255);}\n";
// The handle reaches 3px beyond the 5px groove above and below, which makes it 11px high, equal to
// its width. Groove, handle and page rules match horizontal sliders only.
const char* const SLIDER_V2 =
    "QSlider{border-style: outset;border-radius: 10px;}\n"
    "QSlider::groove:horizontal{background: #C0C0C0;height: 5px;border-radius: 10px;}\n"
    "QSlider::handle:horizontal{background: qradialgradient(spread:pad, cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, stop:0.4 #33EAB8, stop:0.7 #FFFFFF);width: 11px;margin-top: -3px;margin-bottom: -3px;border-radius: 5px;}\n"
    "QSlider::add-page:horizontal{border-radius:15;background-color: #33EAB8;height: 4px;}\n"
    "QSlider::sub-page:horizontal{border-radius:15;background-color:rgb(255, 255, 255);height: 4px;}\n"
    "QSlider::handle:horizontal :hover{background: qradialgradient(spread:pad, cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, stop:0.4 #FFFFFF, stop:0.5 #33EAB8);width: 11px;margin-top: -3px;margin-bottom: -3px;border-radius: 5px;}\n";
// Only colours differ from SLIDER_V2. The :disabled state makes these selectors more specific, so
// they win over the plain rules for a disabled slider.
const char* const SLIDER_DISABLED_V3 =
    "QSlider::add-page:horizontal:disabled{border-radius:15;background-color: rgb(168, 168, 168);height: 4px;}\n"
    "QSlider::sub-page:horizontal:disabled{border-radius:15;background-color: rgb(106, 13, 14);height: 4px;}\n"
    "QSlider::handle:horizontal:disabled{background: qradialgradient(spread:pad, cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, stop:0.4 rgb(168, 168, 168), stop:0.7 rgb(106, 13, 14));width: 11px;margin-top: -3px;margin-bottom: -3px;border-radius: 5px;}\n";
const char* const SPINBOX_V2 =
    "QSpinBox{color:rgb(51, 234, 184);border: 1px solid #33EAB8;border-radius:15;background-color:rgba(51, 234, 184,40);}\n";
const char* const SPINBOX_DISABLED_V3 =
    "QSpinBox:disabled{color:rgb(168, 168, 168);border: 1px solid rgb(168, 168, 168);border-radius:15;background-color:rgba(168, 168, 168,40);}\n";
// The 20px indicator plus a 4px border on both sides is 28px across, so the radius of 14 makes it
// a circle. Checking it turns the border white and the fill solid.
const char* const CHECKBOX_V3 =
    "QCheckBox{color:rgb(51, 234, 184);}\n"
    "QCheckBox::indicator{width: 20px;height: 20px;border: 4px solid #33EAB8;border-radius:14;}\n"
    "QCheckBox::indicator:unchecked{color:rgb(51, 234, 184);border: 4px solid #33EAB8;border-radius:14;background-color:rgba(51, 234, 184,40);}\n"
    "QCheckBox::indicator:checked{color:rgb(51, 234, 184);border: 4px solid #FFFFFF;border-radius:14;background-color:rgb(51, 234, 184);}\n";
// clang-format on
} // namespace

// The comparisons are thresholds, not exact matches: anything below 2 gives the version 1 sheet
// and anything above 3 gives the version 3 sheet.
QString IrEditorStyleSheet(int version)
{
    QString style = STYLE_V1_HEAD;
    style += version >= 3 ? LABEL_V3 : LABEL_V1;
    style += STYLE_V1_TAIL;
    if (version >= 2)
    {
        style += SLIDER_V2;
        if (version >= 3)
            style += SLIDER_DISABLED_V3;
        // Version 2 stops after this rule, so its disabled sliders and spin boxes keep the enabled
        // colours.
        style += SPINBOX_V2;
        if (version >= 3)
        {
            style += SPINBOX_DISABLED_V3;
            style += CHECKBOX_V3;
        }
    }
    return style;
}

// The strings have no selector, so Qt applies them to the widget they are set on and its children.
// Set on the whole dialog they would recolour everything in it.
QString IrEditorDialStyleSheet(int version)
{
    return version >= 3 ? "background-color:rgb(51, 234, 184);color:rgb(255, 255, 255);"
                        : "background-color:rgb(51, 224, 184);color:rgb(255, 255, 255);";
}
