#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kelto::standalone
{
/** What the command line asks for. */
struct Options
{
    juce::String audioSystem; // a JUCE device type name ("JACK", "ALSA"), or empty for the saved one
    bool showHelp = false;    // print the usage and quit, without opening audio or a window
    bool showVersion = false; // print the version and quit
    bool listDevices = false; // print each audio system's devices, then start as usual
};

/** What --help prints. */
inline juce::String usage (const juce::String& programName)
{
    return "Usage: " + programName
           + " [--jack | --alsa] [--list-devices]\n"
             "  --jack          play through the running JACK server (and keep that choice)\n"
             "  --alsa          play through ALSA directly (and keep that choice)\n"
             "  --list-devices  print each audio system's input and output devices, then start\n"
             "  --help          show this and quit\n"
             "  --version       show the version and quit\n"
             "Without an option it uses the audio system and devices of the last run.\n";
}

/** Reads "--jack", "--alsa", "--list-devices", "--help" and "--version"; anything else is ignored, so a
 * desktop's extra arguments do no harm. */
inline Options parseOptions (const juce::String& commandLine)
{
    Options options;

    for (const auto& token : juce::StringArray::fromTokens (commandLine, true))
    {
        const auto option = token.unquoted();

        if (option == "--jack")
            options.audioSystem = "JACK";
        else if (option == "--alsa")
            options.audioSystem = "ALSA";
        else if (option == "--help" || option == "-h")
            options.showHelp = true;
        else if (option == "--version")
            options.showVersion = true;
        else if (option == "--list-devices")
            options.listDevices = true;
    }

    return options;
}

/** Where the audio settings and the parameter state live between runs:
    $XDG_CONFIG_HOME/<name>.settings, or ~/.config/<name>.settings; on Windows the user's roaming
    application data, %APPDATA%\<vendor>\<name>.settings. */
inline juce::PropertiesFile::Options settingsOptions (const juce::String& applicationName,
                                                      const juce::String& vendorName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";

#if JUCE_WINDOWS
    options.folderName = vendorName;
#else
    juce::ignoreUnused (vendorName);
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    options.folderName = juce::File::isAbsolutePath (configHome) ? configHome : juce::String ("~/.config");
#endif
    return options;
}
} // namespace kelto::standalone
