// The editor as a keyboard user and a screen reader meet it: the framework's accessibility
// handlers (the ones its Windows bridge serves to UI Automation) and keys through the window's
// own peer. Both need the editor in a window, so these suites run under xvfb-run.
#include "UiTestSupport.h"
#include "plugin/ParameterIDs.h"
#include "plugin/PluginEditor.h"
#include "plugin/Presets.h"
#include "tests/support/ProcessorDriving.h"
#include "ui/FocusRing.h"
#include "ui/LabeledKnob.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <vector>

#include <dlfcn.h>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using kelto::test::rawValue;
using Role = juce::AccessibilityRole;

// The framework opens Xlib at run time and closes it at exit, after which LeakSanitizer takes the
// caches that Xlib's own globals held for leaks. A host that links Xlib keeps it loaded; so does
// this program.
[[maybe_unused]] void* const keepXlibLoaded = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NODELETE);

/** Runs what is waiting on the message queue (the desktop tells focus listeners later). */
void pumpMessages()
{
    for (int i = 0; i < 200 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** What a host hears: the begin and end of each gesture, and each value, per parameter index. */
struct HostLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        ++values[index];
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        ++begins[index];
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ++ends[index];
    }

    void clear()
    {
        begins.clear();
        ends.clear();
        values.clear();
    }

    std::map<int, int> begins, ends, values;
};

int indexOf (RingProcessor& processor, const char* id)
{
    return processor.apvts.getParameter (id)->getParameterIndex();
}

/** The editor open in a window of its own, as a host shows it. */
struct OpenEditor
{
    OpenEditor()
    {
        processor.addListener (&host);
        editor = std::make_unique<RingEditor> (processor);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pumpMessages();
    }

    ~OpenEditor()
    {
        editor = nullptr;
        processor.removeListener (&host);
    }

    juce::ComponentPeer& peer() const { return *editor->getPeer(); }

    /** Gives the window the X keyboard focus again if the server moved it (the framework then
        takes no focus at all), as a user's click on the window would. */
    void keepWindowFocused() const
    {
        for (int i = 0; i < 50 && ! peer().isFocused(); ++i)
        {
            peer().grabFocus();
            pumpMessages();
            juce::Thread::sleep (10);
        }
    }

    /** Types a key as the window's peer hands it on; says whether the editor used it. */
    bool press (const juce::KeyPress& key) const
    {
        keepWindowFocused();
        juce::ModifierKeys::currentModifiers = key.getModifiers();
        const auto used = peer().handleKeyPress (key);
        juce::ModifierKeys::currentModifiers = {};
        pumpMessages();
        return used;
    }

    bool press (int keyCode, juce::ModifierKeys mods = {}) const
    {
        return press (juce::KeyPress (keyCode, mods, 0));
    }

    void click (juce::Point<float> where) const
    {
        const auto time = juce::Time::currentTimeMillis();
        const auto down = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        keepWindowFocused();
        auto& p = peer();
        p.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, down, 0.0f, 0.0f, time);
        p.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, {}, 0.0f, 0.0f, time + 10);
        pumpMessages();
    }

    /** The editor's child that holds the keyboard focus (a knob for its slider). */
    juce::Component* focusedControl() const
    {
        for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr;
             c = c->getParentComponent())
            if (c->getParentComponent() == editor.get())
                return c;
        return nullptr;
    }

    /** The title a screen reader says for the control with the keyboard focus. */
    juce::String focusedTitle() const
    {
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
            if (auto* handler = focused->getAccessibilityHandler())
                return handler->getTitle();
        return "(nothing)";
    }

    kelto::ui::FocusRing& ring() const
    {
        for (auto* c : editor->getChildren())
            if (auto* r = dynamic_cast<kelto::ui::FocusRing*> (c))
                return *r;
        throw std::logic_error ("no focus ring");
    }

    RingProcessor processor;
    HostLog host;
    std::unique_ptr<RingEditor> editor;
};

