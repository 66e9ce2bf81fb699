/*
 * Loads the built LV2 bundle through JUCE's LV2 hosting format and checks what a host sees:
 * discovery, the parameter list, setting parameters, presets, a state round trip and the editor's
 * size on X11. Values are checked on both sides, through the host's parameters and through the
 * processor's own saved tree, which `findProcessorState` digs out of the host's LV2 state. `main`
 * creates the one `LV2PluginFormat` that `getFormat` returns, before any test runs. The editor
 * test measures the plug-in's X window directly with Xlib.
 */
#include "Lv2TestSupport.h"

#include "tests/support/EditorSize.h"
#include "tests/support/FactoryPresetTable.h"
#include "tests/support/XErrorCounter.h"

#include <X11/Xlib.h>

#include <functional>

namespace kelto::lv2::test
{
namespace
{
    /** The processor's own state inside the host's LV2 state: JUCE's wrapper stores the bytes
        the processor writes (the same as in a VST3 project) as base64 text. */
    juce::ValueTree findProcessorState (juce::AudioPluginInstance& instance)
    {
        // The wrapper's whole LV2 state, read as text below.
        juce::MemoryBlock lv2State;
        instance.getStateInformation (lv2State);

        // Splits at whitespace and double quotes; the first token longer than 16 characters that
        // decodes as base64 into a valid ValueTree is taken as the processor's state.
        for (const auto& token : juce::StringArray::fromTokens (lv2State.toString(), " \t\n\"", ""))
        {
            juce::MemoryBlock bytes;

            if (token.length() > 16 && bytes.fromBase64Encoding (token))
                if (auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
                    tree.isValid())
                    return tree;
        }

        // Records a failure but still returns an invalid tree, so callers go on and fail their own
        // checks too.
        ADD_FAILURE() << "no processor state in " << lv2State.toString();
        return {};
    }

    /** What the processor itself holds for a parameter, as it saves it. */
    float getProcessorValue (juce::AudioPluginInstance& instance, const char* id)
    {
        const auto tree = findProcessorState (instance);
        EXPECT_EQ (tree.getType().toString(), "PARAMETERS");
        const auto param = tree.getChildWithProperty ("id", id);
        EXPECT_TRUE (param.isValid()) << id;
        // A missing property reads as -1000, which no range checked in this file reaches, so any
        // comparison with it fails.
        return (float) param.getProperty ("value", -1000.0f);
    }

    TEST (Lv2Host, FindsTheBundleInTheBuildTreeOnly)
    {
        // `~` expands to the home folder; with no user LV2 folder, what is found can only come
        // from the bundle path.
        EXPECT_FALSE (juce::File ("~/.lv2").exists()) << "the test must not see an installed copy";

        juce::OwnedArray<juce::PluginDescription> found;
        getFormat().findAllTypesForFile (found, KELTO_LV2_BUNDLE_PATH);
        // Exactly one plug-in in the bundle, identified by its URI.
        ASSERT_EQ (found.size(), 1);
        EXPECT_EQ (found[0]->fileOrIdentifier, pluginUri);
        EXPECT_EQ (found[0]->name, KELTO_PRODUCT_NAME);
        EXPECT_EQ (found[0]->manufacturerName, "KELTO Audio");
        EXPECT_FALSE (found[0]->isInstrument);
        EXPECT_EQ (found[0]->numInputChannels, 2);
        EXPECT_EQ (found[0]->numOutputChannels, 2);
    }

    TEST (Lv2Host, ListsFourParametersWithTheirRangesAndDefaultsAndNoLatency)
    {
        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);

        // The plug-in's four, and the host bypass of JUCE's wrapper (its "enabled" port), as a
        // VST3 host sees one too.
        ASSERT_EQ (instance->getParameters().size(), (int) std::size (expectedParameters) + 1);
        ASSERT_NE (instance->getBypassParameter(), nullptr);
        runOneBlock (*instance);
        EXPECT_EQ (instance->getLatencySamples(), 0);

