/*
 * Checks that parseOptions reads a command-line string into the chosen audio system and the help,
 * version and device-list flags, that usage starts with the given program name, and that
 * settingsOptions puts the settings file under XDG_CONFIG_HOME only when that variable holds an
 * absolute path, and under ~/.config otherwise.
 */
#include "plugin/standalone/StandaloneOptions.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
TEST (StandaloneOptions, CommandLineChoosesTheAudioSystem)
{
    // Each row pairs a command line with the audio system name it must yield; an empty name means
    // that no system was chosen.
    const struct
    {
        const char* commandLine;
        const char* audioSystem;
    } cases[] = {
        { "", "" },
        { "--jack", "JACK" },
        { "--alsa", "ALSA" },
        { "--alsa --jack", "JACK" }, // the last choice wins
        { "%U --unknown jack", "" }, // a desktop's field codes and strays do nothing
        { "\"--jack\"", "JACK" },    // quoted by a launcher
        { "--JACK", "" },            // options are case-sensitive
    };

    // Streaming the command line into the failure message shows which row failed.
    for (const auto& c : cases)
        EXPECT_EQ (kelto::standalone::parseOptions (c.commandLine).audioSystem, juce::String (c.audioSystem))
            << c.commandLine;
}

TEST (StandaloneOptions, HelpVersionAndTheDeviceListAreAskedFor)
{
    const struct
    {
        const char* commandLine;
        bool help, version, listDevices;
    } cases[] = {
        { "--help", true, false, false },         { "-h", true, false, false },
        { "--version", false, true, false },      { "--jack --help", true, false, false },
        { "--helpme", false, false, false },      { "", false, false, false },
        { "--list-devices", false, false, true }, { "--alsa --list-devices", false, false, true },
        { "--list-device", false, false, false },
    };

    for (const auto& c : cases)
    {
        const auto options = kelto::standalone::parseOptions (c.commandLine);
        EXPECT_EQ (options.showHelp, c.help) << c.commandLine;
        EXPECT_EQ (options.showVersion, c.version) << c.commandLine;
        EXPECT_EQ (options.listDevices, c.listDevices) << c.commandLine;
    }
    // Only the prefix is checked, so the text after the program name can change freely.
    EXPECT_TRUE (kelto::standalone::usage ("app").startsWith ("Usage: app "));
}

TEST (StandaloneOptions, SettingsFollowXdgConfigHomeWhenItIsAbsolute)
{
    // The old value is kept because the loop overwrites the variable; it is copied into a String
    // because setenv may overwrite the string that getenv returned.
    const auto* saved = std::getenv ("XDG_CONFIG_HOME");
    const juce::String previous = saved != nullptr ? saved : "";

    const struct
    {
        const char* configHome;
        juce::File expected;
    } cases[] = {
        { "/tmp/kelto-config", juce::File ("/tmp/kelto-config/App.settings") },
        { "", juce::File ("~/.config/App.settings") },
        { "relative/dir", juce::File ("~/.config/App.settings") }, // ignored, as the XDG rules say
    };

    for (const auto& c : cases)
    {
        ::setenv ("XDG_CONFIG_HOME", c.configHome, 1);
        EXPECT_EQ (kelto::standalone::settingsOptions ("App", "Vendor").getDefaultFile(), c.expected)
            << c.configHome;
    }

    // Unsetting, rather than leaving the last case's value, keeps this test from changing later
    // tests that run in the same process.
    if (saved != nullptr)
        ::setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
    else
        ::unsetenv ("XDG_CONFIG_HOME");
}
} // namespace