bool haveDisplay()
{
    return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

struct Element
{
    juce::String title;
    Role role;
    juce::AccessibilityHandler* handler;
};

/** The accessibility tree below a handler, depth first, as a screen reader walks it. */
void walk (juce::AccessibilityHandler& handler, std::vector<Element>& out)
{
    for (auto* child : handler.getChildren())
    {
        out.push_back ({ child->getTitle(), child->getRole(), child });
        walk (*child, out);
    }
}

std::vector<Element> elementsOf (RingEditor& editor)
{
    std::vector<Element> elements;
    if (auto* root = editor.getAccessibilityHandler())
        walk (*root, elements);
    return elements;
}

juce::AccessibilityHandler& element (RingEditor& editor, const juce::String& title)
{
    for (const auto& e : elementsOf (editor))
        if (e.title == title)
            return *e.handler;
    throw std::logic_error ("no element titled " + title.toStdString());
}

juce::String valueText (const juce::AccessibilityHandler& handler)
{
    if (auto* value = handler.getValueInterface())
        return value->getCurrentValueAsString();
    return "(no value)";
}

const char* roleName (Role role)
{
    switch (role)
    {
        case Role::group:
            return "group";
        case Role::comboBox:
            return "combo box";
        case Role::button:
            return "button";
        case Role::toggleButton:
            return "toggle button";
        case Role::slider:
            return "slider";
        case Role::progressBar:
            return "progress bar";
        case Role::staticText:
            return "static text";
        default:
            return "other";
    }
}

class EditorAccessibility : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "needs an X server";
    }
};

TEST_F (EditorAccessibility, EveryControlIsATitledElementWithItsRoleAndItsOwnValueText)
{
    OpenEditor open;
    auto& editor = *open.editor;

    auto* root = editor.getAccessibilityHandler();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getRole(), Role::group);
    EXPECT_EQ (root->getTitle(), open.processor.getName());

    const struct
    {
        const char* title;
        Role role;
        const char* value;
        bool tabStop;
    } expected[] = {
        { "Preset", Role::comboBox, "Slow Tremolo", true },
        { "Bypass", Role::button, "Off", true },
        { "Frequency", Role::slider, "220.0 Hz", true },
        { "Mix", Role::slider, "100 %", true },
        { "Output", Role::slider, "0.0 dB", true },
        { "Input level", Role::progressBar, "silent", false },
        { "Output level", Role::progressBar, "silent", false },
    };

    // Exactly these, in reading order: no caption, value box, container or empty name besides.
    const auto elements = elementsOf (editor);
    std::printf ("%s \"%s\"\n", roleName (root->getRole()), root->getTitle().toRawUTF8());
    for (const auto& e : elements)
        std::printf ("  %s \"%s\" value \"%s\"%s\n",
                     roleName (e.role),
                     e.title.toRawUTF8(),
                     valueText (*e.handler).toRawUTF8(),
                     e.handler->getCurrentState().isCheckable() ? " (a toggle)" : "");
    ASSERT_EQ (elements.size(), std::size (expected));

    for (size_t i = 0; i < elements.size(); ++i)
    {
        const auto& e = elements[i];
        const auto& x = expected[i];
        SCOPED_TRACE (x.title);
        EXPECT_EQ (e.title, x.title);
        EXPECT_EQ (e.role, x.role);
        EXPECT_EQ (valueText (*e.handler), x.value);
        EXPECT_EQ (e.handler->getComponent().getWantsKeyboardFocus(), x.tabStop);
        // Every element is reachable by a screen reader, each under the window's group.
        EXPECT_TRUE (e.handler->getCurrentState().isFocusable());
        EXPECT_EQ (e.handler->getParent(), root);
    }

    // The bypass button is a toggle (a button with a toggle state, as UI Automation has it).
    const auto& bypass = *elements[1].handler;
    EXPECT_TRUE (bypass.getCurrentState().isCheckable());
    EXPECT_FALSE (bypass.getCurrentState().isChecked());
    EXPECT_TRUE (bypass.getActions().contains (juce::AccessibilityActionType::toggle));
}