        for (int i = 0; i < (int) std::size (expectedParameters); ++i)
        {
            const auto& expected = expectedParameters[i];
            auto& parameter = getParameter (*instance, i);
            SCOPED_TRACE (expected.name);

            EXPECT_NE (&parameter, instance->getBypassParameter());
            EXPECT_EQ (parameter.getName (100), expected.name);
            // The text at normalised 0 and 1, parsed back as numbers, gives the range's two ends.
            EXPECT_NEAR (parameter.getText (0.0f, 100).getFloatValue(), expected.minimum, 1.0e-3f);
            EXPECT_NEAR (parameter.getText (1.0f, 100).getFloatValue(), expected.maximum, 1.0e-3f);
            EXPECT_NEAR (parameter.getText (parameter.getDefaultValue(), 100).getFloatValue(),
                         expected.defaultValue,
                         1.0e-3f);
            EXPECT_NEAR (getValue (*instance, i), expected.defaultValue, 1.0e-3f);
            // Defaults must agree on both sides: the host's value above and the processor's saved
            // value here.
            EXPECT_NEAR (getProcessorValue (*instance, expected.id), expected.defaultValue, 1.0e-3f);
        }
    }

    TEST (Lv2Host, SettingEachParameterReachesTheProcessor)
    {
        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);

