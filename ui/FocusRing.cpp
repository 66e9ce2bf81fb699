#include "FocusRing.h"

#include "Theme.h"

namespace kelto::ui
{
namespace
{
    constexpr int margin = 3;
    constexpr float thickness = 2.0f;
    constexpr float cornerSize = 4.0f;
} // namespace

FocusRing::FocusRing (juce::Component& container) : owner (container)
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setAccessible (false);
    setVisible (false);

    // Sees every press in the container, its children included, before they use it.
    owner.addMouseListener (this, true);
    owner.addKeyListener (&keyWatch);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FocusRing::~FocusRing()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    owner.removeKeyListener (&keyWatch);
    owner.removeMouseListener (this);

    for (auto& watched : controls)
        if (watched.control != nullptr)
            watched.control->removeKeyListener (&keyWatch);
}

void FocusRing::watch (juce::Component& control, std::function<juce::Rectangle<int>()> outlinedArea)
{
    controls.push_back ({ &control, std::move (outlinedArea) });
    // Key listeners of the focused component hear a key first, so this one sees the keys that
    // the control then uses (arrows on a knob) as well as the ones it leaves.
    control.addKeyListener (&keyWatch);
}

bool FocusRing::KeyWatch::keyPressed (const juce::KeyPress&, juce::Component*)
{
    if (! ring.keyboardInUse)
    {
        ring.keyboardInUse = true;
        ring.update();
    }

    return false;
}

void FocusRing::mouseDown (const juce::MouseEvent&)
{
    keyboardInUse = false;
    update();
}

void FocusRing::globalFocusChanged (juce::Component*)
{
    update();
}

void FocusRing::update()
{
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const Watched* target = nullptr;

    if (keyboardInUse && focused != nullptr)
        for (auto& watched : controls)
            if (auto* c = watched.control.getComponent();
                c != nullptr && c->isShowing() && (c == focused || c->isParentOf (focused)))
                target = &watched;

    if (target == nullptr)
    {
        setVisible (false);
        return;
    }

    auto& control = *target->control;
    const auto area = target->outlinedArea != nullptr ? target->outlinedArea() : control.getLocalBounds();
    setBounds (owner.getLocalArea (&control, area).expanded (margin));
    toFront (false);
    setVisible (true);
    repaint();
}

void FocusRing::paint (juce::Graphics& g)
{
    g.setColour (mutableTheme().accent);
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (thickness * 0.5f), cornerSize, thickness);
}
} // namespace kelto::ui