TEST_F (EditorAccessibility, AValueSetThroughTheHandlerReachesTheParameterAndTheHostAsOneGesture)
{
    const struct
    {
        const char* title;
        const char* id;
        juce::String typed; // set as text when not empty, else as a number
        double number;
        float expectedRaw;
        const char* expectedText;
    } cases[] = {
        { "Frequency", ID::freq, {}, 440.0, 440.0f, "440.0 Hz" },
        { "Frequency", ID::freq, "1.5k", 0.0, 1500.0f, "1.50 kHz" },
        { "Mix", ID::mix, {}, 40.0, 40.0f, "40 %" },
        { "Output", ID::output, {}, -6.0, -6.0f, "-6.0 dB" },
    };

    OpenEditor open;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.title) + " " + (c.typed.isEmpty() ? juce::String (c.number) : c.typed));
        open.host.clear();
        auto& handler = element (*open.editor, c.title);
        auto* value = handler.getValueInterface();
        ASSERT_NE (value, nullptr);
        EXPECT_FALSE (value->isReadOnly());

        if (c.typed.isEmpty())
            value->setValue (c.number);
        else
            value->setValueAsString (c.typed);

        EXPECT_NEAR (rawValue (open.processor, c.id), c.expectedRaw, 0.01f);
        EXPECT_EQ (value->getCurrentValueAsString(), c.expectedText);

        const auto index = indexOf (open.processor, c.id);
        EXPECT_EQ (open.host.begins[index], 1);
        EXPECT_EQ (open.host.ends[index], 1);
        EXPECT_GE (open.host.values[index], 1);
    }
}

TEST_F (EditorAccessibility, TheBypassToggleSwitchesTheParameterAndSaysItsState)
{
    OpenEditor open;
    auto& handler = element (*open.editor, "Bypass");
    const auto index = indexOf (open.processor, ID::bypass);

    for (const bool on : { true, false })
    {
        SCOPED_TRACE (on ? "on" : "off");
        open.host.clear();
        ASSERT_TRUE (handler.getActions().invoke (juce::AccessibilityActionType::toggle));
        pumpMessages();

        EXPECT_EQ (rawValue (open.processor, ID::bypass), on ? 1.0f : 0.0f);
        EXPECT_EQ (handler.getCurrentState().isChecked(), on);
        EXPECT_EQ (valueText (handler), on ? "On" : "Off");
        EXPECT_EQ (open.host.begins[index], 1);
        EXPECT_EQ (open.host.ends[index], 1);
    }
}

