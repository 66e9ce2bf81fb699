// The framework's X11 declarations, for its XSettings reader and its X connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "EditorScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace kelto
{
namespace
{
    // No screen or host goes near this; a larger number is a mistake of units (Xft/DPI's 1024ths
    // of a dot per inch, a percentage), not a scale to clamp.
    constexpr double largestPlausibleScale = 16.0;
    constexpr double dotsPerInchAtScaleOne = 96.0;

    /** The whole text as a number, whatever the process's locale; NaN otherwise. */
    double parseNumber (const juce::String& text)
    {
        const auto utf8 = text.trim().toStdString();
        double value = std::numeric_limits<double>::quiet_NaN();
        const auto* begin = utf8.data();
        const auto* end = begin + utf8.size();
        const auto [stop, error] = std::from_chars (begin, end, value);
        return error == std::errc() && stop == end ? value : std::numeric_limits<double>::quiet_NaN();
    }

    float usableScale (double scale)
    {
        if (! std::isfinite (scale) || scale <= 0.0 || scale > largestPlausibleScale)
            return 1.0f;

        return juce::jlimit (minEditorScale, maxEditorScale, (float) scale);
    }

#if JUCE_LINUX || JUCE_BSD
    /** Xft.dpi from the resource database on the root window, as xrdb and the desktops leave it
        (one "name:\tvalue" a line); read from the server, so a change since the connection opened
        counts. */
    juce::String readXftDpi (::Display* display)
    {
        const auto root = juce::X11Symbols::getInstance()->xRootWindow (
            display, juce::X11Symbols::getInstance()->xDefaultScreen (display));
        const juce::XWindowSystemUtilities::GetXProperty resources {
            display, root, XA_RESOURCE_MANAGER, 0L, std::numeric_limits<long>::max() / 4, false, XA_STRING
        };

        if (! resources.success || resources.actualFormat != 8 || resources.data == nullptr)
            return {};

        const juce::String text (reinterpret_cast<const char*> (resources.data), (size_t) resources.numItems);

        for (const auto& line : juce::StringArray::fromLines (text))
            if (line.upToFirstOccurrenceOf (":", false, false).trim() == "Xft.dpi")
                return line.fromFirstOccurrenceOf (":", false, false).trim();

        return {};
    }
#endif
} // namespace

float editorScaleFor (const DesktopScaleSettings& settings)
{
    if (settings.variable.trim().isNotEmpty())
        return usableScale (parseNumber (settings.variable));

    if (settings.windowScalingFactor.trim().isNotEmpty())
        return usableScale (parseNumber (settings.windowScalingFactor));

    if (settings.xftDpi.trim().isNotEmpty())
        return usableScale (parseNumber (settings.xftDpi) / dotsPerInchAtScaleOne);

    return 1.0f;
}

float editorScaleForWindow (const DesktopScaleSettings& settings, double windowScale)
{
    if (settings.variable.trim().isNotEmpty())
        return usableScale (parseNumber (settings.variable));

    return usableScale (windowScale);
}

DesktopScaleSettings readDesktopScaleSettings()
{
    DesktopScaleSettings settings;
    settings.variable = juce::SystemStats::getEnvironmentVariable (editorScaleVariable, {});

#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return settings;

    const juce::XWindowSystemUtilities::ScopedXLock lock;

    // The framework's reader, on the settings as their owner holds them now (the framework's own
    // copy follows changes only while its event loop runs).
    if (const auto xSettings = juce::XWindowSystemUtilities::XSettings::createXSettings (display))
    {
        const auto scale = xSettings->getSetting (juce::XWindowSystem::getWindowScalingFactorSettingName());

        // GTK takes the window scale only as an integer; one of another type sets nothing.
        if (scale.type == juce::XWindowSystemUtilities::XSetting::Type::integer)
            settings.windowScalingFactor = juce::String (scale.integerValue);
    }

    settings.xftDpi = readXftDpi (display);
#endif

    return settings;
}

float desktopEditorScale()
{
    return editorScaleFor (readDesktopScaleSettings());
}
} // namespace kelto
