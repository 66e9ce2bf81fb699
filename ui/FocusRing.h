#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace kelto::ui
{
/** An outline in the theme's accent around the control that has the keyboard focus, shown only
    while the keyboard is in use: a key typed on a control shows it, a mouse press anywhere in
    the container hides it, so a mouse user never sees it.

    It lies over the container's children, takes no clicks and is no element for a screen
    reader. The container adds it last and lists its focusable controls in order with watch(). */
class FocusRing : public juce::Component, private juce::FocusChangeListener
{
public:
    explicit FocusRing (juce::Component& container);
    ~FocusRing() override;

    /** Follows this child of the container (or the focusable part inside it); the ring goes
        around the given part of it (in its own coordinates), or around all of it. */
    void watch (juce::Component& control, std::function<juce::Rectangle<int>()> outlinedArea = nullptr);

    /** Puts the ring around the focused control, if the keyboard is in use. */
    void update();

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    /** Whether a key typed since the last mouse press made the focus visible. */
    bool isShowingFocus() const { return keyboardInUse; }

private:
    /** Hears the keys of the container and of each control; uses none. */
    struct KeyWatch : juce::KeyListener
    {
        explicit KeyWatch (FocusRing& r) : ring (r) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
        FocusRing& ring;
    };

    void globalFocusChanged (juce::Component* focused) override;

    juce::Component& owner;
    struct Watched
    {
        juce::Component::SafePointer<juce::Component> control;
        std::function<juce::Rectangle<int>()> outlinedArea;
    };

    std::vector<Watched> controls;
    bool keyboardInUse = false;
    KeyWatch keyWatch { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusRing)
};
} // namespace kelto::ui