TEST_F (EditorAccessibility, MetersAreReadOnlyAndSayTheLevelTheBarShows)
{
    const struct
    {
        float inputPeak, outputPeak;
        const char* inputText;
        const char* outputText;
    } cases[] = {
        { 0.5f, 0.0f, "-6.0 dB", "silent" },
        { 1.0f, 0.0005f, "0.0 dB", "silent" }, // -66 dB is below the bar's floor
        { 0.1f, 0.25f, "-20.0 dB", "-12.0 dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.inputText);
        OpenEditor open;
        open.processor.levels.inputPeak = c.inputPeak;
        open.processor.levels.outputPeak = c.outputPeak;

        for (auto* child : open.editor->getChildren())
            if (auto* meter = dynamic_cast<kelto::ui::MeterComponent*> (child))
                meter->timerCallback(); // one tick: the bar rises at once

        auto& input = element (*open.editor, "Input level");
        auto& output = element (*open.editor, "Output level");
        EXPECT_EQ (valueText (input), c.inputText);
        EXPECT_EQ (valueText (output), c.outputText);

        ASSERT_NE (input.getValueInterface(), nullptr);
        EXPECT_TRUE (input.getValueInterface()->isReadOnly());
        input.getValueInterface()->setValue (-30.0);
        EXPECT_EQ (valueText (input), c.inputText);
    }
}

class EditorKeyboard : public EditorAccessibility
{
};

TEST_F (EditorKeyboard, TabGoesThroughTheControlsInReadingOrderBothWays)
{
    OpenEditor open;
    // A click on the background gives the editor the keys; Tab enters from the front.
    open.click ({ 150.0f, 200.0f });
    ASSERT_TRUE (open.editor->hasKeyboardFocus (false));

    const juce::StringArray order { "Preset", "Bypass", "Frequency", "Mix", "Output", "Preset" };
    for (const auto& title : order)
    {
        EXPECT_TRUE (open.press (juce::KeyPress::tabKey));
        EXPECT_EQ (open.focusedTitle(), title);
    }

    const juce::StringArray backwards { "Output", "Mix", "Frequency", "Bypass", "Preset", "Output" };
    for (const auto& title : backwards)
    {
        EXPECT_TRUE (open.press (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier));
        EXPECT_EQ (open.focusedTitle(), title);
    }
}

TEST_F (EditorKeyboard, KnobKeysMoveByStepsOfTheTravelEachPressOneGesture)
{
    using K = juce::KeyPress;
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    const struct
    {
        const char* name;
        int key;
        juce::ModifierKeys mods;
        double step; // of the normalised travel
    } cases[] = {
        { "Up", K::upKey, {}, kelto::ui::LabeledKnob::keyStep },
        { "Right", K::rightKey, {}, kelto::ui::LabeledKnob::keyStep },
        { "Down", K::downKey, {}, -kelto::ui::LabeledKnob::keyStep },
        { "Left", K::leftKey, {}, -kelto::ui::LabeledKnob::keyStep },
        { "Shift+Up", K::upKey, shift, kelto::ui::LabeledKnob::fineKeyStep },
        { "Shift+Down", K::downKey, shift, -kelto::ui::LabeledKnob::fineKeyStep },
        { "Page Up", K::pageUpKey, {}, kelto::ui::LabeledKnob::pageKeyStep },
        { "Page Down", K::pageDownKey, {}, -kelto::ui::LabeledKnob::pageKeyStep },
    };

    OpenEditor open;
    auto* freq = open.processor.apvts.getParameter (ID::freq);
    const auto index = indexOf (open.processor, ID::freq);
    open.click ({ 306.0f, 180.0f }); // the frequency knob's body
    ASSERT_EQ (open.focusedTitle(), "Frequency");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        open.host.clear();
        const auto before = freq->getValue();

        EXPECT_TRUE (open.press (c.key, c.mods));

        // The slider snaps to the parameter's 0.01 Hz interval, a hair of the travel.
        EXPECT_NEAR (freq->getValue() - before, c.step, 2.0e-4);
        EXPECT_EQ (open.host.begins[index], 1);
        EXPECT_EQ (open.host.ends[index], 1);
        EXPECT_GE (open.host.values[index], 1);
    }

    const struct
    {
        int key;
        const char* text;
    } ends[] = { { K::homeKey, "1.0 Hz" }, { K::endKey, "5.00 kHz" } };

    for (const auto& e : ends)
    {
        SCOPED_TRACE (e.text);
        EXPECT_TRUE (open.press (e.key));
        EXPECT_EQ (valueText (element (*open.editor, "Frequency")), e.text);
    }

    // Every press moves, also where the skew packs the travel tight; a hundred cross it all.
    EXPECT_TRUE (open.press (K::homeKey));
    EXPECT_TRUE (open.press (K::upKey));
    EXPECT_GT (rawValue (open.processor, ID::freq), 1.0f);
    EXPECT_TRUE (open.press (K::homeKey));
    for (int i = 0; i < 100; ++i)
        open.press (K::upKey);
    EXPECT_EQ (valueText (element (*open.editor, "Frequency")), "5.00 kHz");
}

