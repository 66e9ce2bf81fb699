/*
 * Drives the ring editor the way a user and a host would and checks what it shows. A Controls scan
 * sorts the editor's children by type, finds knobs by caption and meters by position, and tests
 * build it again after the processor or editor changes. ProgramSpy sits between the editor and the
 * processor and records each program the editor asks for before passing the request on. The render
 * tests draw the editor to an image and probe pixels against the shared theme record, which a test
 * may change only if it puts it back.
 */
#include "UiTestSupport.h"
#include "plugin/ParameterIDs.h"

#include "plugin/PluginEditor.h"
#include "plugin/Presets.h"
#include "tests/support/EditorLayout.h"
#include "tests/support/EditorSize.h"
#include "tests/support/ProcessorDriving.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

namespace
{
using kelto::ui::LabeledKnob;
using kelto::ui::MeterComponent;

/** Records the program calls the editor makes, then lets the processor apply them. */
struct ProgramSpy : RingProcessor
{
    void setCurrentProgram (int index) override
    {
        // The index is logged before the base call, so the call is recorded whatever the base then
        // does with it.
        calls.push_back (index);
        RingProcessor::setCurrentProgram (index);
    }

    // Holds one index per call, in call order; tests clear it before each action they check.
    std::vector<int> calls;
};

/** The editor's controls as a user finds them: knobs by their captions, the one selector, the
    button by its text, and the meters from left to right, input first. */
struct Controls
{
    // Puts each direct child into one list by its type and skips a child of any other type;
    // controls nested inside a knob are not seen here.
    explicit Controls (RingEditor& editor)
    {
        for (auto* c : editor.getChildren())
        {
            // The casts run in this order and stop at the first match, so a child is only ever in
            // one list.
            if (auto* knob = dynamic_cast<LabeledKnob*> (c))
                knobs.push_back (knob);
            else if (auto* box = dynamic_cast<juce::ComboBox*> (c))
                presetBoxes.push_back (box);
            else if (auto* button = dynamic_cast<juce::TextButton*> (c))
                buttons.push_back (button);
            else if (auto* meter = dynamic_cast<MeterComponent*> (c))
                meters.push_back (meter);
        }

        // Children come in the editor's own order, so the meters are sorted by x; index 0 is then
        // the leftmost, which inputMeter reads as the input.
        std::sort (meters.begin(), meters.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });
    }

    // Returns the text of the knob's first Label child, or an empty string when it has none, which
    // no caption lookup will match.
    static juce::String captionOf (LabeledKnob& knob)
    {
        for (auto* c : knob.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (c))
                return label->getText();
        return {};
    }

    // Throws rather than falling through, so a renamed caption fails the test with that caption in
    // the message.
    LabeledKnob& knob (const juce::String& caption) const
    {
        for (auto* k : knobs)
            if (captionOf (*k) == caption)
                return *k;
        throw std::logic_error ("no knob captioned " + caption.toStdString());
    }

    // Returns the first Slider among the knob's children and throws when there is none.
    static juce::Slider& sliderOf (LabeledKnob& knob)
    {
        for (auto* c : knob.getChildren())
            if (auto* slider = dynamic_cast<juce::Slider*> (c))
                return *slider;
        throw std::logic_error ("a knob without a slider");
    }

    // These throw unless the editor holds exactly one control of that kind; the meter accessors
    // throw out_of_range when fewer than two meters were found.
    juce::ComboBox& presetBox() const { return *only (presetBoxes); }
    juce::TextButton& bypassButton() const { return *only (buttons); }
    MeterComponent& inputMeter() const { return *meters.at (0); }
    MeterComponent& outputMeter() const { return *meters.at (1); }

    // Returns the single element and throws for none or several, so a duplicated control is caught
    // instead of the first one being used.
    template <typename T>
    static T* only (const std::vector<T*>& found)
    {
        if (found.size() != 1)
            throw std::logic_error ("expected exactly one control of a kind");
        return found.front();
    }

    std::vector<LabeledKnob*> knobs;
    std::vector<juce::ComboBox*> presetBoxes;
    std::vector<juce::TextButton*> buttons;
    std::vector<MeterComponent*> meters;
};

// Builds a fresh Controls on every call, so it reads the sliders the editor holds at that moment.
double knobValue (RingEditor& editor, const char* caption)
{
    return Controls::sliderOf (Controls (editor).knob (caption)).getValue();
}

using kelto::test::rawValue;

