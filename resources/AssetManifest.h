#pragma once

// Every entry of the shipped asset archive: the names the editor asks for, the size at which it
// draws each image (the art is made at twice that size) and how the art tool paints it.
// Header-only and below every layer, so that the art tool, the editor and the archive test read
// the one list.

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace assets
{
enum class Art
{
    panel,        // a background panel; label = its title, drawn small in the header; "EMPTY": a dashed
                  // place with a "+" that a click fills, "VACANT": the dashed place alone
    stripPanel,   // a mixer strip: a panel with a light caption band at its foot; label = the band's colour (hex)
    fxPanel,      // an effect panel's background: no header, the popup around it carries the title
    editorBackground,
    logo,         // text mark
    button,       // rounded text button; label = its text
    iconButton,   // pictogram button; label = the pictogram's name
    knob,         // rotated by the value: pointer straight up
    sliderHandle,
    triangleHandle, // label "up", "down", "left" or "right": where the point faces
    track,
    switchTrack,
    switchKnob,
    switchFrame,
    dot,          // label = colour as six hex digits
    textLabel,    // label = the text
    region,       // label "dark", "gold" or "lightup"
    overlay,
    brackets,     // "[ ]" round a label; label "under": one bracket under a row of labels, its ends rising
    listRow,      // a row image of an effect's list
    noteBox,      // a small text box with a drop arrow; label "plain": without the arrow
    textWindow,   // a light text box for dark text (the effect panels' choice buttons)
    dropArrow,    // a small down arrow centred in its image
};

// Which of a control's looks an image is; read from the name's suffix.
enum class Look { normal, pressed, on, off, disabled };

struct ImageEntry
{
    juce::String name;
    int width;   // logical pixels, as the editor draws it
    int height;
    Art art;
    juce::String label;
};

struct FontEntry
{
    const char* name;
    const char* file;        // file name in its source folder
    const char* sourceFolder; // resolved by the tool: "debian-inter", "debian-roboto", "repo"
};

inline constexpr std::array<juce::uint32, 15> slotColours {
    0xff17c486, 0xff38d7fb, 0xff6372fd, 0xffa056ff, 0xffb47800, 0xffebdc55, 0xffeebcef, 0xfff49964,
    0xfffd7a68, 0xff4c92d2, 0xff98f2e7, 0xffaef356, 0xffdd6363, 0xffe57ace, 0xfff3c316
};

inline juce::String slotColourDotName (int slot)
{
    const auto rgb = slotColours[(size_t) (slot % 15)] & 0xffffffu;
    return "Mainview/m_bg_color" + juce::String::toHexString ((int) rgb).paddedLeft ('0', 6).toUpperCase() + ".png";
}

inline juce::String octaveLabelName (int octave) { return "Mainview/m_bg_C" + juce::String (octave) + ".png"; }

inline Look lookOf (const juce::String& name)
{
    const auto base = name.upToLastOccurrenceOf (".", false, false);
    if (base.endsWith ("_mousedown") || base.endsWith ("_click"))
        return Look::pressed;
    if (base.endsWith ("_disabled") || base.endsWith ("_inactive"))
        return Look::disabled;
    if (base.endsWith ("_on") || base.endsWith ("_active") || base.endsWith ("_active_default"))
        return Look::on;
    if (base.endsWith ("_off"))
        return Look::off;
    return Look::normal;
}

inline const std::vector<FontEntry>& fontEntries()
{
    static const std::vector<FontEntry> fonts {
        { "Fonts/Inter-Regular.ttf", "Inter-Regular.otf", "debian-inter" },
        { "Fonts/Inter-Medium.ttf", "Inter-Medium.otf", "debian-inter" },
        { "Fonts/RobotoCondensed-Regular.ttf", "RobotoCondensed-Regular.ttf", "debian-roboto" },
        { "Fonts/RobotoCondensed-Medium.ttf", "RobotoCondensed-Medium.ttf", "debian-roboto" },
        { "Fonts/Fredoka-Medium.ttf", "Fredoka-Medium.ttf", "repo" },
    };
    return fonts;
}

inline std::vector<ImageEntry> imageEntries()
{
    std::vector<ImageEntry> list;
    const auto add = [&list] (juce::String name, int w, int h, Art art, juce::String label = {})
    {
        list.push_back ({ std::move (name), w, h, art, std::move (label) });
    };
    // A control with several looks: one entry per suffix.
    const auto addLooks = [&add] (const juce::String& stem, std::initializer_list<const char*> suffixes,
                                  int w, int h, Art art, const juce::String& label)
    {
        for (auto* suffix : suffixes)
            add (stem + suffix + ".png", w, h, art, label);
    };

    // Main view
    add ("Mainview/m_bg.png", 1024, 575, Art::editorBackground);
    add ("Mainview/m_bg_vastru.png", 42, 8, Art::logo, "VASTRUMEL");
    add ("Mainview/m_bg_logo.png", 109, 24, Art::logo, "TINDREL");
    for (int octave = 0; octave <= 9; ++octave)
        add (octaveLabelName (octave), 15, 16, Art::textLabel, "C" + juce::String (octave));
    for (int slot = 0; slot < 15; ++slot)
        add (slotColourDotName (slot), 12, 12, Art::dot,
             juce::String::toHexString ((int) (slotColours[(size_t) slot] & 0xffffffu)).paddedLeft ('0', 6));
    add ("Mainview/m_bg_slot.png", 264, 160, Art::panel);
    add ("Mainview/m_bg_emptyslot.png", 264, 160, Art::panel, "EMPTY");
    add ("Mainview/m_bg_bus.png", 90, 243, Art::stripPanel, "7FC8B4");
    add ("Mainview/m_bg_output.png", 90, 492, Art::stripPanel, "D9BF85");
    add ("Mainview/m_lbl_bus1.png", 33, 10, Art::textLabel, "BUS 1");
    add ("Mainview/m_lbl_bus2.png", 35, 10, Art::textLabel, "BUS 2");
    add ("Mainview/m_lbl_output.png", 53, 10, Art::textLabel, "OUTPUT");
    addLooks ("Mainview/m_bg_fx-window", { "_on", "_off" }, 177, 24, Art::panel, "FX");
    add ("Mainview/m_bg_region_lightup.png", 30, 30, Art::region, "lightup");
    add ("Mainview/m_bg_region_warning_dark.png", 32, 32, Art::region, "dark");
    add ("Mainview/m_bg_region_warning_gold.png", 32, 32, Art::region, "gold");
    add ("Mainview/m_btn_audiopreview.png", 25, 25, Art::iconButton, "play");
    add ("Mainview/m_btn_bigknob.png", 65, 65, Art::knob);
    add ("Mainview/m_btn_sendknob.png", 36, 36, Art::knob);
    add ("Mainview/m_btn_bus-slider.png", 62, 62, Art::sliderHandle, "cap");
    add ("Mainview/m_btn_output-slider.png", 82, 85, Art::sliderHandle, "cap");
    add ("Mainview/m_btn_gainslider_default.png", 24, 10, Art::sliderHandle);
    addLooks ("Mainview/m_btn_chokes", { "_default", "_mousedown" }, 41, 12, Art::button, "CHOKES");
    addLooks ("Mainview/m_btn_close", { "_default", "_mousedown" }, 12, 12, Art::iconButton, "close");
    addLooks ("Mainview/m_btn_edit", { "_default", "_mousedown" }, 30, 12, Art::button, "EDIT");
    addLooks ("Mainview/m_btn_load", { "_default", "_mousedown" }, 30, 12, Art::button, "LOAD");
    addLooks ("Mainview/m_btn_outs", { "_default", "_mousedown" }, 45, 12, Art::button, "OUTS");
    addLooks ("Mainview/m_btn_reset", { "_default", "_mousedown" }, 30, 12, Art::button, "RESET");
    addLooks ("Mainview/m_btn_fx-bypass", { "_default", "_mousedown" }, 16, 18, Art::iconButton, "power");
    addLooks ("Mainview/m_btn_fx-dropdown", { "_default", "_mousedown" }, 16, 18, Art::iconButton, "down");
    addLooks ("Mainview/m_btn_mute", { "_off", "_on", "_mousedown" }, 28, 20, Art::button, "M");
    addLooks ("Mainview/m_btn_solo", { "_off", "_on", "_mousedown" }, 28, 20, Art::button, "S");
    add ("Mainview/m_btn_newslot.png", 103, 21, Art::button, "+ NEW SLOT");
    addLooks ("Mainview/m_btn_preset_left", { "", "_mousedown", "_disabled" }, 18, 18, Art::iconButton, "left");
    addLooks ("Mainview/m_btn_preset_right", { "", "_mousedown", "_disabled" }, 18, 18, Art::iconButton, "right");
    add ("Mainview/m_btn_presets.png", 200, 24, Art::noteBox, "plain"); // the preset bar: its arrows are buttons
    addLooks ("Mainview/m_btn_zoom", { "", "_mousedown" }, 18, 18, Art::iconButton, "zoom");

    // Popups
    add ("Popups/p_bg.png", 400, 300, Art::panel);
    add ("Popups/m_bg_warning.png", 16, 16, Art::iconButton, "warning");
    addLooks ("Popups/p_btn_big_discardx_gold", { "_default", "_mousedown" }, 11, 11, Art::iconButton, "closegold");
    // Row plates of the router's key menu (its rows are 56 x 20).
    addLooks ("Popups/p_btn_copy", { "_default", "_mousedown" }, 56, 20, Art::listRow, "");
    add ("Popups/p_btn_paste_inactive.png", 56, 20, Art::listRow);

    // Slot edit view
    add ("Slot_Edit_View/se_bg_rr_percent_track.png", 100, 9, Art::track);
    addLooks ("Slot_Edit_View/se_btn_add_audio", { "_default", "_mousedown" }, 106, 19, Art::button, "ADD AUDIO");
    addLooks ("Slot_Edit_View/se_btn_export_slot", { "_default", "_mousedown" }, 106, 19, Art::button, "EXPORT SLOT");
    addLooks ("Slot_Edit_View/se_btn_save", { "_default", "_mousedown" }, 106, 19, Art::button, "SAVE");
    add ("Slot_Edit_View/se_btn_on_default.png", 28, 16, Art::button, "ON");
    add ("Slot_Edit_View/se_btn_off_default.png", 28, 16, Art::button, "OFF");
    add ("Slot_Edit_View/se_btn_rr-slider_white.png", 11, 9, Art::triangleHandle, "down");
    add ("Slot_Edit_View/se_btn_switch.png", 20, 12, Art::switchKnob);
    add ("Slot_Edit_View/se_btn_switchframe.png", 40, 16, Art::switchFrame);
    add ("Slot_Edit_View/se_btn_triangle-slider_default.png", 11, 9, Art::triangleHandle, "down");
    add ("Slot_Edit_View/se_btn_trislider_left.png", 11, 9, Art::triangleHandle, "right");
    add ("Slot_Edit_View/se_btn_trislider_right.png", 11, 9, Art::triangleHandle, "left");

    // Trigger settings
    add ("TriggerSettings/t_bg_slot-strip.png", 90, 493, Art::panel);
    // Behind the card of the shown trigger's slot; a click there does nothing (the slot is chosen
    // in the panel's slot list), so it shows no "+".
    add ("TriggerSettings/t_bg_empty_slot-strip.png", 90, 493, Art::panel, "VACANT");
    add ("TriggerSettings/t_bg_env_window_bottom-layer.png", 400, 150, Art::panel);
    add ("TriggerSettings/t_bg_env_window_top-layer.png", 400, 150, Art::overlay);
    add ("TriggerSettings/t_btn_big_knob.png", 48, 48, Art::knob);
    add ("TriggerSettings/t_btn_overall_knob.png", 40, 40, Art::knob);
    add ("TriggerSettings/t_btn_smallknob.png", 28, 28, Art::knob);
    addLooks ("TriggerSettings/t_btn_env_curvehandle", { "", "_mousedown" }, 12, 12, Art::dot, "d4b679");
    add ("TriggerSettings/t_btn_env_hold-arrow_up.png", 10, 8, Art::triangleHandle, "up");
    add ("TriggerSettings/t_btn_env_hold-arrow_down.png", 10, 8, Art::triangleHandle, "down");
    // The filter switch doubles as the effect popup's bypass switch, so it says ON and OFF
    // rather than naming the filter.
    add ("TriggerSettings/t_btn_filter_on.png", 28, 16, Art::button, "ON");
    add ("TriggerSettings/t_btn_filter_off.png", 28, 16, Art::button, "OFF");
    addLooks ("TriggerSettings/t_btn_midifollow", { "_on", "_off" }, 23, 14, Art::button, "MIDI");
    add ("TriggerSettings/t_btn_onoff_disabled.png", 28, 16, Art::button, "OFF");
    add ("TriggerSettings/t_btn_sample_dropdown_arrow.png", 8, 6, Art::triangleHandle, "down");
    add ("TriggerSettings/t_btn_slider_up-arrow.png", 11, 9, Art::triangleHandle, "up");
    add ("TriggerSettings/t_btn_slider_down-arrow.png", 11, 9, Art::triangleHandle, "down");
    add ("TriggerSettings/t_slider_handle.png", 10, 24, Art::sliderHandle);

    // File browser
    add ("Filebrowser/filebrowser_bg.png", 500, 360, Art::panel);
    addLooks ("Filebrowser/btn_import", { "_default", "_mousedown" }, 106, 19, Art::button, "IMPORT");
    addLooks ("Filebrowser/btn_save-model", { "_default", "_click" }, 106, 19, Art::button, "SAVE");
    addLooks ("Filebrowser/btn_load-model_factory", { "_default", "_active" }, 56, 22, Art::button, "FACTORY");
    addLooks ("Filebrowser/btn_load-model_user", { "_default", "_active" }, 56, 22, Art::button, "USER");
    addLooks ("Filebrowser/e_btn_deleteicon", { "_default", "_click" }, 24, 24, Art::iconButton, "delete");

    // Effect panels, each in its own folder at the panel's size
    const auto fx = [&add] (const char* folder, const char* file, int w, int h, Art art, const char* label = "")
    {
        add (juce::String ("FX/") + folder + "/" + file, w, h, art, label);
    };
    fx ("EQ", "bg_combined.png", 607, 250, Art::fxPanel, "EQ");
    fx ("EQ", "bg_label-brackets.png", 44, 12, Art::brackets);
    fx ("EQ", "btn_knob.png", 36, 36, Art::knob);

    fx ("Distortion", "bg_combined.png", 250, 250, Art::fxPanel, "DISTORTION");
    fx ("Distortion", "knob.png", 90, 90, Art::knob);
    fx ("Distortion", "btn_default.png", 100, 20, Art::listRow);
    fx ("Distortion", "btn_active.png", 100, 20, Art::listRow);

    fx ("Finalizer", "bg.png", 343, 250, Art::fxPanel, "FINALIZER");
    fx ("Finalizer", "bg_eq-brackets.png", 115, 15, Art::brackets, "under");
    fx ("Finalizer", "bg_eq-track.png", 28, 140, Art::track);
    fx ("Finalizer", "btn_eq_handle.png", 24, 10, Art::sliderHandle);
    fx ("Finalizer", "btn_output_handle.png", 42, 26, Art::sliderHandle);
    fx ("Finalizer", "btn_smallknob.png", 36, 36, Art::knob);
    fx ("Finalizer", "btn_bigknob.png", 90, 90, Art::knob);

    fx ("Compressor", "bg_combined.png", 415, 250, Art::fxPanel, "COMPRESSOR");
    fx ("Compressor", "bg_switch_horizontal.png", 40, 16, Art::switchTrack);
    fx ("Compressor", "bg_switch_vertical.png", 16, 40, Art::switchTrack);
    fx ("Compressor", "btn_switch.png", 14, 14, Art::switchKnob);
    fx ("Compressor", "overlay_graph_window.png", 174, 120, Art::overlay);
    fx ("Compressor", "btn_threshold.png", 9, 11, Art::triangleHandle, "left");
    fx ("Compressor", "btn_smallknob.png", 36, 36, Art::knob);
    fx ("Compressor", "btn_bigknob.png", 60, 60, Art::knob);

    fx ("Gate", "bg.png", 250, 250, Art::fxPanel, "GATE");
    fx ("Gate", "btn_triangle-slider.png", 9, 11, Art::triangleHandle, "left");
    fx ("Gate", "btn_bigknob.png", 90, 90, Art::knob);

    fx ("StereoSpread", "bg.png", 343, 250, Art::fxPanel, "STEREO SPREAD");
    fx ("StereoSpread", "btn_knob.png", 80, 80, Art::knob);
    fx ("StereoSpread", "btn_slider-handle.png", 10, 25, Art::sliderHandle);

    fx ("Bitcrusher", "bg.png", 415, 250, Art::fxPanel, "BITCRUSHER");
    fx ("Bitcrusher", "bg_switch.png", 32, 16, Art::switchTrack);
    fx ("Bitcrusher", "btn_switch.png", 14, 14, Art::switchKnob);
    fx ("Bitcrusher", "btn_triangle-slider.png", 11, 9, Art::triangleHandle, "down");
    fx ("Bitcrusher", "btn_knob.png", 48, 48, Art::knob);

    fx ("Reverb", "bg.png", 416, 250, Art::fxPanel, "REVERB");
    fx ("Reverb", "bg_type-window.png", 130, 18, Art::textWindow);
    fx ("Reverb", "btn_dropdown.png", 17, 18, Art::dropArrow);
    fx ("Reverb", "btn_bigknob.png", 90, 90, Art::knob);
    fx ("Reverb", "btn_smallknob.png", 40, 40, Art::knob);

    fx ("Delay", "bg.png", 343, 250, Art::fxPanel, "DELAY");
    fx ("Delay", "bg_note_small.png", 31, 18, Art::textWindow);
    fx ("Delay", "bg_note_big.png", 47, 18, Art::textWindow);
    fx ("Delay", "bg_switch.png", 32, 16, Art::switchTrack);
    fx ("Delay", "btn_switch.png", 14, 14, Art::switchKnob);
    fx ("Delay", "btn_bigknob.png", 70, 70, Art::knob);
    fx ("Delay", "btn_freqknob.png", 40, 40, Art::knob);
    fx ("Delay", "btn_drywet.png", 40, 40, Art::knob);

    fx ("Room", "bg.png", 250, 208, Art::fxPanel, "ROOM");
    fx ("Room", "btn_knob.png", 60, 60, Art::knob);
    fx ("Room", "btn_stereoknob.png", 60, 60, Art::knob);
    fx ("Room", "btn_button_active_default.png", 100, 20, Art::listRow);
    fx ("Room", "btn_button_inactive_default.png", 100, 20, Art::listRow);
    return list;
}
}