        for (int i = 0; i < (int) std::size (expectedParameters); ++i)
        {
            const auto& expected = expectedParameters[i];
            SCOPED_TRACE (expected.name);

            setValue (*instance, i, expected.testValue);
            runOneBlock (*instance);
            // The set value is checked within 1e-2, looser than the 1e-3 used for defaults.
            EXPECT_NEAR (getProcessorValue (*instance, expected.id), expected.testValue, 1.0e-2f);

            // The others kept their defaults.
            for (int other = i + 1; other < (int) std::size (expectedParameters); ++other)
                EXPECT_NEAR (getProcessorValue (*instance, expectedParameters[other].id),
                             expectedParameters[other].defaultValue,
                             1.0e-3f);
        }
    }

    TEST (Lv2Host, EachPresetAppliesItsValuesAndLeavesBypass)
    {
        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);
        // One program per factory preset.
        ASSERT_EQ (instance->getNumPrograms(), (int) std::size (kelto::test::factoryPresets));

        // With the processor's own bypass on, which no preset touches.
        setValue (*instance, bypassIndex, 1.0f);
        // A block after the set, so the processor has taken the bypass before the presets are
        // applied.
        runOneBlock (*instance);

        // LV2 gives presets no order: each is found by its label.
        for (const auto& preset : kelto::test::factoryPresets)
        {
            SCOPED_TRACE (preset.name);
            const auto program = findProgram (*instance, preset.name);
            ASSERT_GE (program, 0) << "no preset labelled " << preset.name;

            instance->setCurrentProgram (program);
            EXPECT_NEAR (getProcessorValue (*instance, ID::freq), preset.freq, 1.0e-3f);
            EXPECT_NEAR (getProcessorValue (*instance, ID::mix), preset.mix, 1.0e-3f);
            EXPECT_NEAR (getProcessorValue (*instance, ID::output), preset.output, 1.0e-3f);
            // Bypass stays at 1 through every preset.
            EXPECT_EQ (getProcessorValue (*instance, ID::bypass), 1.0f);
        }
    }

    TEST (Lv2Host, StateSavedFromOneInstanceRestoresIntoANewOne)
    {
        // One value per expected parameter, in index order; the last, 1.0, turns bypass on.
        const float values[] = { 1234.5f, 42.5f, -7.5f, 1.0f };

        juce::MemoryBlock saved;
        {
            auto first = makeInstance();
            ASSERT_NE (first, nullptr);

            for (int i = 0; i < (int) std::size (values); ++i)
                setValue (*first, i, values[i]);

            runOneBlock (*first);
            first->getStateInformation (saved);
        }

        ASSERT_GT (saved.getSize(), 0u);

        auto second = makeInstance();
        ASSERT_NE (second, nullptr);
        second->setStateInformation (saved.getData(), (int) saved.getSize());
        runOneBlock (*second);

        for (int i = 0; i < (int) std::size (values); ++i)
        {
            SCOPED_TRACE (expectedParameters[i].name);
            EXPECT_NEAR (getProcessorValue (*second, expectedParameters[i].id), values[i], 1.0e-2f);
            // Restored values are checked both in the processor's saved tree and through the
            // host's parameter.
            EXPECT_NEAR (getValue (*second, i), values[i], 1.0e-2f);
        }
    }

    /** The size of the largest X window inside the host's editor: the plug-in's own UI. */
    juce::Rectangle<int> findPluginWindowSize (juce::Component& hostEditor)
    {
        // A separate Xlib connection; with no display the empty rectangle is returned.
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return {};

        juce::Rectangle<int> largest;
        // A std::function so that the lambda can call itself on each child, searching the whole
        // subtree for the largest area.
        std::function<void (Window)> visit = [&] (Window window)
        {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;

            // XQueryTree returns 0 on failure, and that window's subtree is skipped.
            if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
                return;

            for (unsigned int i = 0; i < count; ++i)
            {
                XWindowAttributes attributes {};

                if (XGetWindowAttributes (display, children[i], &attributes) != 0
                    && attributes.width * attributes.height > largest.getWidth() * largest.getHeight())
                    largest = { attributes.width, attributes.height };

                visit (children[i]);
            }

            // The child list comes from Xlib and is released with XFree once all children are
            // visited.
            XFree (children);
        };

        // The editor's native handle is its X window, the root of the search.
        visit ((Window) hostEditor.getWindowHandle());
        XCloseDisplay (display);
        return largest;
    }

    TEST (Lv2Host, EditorOpensInAnX11WindowAndTakesTwiceTheSizeAtScaleTwo)
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display; ctest runs this test under xvfb-run";

        // Kept for the whole test; its total is recorded below, not asserted.
        const kelto::test::XErrorCounter xErrors;

        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (instance->hasEditor());

        for (const auto scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE ("scale " + std::to_string (scale));
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
            ASSERT_NE (editor, nullptr);
            editor->setScaleFactor (scale);
            editor->addToDesktop (0);
            editor->setVisible (true);
            // Runs the message loop for a second so that the plug-in's window exists and has its
            // size before it is measured.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);

            // At scale 2 both sides double.
            const auto expected =
                juce::Rectangle<int> (kelto::test::editorWidth, kelto::test::editorHeight) * scale;
            const auto pluginWindow = findPluginWindowSize (*editor);
            RecordProperty ("pluginWindowAtScale" + std::to_string ((int) scale),
                            pluginWindow.toString().toStdString());
            EXPECT_EQ (pluginWindow, expected);
            ASSERT_NE (editor->getPeer(), nullptr);
            EXPECT_EQ (editor->getPeer()->getBounds().getWidth(), expected.getWidth());
            EXPECT_EQ (editor->getPeer()->getBounds().getHeight(), expected.getHeight());

            // The editor is destroyed and the loop run briefly before the next scale opens a new
            // one.
            editor = nullptr;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        }

        RecordProperty ("xErrors", kelto::test::XErrorCounter::total());
    }
} // namespace

// Set by `main` before any test runs; `getFormat` dereferences it with no check.
juce::LV2PluginFormat* format = nullptr;

juce::LV2PluginFormat& getFormat()
{
    return *format;
}
} // namespace kelto::lv2::test

int main (int argc, char** argv)
{
    // Google Test first takes its own flags out of argv.
    testing::InitGoogleTest (&argc, argv);
    // JUCE's GUI side is set up before the format is created, and both live until every test has
    // run.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::LV2PluginFormat lv2;
    kelto::lv2::test::format = &lv2;
    return RUN_ALL_TESTS();
}