TEST (RingEditor, LaysOutChildrenAtFixedSize)
{
    RingProcessor processor;
    RingEditor editor (processor);

    EXPECT_EQ (editor.getWidth(), kelto::test::editorWidth);
    EXPECT_EQ (editor.getHeight(), kelto::test::editorHeight);
    EXPECT_FALSE (editor.isResizable());

    const Controls controls (editor);
    ASSERT_EQ (controls.knobs.size(), 3u);
    ASSERT_EQ (controls.presetBoxes.size(), 1u);
    ASSERT_EQ (controls.buttons.size(), 1u);
    ASSERT_EQ (controls.meters.size(), 2u);
    EXPECT_EQ (controls.bypassButton().getButtonText(), "BYPASS");

    // In the layout's order.
    juce::Component* const components[] = { &controls.knob ("FREQUENCY"), &controls.knob ("MIX"),
                                            &controls.knob ("OUTPUT"),    &controls.presetBox(),
                                            &controls.bypassButton(),     &controls.inputMeter(),
                                            &controls.outputMeter() };
    // The component list and the layout table must pair up by index; this fails the build if their
    // counts differ, though it cannot catch a change of order.
    static_assert (std::size (components) == std::size (kelto::test::editorLayout));

    struct Case
    {
        const char* name;
        juce::Component& component;
        juce::Rectangle<int> bounds;
    };
    std::vector<Case> cases;

    // Pairs each component with the rectangle at the same index, keeping the area's name for the
    // trace.
    for (size_t i = 0; i < std::size (components); ++i)
    {
        const auto& area = kelto::test::editorLayout[i];
        cases.push_back ({ area.name, *components[i], { area.x, area.y, area.width, area.height } });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.component.getBounds(), c.bounds);
        EXPECT_TRUE (c.component.isVisible());
        EXPECT_TRUE (editor.getLocalBounds().contains (c.component.getBounds()));

        // Every pair is checked in both directions, so seven components give 42 intersection
        // tests.
        for (const auto& other : cases)
        {
            if (&other.component != &c.component)
            {
                EXPECT_FALSE (c.component.getBounds().intersects (other.component.getBounds())) << other.name;
            }
        }
    }
}

TEST (RingEditor, PresetSelectorListsFactoryPresetsAndShowsCurrentProgram)
{
    const auto& presets = Presets::getFactoryPresets();

    // Uses program 0 and a later one, so a selector that always showed its first item fails on the
    // second pass.
    for (int current : { 0, 3 })
    {
        SCOPED_TRACE (current);
        RingProcessor processor;
        processor.setCurrentProgram (current);
        RingEditor editor (processor);
        auto& box = Controls (editor).presetBox();

        ASSERT_EQ (box.getNumItems(), (int) presets.size());
        for (int i = 0; i < box.getNumItems(); ++i)
        {
            // Item IDs are the index plus one, because a ComboBox treats ID 0 as no selection;
            // program 3 therefore shows as ID 4.
            EXPECT_EQ (box.getItemId (i), i + 1);
            EXPECT_EQ (box.getItemText (i), presets[(size_t) i].name);
        }

        EXPECT_EQ (box.getSelectedId(), current + 1);
    }
}

TEST (RingEditor, OpeningDoesNotApplyAProgram)
{
    ProgramSpy processor;
    RingEditor editor (processor);
    // Only the editor was constructed, so any setCurrentProgram call made while opening would
    // appear in the spy.
    EXPECT_TRUE (processor.calls.empty());
    EXPECT_NEAR (knobValue (editor, "FREQUENCY"), 220.0, 1.0e-3); // parameter default, not preset 0
}

TEST (RingEditor, PickingAPresetSelectsItsProgramAndMovesTheKnobs)
{
    const auto& presets = Presets::getFactoryPresets();
    ProgramSpy processor;
    RingEditor editor (processor);
    auto& box = Controls (editor).presetBox();

    // Item 1 is already shown, so it is picked last, after moving away from it.
    for (int id : { 2, 3, 4, 5, 6, 1 })
    {
        SCOPED_TRACE (id);
        // The spy is cleared for each pick, so the check below sees only the calls that this one
        // selection makes.
        processor.calls.clear();

        // The synchronous notification runs the editor's change handler inside this call, so the
        // spy is already filled when the checks run.
        box.setSelectedId (id, juce::sendNotificationSync);

        // Expects exactly one call, carrying the zero-based program index: ID 2 gives 1.
        ASSERT_EQ (processor.calls, std::vector<int> { id - 1 });
        EXPECT_EQ (processor.getCurrentProgram(), id - 1);

        // Each preset's values are in FREQUENCY, MIX, OUTPUT order, which matches the captions
        // below.
        const auto& values = presets[(size_t) id - 1].values;
        const char* captions[] = { "FREQUENCY", "MIX", "OUTPUT" };
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR (knobValue (editor, captions[i]), values[i].second, 0.01) << values[i].first;
    }
}