TEST_F (EditorKeyboard, KeysTheEditorDoesNotUseGoBackToTheHost)
{
    OpenEditor open;
    open.click ({ 306.0f, 180.0f });
    ASSERT_EQ (open.focusedTitle(), "Frequency");
    const auto before = rawValue (open.processor, ID::freq);

    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    EXPECT_FALSE (open.press (juce::KeyPress ('z', ctrl, 'z'))); // the host's undo
    EXPECT_FALSE (open.press (juce::KeyPress::upKey, ctrl));     // arrows with modifiers
    EXPECT_FALSE (open.press (juce::KeyPress ('a', {}, 'a')));   // a letter
    EXPECT_FALSE (open.press (juce::KeyPress::spaceKey));        // the host's transport
    EXPECT_EQ (rawValue (open.processor, ID::freq), before);

    // With the editor itself focused (its background clicked) too.
    open.click ({ 150.0f, 200.0f });
    EXPECT_FALSE (open.press (juce::KeyPress::spaceKey));
    EXPECT_FALSE (open.press (juce::KeyPress::upKey));
}

TEST_F (EditorKeyboard, EnterTypesAValueAndEscapeLeavesItUnchanged)
{
    OpenEditor open;
    open.click ({ 306.0f, 180.0f });
    auto& slider = dynamic_cast<juce::Slider&> (*juce::Component::getCurrentlyFocusedComponent());
    const auto before = rawValue (open.processor, ID::freq);

    EXPECT_TRUE (open.press (juce::KeyPress::returnKey));
    auto* editorField = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    ASSERT_NE (editorField, nullptr) << "Enter opens the value box for typing";

    editorField->setText ("1k");
    EXPECT_TRUE (open.press (juce::KeyPress::escapeKey));
    EXPECT_EQ (rawValue (open.processor, ID::freq), before);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &slider) << "the keys go back to the knob";

    EXPECT_TRUE (open.press (juce::KeyPress::returnKey));
    editorField = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    ASSERT_NE (editorField, nullptr);
    editorField->setText ("1k");
    EXPECT_TRUE (open.press (juce::KeyPress::returnKey));
    EXPECT_NEAR (rawValue (open.processor, ID::freq), 1000.0f, 0.01f);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &slider);
}

TEST_F (EditorKeyboard, SpaceAndEnterSwitchBypassEachPressOneGesture)
{
    OpenEditor open;
    const auto index = indexOf (open.processor, ID::bypass);
    open.click ({ 150.0f, 200.0f });
    open.press (juce::KeyPress::tabKey);
    open.press (juce::KeyPress::tabKey);
    ASSERT_EQ (open.focusedTitle(), "Bypass");

    const struct
    {
        int key;
        float expected;
    } presses[] = { { juce::KeyPress::spaceKey, 1.0f },
                    { juce::KeyPress::spaceKey, 0.0f },
                    { juce::KeyPress::returnKey, 1.0f } };

    for (const auto& p : presses)
    {
        open.host.clear();
        EXPECT_TRUE (open.press (p.key));
        EXPECT_EQ (rawValue (open.processor, ID::bypass), p.expected);
        EXPECT_EQ (open.host.begins[index], 1);
        EXPECT_EQ (open.host.ends[index], 1);
    }
}

