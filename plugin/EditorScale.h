#pragma once

#include <juce_core/juce_core.h>

namespace kelto
{
/** The variable that sets the editor's scale, for users whose desktop says nothing about one. */
inline constexpr const char* editorScaleVariable = "KELTO_ZAVI_SCALE";

/** The scales an editor opens at: the range hosts' own scales use. */
inline constexpr float minEditorScale = 1.0f, maxEditorScale = 4.0f;

/** What the desktop and the user say about scale, as text; each empty where nothing is set. */
struct DesktopScaleSettings
{
    juce::String variable;            // the editorScaleVariable
    juce::String windowScalingFactor; // XSettings' Gdk/WindowScalingFactor (GNOME, KDE)
    juce::String xftDpi;              // the X resource Xft.dpi
};

/** The scale an editor opens at until the host gives one: the first of the variable, the
    XSettings window scale and Xft.dpi / 96 that is set decides. A value that is not a positive
    finite number, or is far beyond any screen's scale (a unit mistake such as Xft/DPI's 1024ths),
    gives 1; any other is clamped to minEditorScale..maxEditorScale. Nothing set gives 1. */
float editorScaleFor (const DesktopScaleSettings& settings);

/** The settings as they are now: the environment, and the X server the framework talks to (its
    XSettings and resource database). Message thread only; nothing is read without an X server. */
DesktopScaleSettings readDesktopScaleSettings();

/** editorScaleFor (readDesktopScaleSettings()): read once, when an editor or window opens. */
float desktopEditorScale();

/** The scale of an editor in a window whose display runs at windowScale (Windows: the DPI of the
    window the host gives, over 96), until the host gives one: the variable when it is set, else
    the window's; each made usable as in editorScaleFor. */
float editorScaleForWindow (const DesktopScaleSettings& settings, double windowScale);
} // namespace kelto