TEST (RingEditor, ClearingTheSelectionDoesNothing)
{
    ProgramSpy processor;
    RingEditor editor (processor);
    // ID 0 empties the selection; the editor must send no program for it, where ID minus one would
    // be -1.
    Controls (editor).presetBox().setSelectedId (0, juce::sendNotificationSync);
    EXPECT_TRUE (processor.calls.empty());
}

TEST (RingEditor, HostProgramChangeMovesKnobsButNotTheSelector)
{
    RingProcessor processor;
    RingEditor editor (processor);

    processor.setCurrentProgram (4); // "Clangorous", as a host would

    // The selector keeps showing ID 1, which is program 0, while the knobs follow the parameters
    // that the program change wrote.
    EXPECT_EQ (Controls (editor).presetBox().getSelectedId(), 1);
    EXPECT_NEAR (knobValue (editor, "FREQUENCY"), 1500.0, 0.01);
    EXPECT_NEAR (knobValue (editor, "MIX"), 60.0, 0.01);
    EXPECT_NEAR (knobValue (editor, "OUTPUT"), -3.0, 0.01);
}

TEST (RingEditor, BypassButtonAndParameterFollowEachOther)
{
    RingProcessor processor;
    RingEditor editor (processor);
    auto& button = Controls (editor).bypassButton();
    auto* bypass = processor.apvts.getParameter (ID::bypass);

    // A real click toggles the button's state, so the lambda below stands in for a click by
    // flipping that state directly.
    EXPECT_TRUE (button.getClickingTogglesState());
    EXPECT_FALSE (button.getToggleState());

    // A click flips the toggle and reports it to the button's listeners, synchronously.
    const auto click = [&button]
    { button.setToggleState (! button.getToggleState(), juce::sendNotificationSync); };

    click();
    EXPECT_TRUE (button.getToggleState());
    // The toggle reaches the parameter as a raw value: on is 1, off is 0.
    EXPECT_EQ (rawValue (processor, ID::bypass), 1.0f);

    click();
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (rawValue (processor, ID::bypass), 0.0f);

    // Host automation on the message thread reaches the button at once.
    bypass->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (button.getToggleState());

    bypass->setValueNotifyingHost (0.0f);
    EXPECT_FALSE (button.getToggleState());
}

TEST (RingEditor, RepaintsOnItsOwnTimer)
{
    RingProcessor processor;
    RingEditor editor (processor);
    EXPECT_TRUE (editor.isTimerRunning());
    // 66 ms between repaints is about 15 frames a second.
    EXPECT_EQ (editor.getTimerInterval(), 66);
}

// leftmostX starts at the int maximum and keeps it when no ink is found, so an empty area also
// fails the left-edge check.
struct TextInk
{
    int pixels = 0;
    int leftmostX = std::numeric_limits<int>::max();
};

/** Finds the pixels of one text colour (anti-aliasing aside) inside an area. */
TextInk findInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    TextInk ink;
    // Visits every pixel in the area; a pixel counts as ink when its channel distance to the
    // colour is at most 24, which lets anti-aliased edges through.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (kelto::test::channelDistance (image.getPixelAt (x, y), colour) <= 24)
            {
                ++ink.pixels;
                ink.leftmostX = juce::jmin (ink.leftmostX, x);
            }
    return ink;
}