TEST_F (EditorKeyboard, ThePresetListOpensFromTheKeyboardAndArrowsChoose)
{
    const auto& presets = Presets::getFactoryPresets();
    OpenEditor open;
    open.click ({ 150.0f, 200.0f });
    open.press (juce::KeyPress::tabKey);
    ASSERT_EQ (open.focusedTitle(), "Preset");
    auto& box = dynamic_cast<juce::ComboBox&> (*juce::Component::getCurrentlyFocusedComponent());

    for (const auto& opener :
         { juce::KeyPress (juce::KeyPress::spaceKey),
           juce::KeyPress (juce::KeyPress::returnKey),
           juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::altModifier, 0) })
    {
        SCOPED_TRACE (opener.getTextDescription());
        EXPECT_TRUE (open.press (opener));
        pumpMessages();
        EXPECT_TRUE (box.isPopupActive());
        box.hidePopup();
        pumpMessages();
    }

    // Down on the closed list chooses the next preset, and the processor takes it.
    EXPECT_TRUE (open.press (juce::KeyPress::downKey));
    pumpMessages();
    EXPECT_EQ (valueText (element (*open.editor, "Preset")), presets[1].name);
    EXPECT_EQ (open.processor.getCurrentProgram(), 1);
    EXPECT_NEAR (rawValue (open.processor, ID::freq), presets[1].values[0].second, 0.01f);
}

/** The editor's picture, written for people to look at. */
juce::Image picture (RingEditor& editor, const juce::String& name)
{
    for (auto* child : editor.getChildren())
        if (auto* meter = dynamic_cast<kelto::ui::MeterComponent*> (child))
            meter->stopTimer();

    const auto image = kelto::test::snapshot (editor);
    const auto artefacts = juce::File (KELTO_TEST_ARTEFACTS_DIR);
    (void) artefacts.createDirectory();
    const auto png = artefacts.getChildFile (name + ".png");
    png.deleteFile();
    juce::FileOutputStream out (png);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return image;
}

int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int>* where = nullptr)
{
    int count = 0;
    juce::Rectangle<int> box;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
            {
                ++count;
                box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                    : box.getUnion (juce::Rectangle<int> (x, y, 1, 1));
            }
    if (where != nullptr)
        *where = box;
    return count;
}

TEST_F (EditorKeyboard, TheFocusShowsInTheAccentOnlyWhileTheKeyboardIsUsed)
{
    const auto accent = kelto::ui::mutableTheme().accent;
    OpenEditor open;
    const auto untouched = picture (*open.editor, "editor-no-focus");

    // A mouse user's look is unchanged: a click focuses the knob, and nothing more shows.
    open.click ({ 306.0f, 180.0f });
    ASSERT_EQ (open.focusedTitle(), "Frequency");
    EXPECT_FALSE (open.ring().isVisible());
    EXPECT_EQ (differingPixels (untouched, picture (*open.editor, "editor-mouse-focus")), 0);

    // From the keyboard, each control in turn shows an outline around itself and nowhere else.
    open.click ({ 150.0f, 200.0f });
    for (const auto* title : { "Preset", "Bypass", "Frequency", "Mix", "Output" })
    {
        SCOPED_TRACE (title);
        open.press (juce::KeyPress::tabKey);
        ASSERT_EQ (open.focusedTitle(), title);
        ASSERT_TRUE (open.ring().isVisible());

        auto* control = open.focusedControl();
        ASSERT_NE (control, nullptr);
        // Around the control: centred on it, hugging it (a knob's ring only as wide as it is tall).
        const auto ring = open.ring().getBounds();
        EXPECT_LE (ring.getCentre().getDistanceFrom (control->getBounds().getCentre()), 1);
        EXPECT_TRUE (control->getBounds().expanded (4).contains (ring)) << ring.toString();
        EXPECT_GE (ring.getHeight(), control->getHeight());

        const auto image = picture (*open.editor, juce::String ("editor-keyboard-focus-") + title);
        juce::Rectangle<int> changed;
        EXPECT_GT (differingPixels (untouched, image, &changed), 100);
        EXPECT_TRUE (open.ring().getBounds().contains (changed)) << changed.toString();
        const auto edge = open.ring().getBounds().reduced (1).getTopLeft().translated (6, 0);
        EXPECT_LE (kelto::test::channelDistance (image.getPixelAt (edge.x, edge.y), accent), 8);
    }

    // A click hides it again.
    open.click ({ 150.0f, 200.0f });
    EXPECT_FALSE (open.ring().isVisible());
}
} // namespace
