// The editor from the keyboard, embedded in the host's window through the SDK's hosting classes:
// a user's clicks and keys (xdotool) on an X server of the test's own, the host's side of every
// edit, and the keys that the editor leaves to the host.
#include "EditLog.h"
#include "EditorHost.h"
#include "tests/support/FactoryPresetTable.h"
#include "tests/support/ParameterNumbers.h"
#include "tests/support/XKeyboard.h"

namespace kelto::vst3::test
{
namespace
{
    using namespace Steinberg;
    using namespace std::chrono_literals;
    using kelto::test::bypassNumber;
    using kelto::test::freqNumber;
    using kelto::test::mixNumber;

    class EditorKeyboard : public EditorWindow
    {
    protected:
        std::string text (Vst::ParamID id)
        {
            auto& controller = instance->getController();
            Vst::String128 s {};
            controller.getParamStringByValue (id, controller.getParamNormalized (id), s);
            std::string result;
            for (auto* c = s; *c != 0; ++c)
                result += (char) *c;
            return result;
        }
    };

    TEST_F (EditorKeyboard, KeysReachTheControlsInReadingOrderAndTheHostAsGestures)
    {
        auto& controller = instance->getController();
        kelto::vst3::EditLog edits;
        ASSERT_EQ (controller.setComponentHandler (&edits), kResultOk);
        kelto::test::HostKeys hostKeys (hostWindow->display, hostWindow->window);
        frame().onHostEvent = [&hostKeys] (XEvent& e) { hostKeys.record (e); };

        auto view = createView();
        ASSERT_NE (view, nullptr);
        ASSERT_TRUE (attach (*view));
        frame().pumpFor (800ms);
        const auto pump = [this] { frame().pumpFor (20ms); };
        using kelto::test::keys;
        using kelto::test::xdotool;

        // A click on the background gives the editor the keys: Tab, Tab is bypass; Space is one
        // gesture that switches it on.
        ASSERT_TRUE (xdotool (
            kelto::test::clickThenKeys (hostWindow->window, 150, 200, { "Tab", "Tab", "space" }), pump));
        EXPECT_EQ (controller.getParamNormalized (bypassNumber), 1.0);
        EXPECT_EQ (edits.begins[bypassNumber], 1);
        EXPECT_EQ (edits.ends[bypassNumber], 1);

        // Tab is the frequency: Up moves it by a hundredth of its travel, Home and End to its
        // ends, each press one gesture.
        edits.clear();
        const auto before = controller.getParamNormalized (freqNumber);
        ASSERT_TRUE (xdotool (keys ({ "Tab", "Up" }), pump));
        EXPECT_NEAR (controller.getParamNormalized (freqNumber) - before, 0.01, 2.0e-4);
        ASSERT_TRUE (xdotool (keys ({ "Home" }), pump));
        EXPECT_EQ (text (freqNumber), "1.0 Hz");
        ASSERT_TRUE (xdotool (keys ({ "End" }), pump));
        EXPECT_EQ (text (freqNumber), "5.00 kHz");
        EXPECT_EQ (edits.begins[freqNumber], 3);
        EXPECT_EQ (edits.ends[freqNumber], 3);
        EXPECT_GE (edits.values[freqNumber], 3);
        EXPECT_EQ (edits.begins.size(), 1u) << "another parameter moved";

        // Keys the editor does not use are the host's: they reach its window, those it uses do
        // not.
        hostKeys.pressed.clear();
        ASSERT_TRUE (xdotool (keys ({ "a", "ctrl+z", "Down" }), pump));
        EXPECT_EQ (hostKeys.pressed, (std::vector<std::string> { "a", "Control_L", "ctrl+z" }));

        // Tab is the mix: Home sets it to 0 %.
        ASSERT_TRUE (xdotool (keys ({ "Tab", "Home" }), pump));
        EXPECT_EQ (text (mixNumber), "0 %");

        // Back three to the preset list: Space opens it, the arrows and Enter choose.
        const auto& chosen = kelto::test::factoryPresets[2];
        ASSERT_TRUE (xdotool (keys ({ "shift+Tab", "shift+Tab", "shift+Tab", "space" }), pump, 40));
        ASSERT_TRUE (xdotool (keys ({ "Down", "Down", "Return" }), pump, 40));
        EXPECT_EQ (text (freqNumber), std::to_string ((int) chosen.freq) + ".0 Hz") << chosen.name;
        EXPECT_EQ (text (mixNumber), std::to_string ((int) chosen.mix) + " %") << chosen.name;

        closeView (view, 200ms);
        controller.setComponentHandler (nullptr);
    }
} // namespace
} // namespace kelto::vst3::test