TEST (RingEditor, RendersTheDesignedWindow)
{
    const auto& t = kelto::ui::mutableTheme();
    RingProcessor processor;
    // With silent input and a full-scale output peak, the input meter draws empty and the output
    // meter draws full.
    processor.levels.inputPeak = 0.0f;
    processor.levels.outputPeak = 1.0f;
    RingEditor editor (processor);

    auto& outputMeter = Controls (editor).outputMeter();
    // Both meter timers are stopped so nothing moves during the snapshot; the output meter's
    // callback is then run once by hand to take in the peak set above.
    outputMeter.stopTimer();
    Controls (editor).inputMeter().stopTimer();
    outputMeter.timerCallback();

    const auto image = kelto::test::snapshot (editor);
    ASSERT_EQ (image.getWidth(), kelto::test::editorWidth);
    ASSERT_EQ (image.getHeight(), kelto::test::editorHeight);

    // Writes the rendered window as a PNG for inspection; the old file is deleted first so a
    // failed write cannot leave a stale image behind.
    const auto artefacts = juce::File (KELTO_TEST_ARTEFACTS_DIR);
    ASSERT_TRUE (artefacts.createDirectory().wasOk());
    const auto png = artefacts.getChildFile ("editor.png");
    png.deleteFile();
    {
        juce::FileOutputStream out (png);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    // Single pixels whose colour the design fixes: both corners, a knob body, an empty meter
    // trough and a full meter bar.
    const struct
    {
        const char* name;
        int x, y;
        juce::Colour expected;
    } points[] = {
        { "top-left corner, outside the glow", 0, 0, t.background },
        { "bottom-right corner", kelto::test::editorWidth - 1, kelto::test::editorHeight - 1, t.background },
        { "frequency knob body centre", 306, 180, juce::Colour (0xff2e2e32) },
        { "input meter trough above its empty bar", 630, 150, t.track },
        { "output meter bar at full scale", 674, 300, t.danger },
    };

    for (const auto& p : points)
    {
        SCOPED_TRACE (p.name);
        EXPECT_EQ (image.getPixelAt (p.x, p.y), p.expected);
    }

    // The knobs' value boxes take this look-and-feel: no outline and text in the theme's colour.
    for (auto box : { juce::Rectangle<int> (270, 264, 72, 16), juce::Rectangle<int> (126, 396, 72, 16) })
    {
        SCOPED_TRACE (box.toString());
        // Three corners of each value box must have a brightness of at most 0.12, which a lighter
        // outline would break, while the box still holds more than ten pixels of text.
        for (auto edge : { box.getTopLeft(),
                           box.getBottomLeft().translated (0, -1),
                           box.getTopRight().translated (-1, 0) })
            EXPECT_LE (image.getPixelAt (edge.x, edge.y).getBrightness(), 0.12f);
        EXPECT_GT (findInk (image, box, t.text).pixels, 10);
    }

    // The teal glow lightens the background around its centre.
    const auto glow = image.getPixelAt (420, 150);
    // The glow pixel must be at least 9 green levels above the background and greener than it is
    // red.
    EXPECT_GT (glow.getGreen(), t.background.getGreen() + 8);
    EXPECT_GT (glow.getGreen(), glow.getRed());

    // Each header line is found by its colour within its area; its leftmost ink within 3 pixels of
    // the area's left edge shows it is left-justified rather than centred.
    const struct
    {
        const char* name;
        juce::Rectangle<int> area;
        juce::Colour colour;
    } texts[] = {
        { "brand", { 20, 16, 60, 14 }, t.accent },
        { "title", { 20, 28, 360, 30 }, t.text },
        { "subtitle", { 20, 58, 360, 16 }, t.textFaint },
    };

    for (const auto& text : texts)
    {
        SCOPED_TRACE (text.name);
        const auto ink = findInk (image, text.area, text.colour);
        EXPECT_GT (ink.pixels, 10);
        EXPECT_LE (ink.leftmostX, text.area.getX() + 3); // left-justified
    }
}

TEST (RingEditor, EditorsShareOneThemeRecord)
{
    // Two processors, so that the two editors share nothing but the theme record.
    RingProcessor firstProcessor, secondProcessor;
    RingEditor first (firstProcessor), second (secondProcessor);

    auto& theme = kelto::ui::mutableTheme();
    // The same address on each call shows there is one record, not a copy per call.
    EXPECT_EQ (&theme, &kelto::ui::mutableTheme());

    // A change to the record shows in both windows at their next paint.
    const auto saved = theme.background;
    theme.background = juce::Colour (0xff203040);
    const auto firstCorner = kelto::test::snapshot (first).getPixelAt (0, 0);
    const auto secondCorner = kelto::test::snapshot (second).getPixelAt (0, 0);
    // The colour is put back before any check, so the shared record is as it was for the tests
    // that follow even when a check fails.
    theme.background = saved;

    EXPECT_EQ (firstCorner, juce::Colour (0xff203040));
    EXPECT_EQ (secondCorner, juce::Colour (0xff203040));
}
} // namespace
