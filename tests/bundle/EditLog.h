#pragma once

// The host's side of a VST3 controller's edits, for the tests that drive the editor as a user.

#include "pluginterfaces/base/funknownimpl.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <map>

namespace kelto::vst3
{
/** Each gesture's begin and end, and each value, per parameter id, as the controller reports
    them to its component handler. */
class EditLog final
    : public Steinberg::U::ImplementsNonDestroyable<Steinberg::U::Directly<Steinberg::Vst::IComponentHandler>>
{
public:
    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override
    {
        ++begins[id];
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id,
                                               Steinberg::Vst::ParamValue) override
    {
        ++values[id];
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override
    {
        ++ends[id];
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32) override
    {
        return Steinberg::kResultOk;
    }

    void clear()
    {
        begins.clear();
        values.clear();
        ends.clear();
    }

    std::map<Steinberg::Vst::ParamID, int> begins, values, ends;
};
} // namespace kelto::vst3
