// The Windows VST3's editor as a screen reader meets it through UI Automation, read inside the host's
// process: the editor's own providers, which the framework hands to UI Automation when a window is
// asked for them (WM_GETOBJECT). Wine's UI Automation client cannot read or set values (its pattern
// layer is a stub), so the host catches the root provider on its way to UiaReturnRawElementProvider
// and walks the tree itself, as UI Automation would: each element's name, control type and
// patterns; a value set through RangeValue and a Toggle reaching the host as edits.
//   kelto_windows_accessibility <bundle>
#include "EditLog.h"
#include "Vst3Effect.h"
#include "Win32Window.h"
#include "tests/support/ImportTable.h"
#include "tests/support/ParameterNumbers.h"

#include <ole2.h>
#include <uiautomation.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
using kelto::windows::test::fail;
using kelto::windows::test::pumpMessages;

// ---- Catching the root provider -------------------------------------------------------------

using ReturnProvider = LRESULT (WINAPI*) (HWND, WPARAM, LPARAM, IRawElementProviderSimple*);
// The system's UiaReturnRawElementProvider, kept by findProcedure when the framework looks it up;
// while it is null, catchProvider answers 0 itself.
ReturnProvider systemReturnProvider = nullptr;
// Root provider from the first WM_GETOBJECT the editor answers; this program holds one reference
// to it, released and reset to null near the end of main.
IRawElementProviderSimple* caughtRoot = nullptr;

LRESULT WINAPI catchProvider (HWND window, WPARAM w, LPARAM l, IRawElementProviderSimple* provider)
{
    // Only the first non-null provider is kept and given an extra reference; later calls pass
    // straight through, so a second request cannot replace the root.
    if (provider != nullptr && caughtRoot == nullptr)
    {
        provider->AddRef();
        caughtRoot = provider;
    }

    // Forwarding leaves the framework's answer to the window message as it would be without the
    // catcher.
    return systemReturnProvider != nullptr ? systemReturnProvider (window, w, l, provider) : 0;
}

// The framework finds UI Automation's functions at run time; the module's GetProcAddress is
// pointed here, to hand it the catcher instead.
FARPROC WINAPI findProcedure (HMODULE module, LPCSTR name)
{
    auto* found = GetProcAddress (module, name);

    // GetProcAddress also accepts an ordinal in the low word with a zero high word; such a name is
    // no string and must not reach strcmp.
    if (HIWORD (reinterpret_cast<ULONG_PTR> (name)) != 0
        && std::strcmp (name, "UiaReturnRawElementProvider") == 0)
    {
        // The real address is kept even when the lookup failed and returned null; catchProvider
        // then returns 0.
        systemReturnProvider = reinterpret_cast<ReturnProvider> (found);
        // The framework receives the catcher in place of the system function, so every provider it
        // hands to UI Automation passes catchProvider first.
        return reinterpret_cast<FARPROC> (&catchProvider);
    }

    return found;
}

/** Points the module's import of GetProcAddress at findProcedure. */
bool redirectGetProcAddress (HMODULE module)
{
    auto redirected = false;
    // Visits the module's import entries; the slot is the entry the loader filled in, so rewriting
    // it changes what later calls through that import reach.
    kelto::test::forEachImport (module,
                                [&redirected] (const char* name, IMAGE_THUNK_DATA& slot)
                                {
                                    if (std::strcmp (name, "GetProcAddress") == 0)
                                        redirected = kelto::test::redirect (
                                            slot, reinterpret_cast<void*> (&findProcedure));
                                    return true;
                                });
    // False when no import is named GetProcAddress or redirecting its slot failed; main then stops
    // before opening the editor.
    return redirected;
}

// ---- Reading the providers ------------------------------------------------------------------

template <typename Interface>
struct Com
{
    // Owns one reference: released at destruction, and copying is deleted so it is never released
    // twice.
    Interface* p = nullptr;
    Com() = default;
    Com (const Com&) = delete;
    Com& operator= (const Com&) = delete;
    ~Com()
    {
        if (p != nullptr)
            p->Release();
    }
    // For COM out-parameters; pass it only while p is null, since a pointer already held would be
    // overwritten without a Release.
    Interface** out() { return &p; }
    Interface* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// UTF-16 to ASCII for printing and comparing: a null BSTR gives an empty string, and each code
// unit at 128 or above, such as either half of a surrogate pair, becomes '?'.
std::string narrow (BSTR text)
{
    std::string result;
    for (auto* c = text; c != nullptr && *c != 0; ++c)
        result += *c < 128 ? (char) *c : '?';
    return result;
}

// What read gathers about one provider; the defaults stand when a property is missing or of the
// wrong type, or a pattern is absent.
struct Element
{
    std::string name, type, value;
    // readOnly starts true so an element without a Value pattern counts as read-only, as the
    // expected table assumes for the group.
    bool focusable = false, readOnly = true, hasRange = false, hasToggle = false;
    double rangeValue = 0, minimum = 0, maximum = 0, smallChange = 0;
    ToggleState toggle = ToggleState_Off;
    // Not owned by Element: the reference walk obtained is released by main's cleanup loop.
    IRawElementProviderSimple* provider = nullptr; // kept for the calls below
};

// Covers the control types the editor is expected to expose; any other ID prints as its number, so
// a mismatch still shows in the failure message.
std::string typeName (int controlType)
{
    switch (controlType)
    {
        case UIA_ButtonControlTypeId:
            return "Button";
        case UIA_ComboBoxControlTypeId:
            return "ComboBox";
        case UIA_SliderControlTypeId:
            return "Slider";
        case UIA_ProgressBarControlTypeId:
            return "ProgressBar";
        case UIA_TextControlTypeId:
            return "Text";
        case UIA_GroupControlTypeId:
            return "Group";
        case UIA_CustomControlTypeId:
            return "Custom";
        default:
            return std::to_string (controlType);
    }
}

/** Calls use with the element's provider of one control pattern; E_NOINTERFACE when the element
    has none, else what use returns. */
template <typename Interface, typename Use>
HRESULT withPattern (IRawElementProviderSimple& element, PATTERNID pattern, Use&& use)
{
    // Both holders release their references when withPattern returns, so use must not keep the
    // interface beyond its call.
    Com<IUnknown> found;
    if (FAILED (element.GetPatternProvider (pattern, found.out())) || ! found)
        return E_NOINTERFACE;

    Com<Interface> typed;
    // GetPatternProvider hands back an IUnknown; the typed interface is asked for separately, and
    // a provider that cannot supply it counts as having no pattern.
    if (FAILED (found->QueryInterface (__uuidof(Interface), (void**) typed.out())) || ! typed)
        return E_NOINTERFACE;

    return use (*typed.p);
}

// Reads name, control type and keyboard focus through GetPropertyValue, then the Value, RangeValue
// and Toggle patterns; withPattern's results are not used here, the has-flags recording which
// patterns exist.
Element read (IRawElementProviderSimple& provider)
{
    Element e;
    e.provider = &provider;
    // One VARIANT is reused; VariantClear after each property frees any BSTR it holds and resets
    // it to empty for the next call.
    VARIANT v;

    VariantInit (&v);
    if (SUCCEEDED (provider.GetPropertyValue (UIA_NamePropertyId, &v)) && v.vt == VT_BSTR)
        e.name = narrow (v.bstrVal);
    VariantClear (&v);

    // A control type reported as anything but a 32-bit integer leaves type empty, so the element
    // cannot match an expected row.
    if (SUCCEEDED (provider.GetPropertyValue (UIA_ControlTypePropertyId, &v)) && v.vt == VT_I4)
        e.type = typeName (v.lVal);
    VariantClear (&v);

    if (SUCCEEDED (provider.GetPropertyValue (UIA_IsKeyboardFocusablePropertyId, &v)) && v.vt == VT_BOOL)
        e.focusable = v.boolVal != VARIANT_FALSE;
    VariantClear (&v);

    withPattern<IValueProvider> (provider,
                                 UIA_ValuePatternId,
                                 [&e] (IValueProvider& value)
                                 {
                                     // Starts null so SysFreeString below does nothing when
                                     // get_Value fails and leaves it unset.
                                     BSTR text = nullptr;
                                     if (SUCCEEDED (value.get_Value (&text)))
                                         e.value = narrow (text);
                                     SysFreeString (text);
                                     BOOL readOnly = TRUE;
                                     // If get_IsReadOnly fails, readOnly stays TRUE.
                                     value.get_IsReadOnly (&readOnly);
                                     e.readOnly = readOnly != FALSE;
                                     return S_OK;
                                 });

    withPattern<IRangeValueProvider> (provider,
                                      UIA_RangeValuePatternId,
                                      [&e] (IRangeValueProvider& range)
                                      {
                                          // Set before the getters, so an element with the pattern
                                          // counts as ranged even if they fail and leave zeros.
                                          e.hasRange = true;
                                          range.get_Value (&e.rangeValue);
                                          range.get_Minimum (&e.minimum);
                                          range.get_Maximum (&e.maximum);
                                          return range.get_SmallChange (&e.smallChange);
                                      });

    withPattern<IToggleProvider> (provider,
                                  UIA_TogglePatternId,
                                  [&e] (IToggleProvider& toggle)
                                  {
                                      e.hasToggle = true;
                                      return toggle.get_ToggleState (&e.toggle);
                                  });

    return e;
}

/** The elements below the root, depth first, as UI Automation navigates the fragments. Each
    provider is kept (released at exit). */
void walk (IRawElementProviderFragment& fragment, std::vector<Element>& out)
{
    // Starts null so a Navigate that yields nothing ends the loop at once.
    IRawElementProviderFragment* child = nullptr;
    fragment.Navigate (NavigateDirection_FirstChild, &child);

    while (child != nullptr)
    {
        IRawElementProviderSimple* simple = nullptr;
        if (SUCCEEDED (child->QueryInterface (__uuidof(IRawElementProviderSimple), (void**) &simple))
            && simple != nullptr)
            out.push_back (read (*simple));

        // Descending before moving to the sibling gives pre-order: each element, then everything
        // under it, then the next sibling; main matches elements to its table by this index.
        walk (*child, out);

        IRawElementProviderFragment* next = nullptr;
        child->Navigate (NavigateDirection_NextSibling, &next);
        // The fragment reference from Navigate is dropped once the sibling is known; the
        // IRawElementProviderSimple reference taken above is the one kept in Element.
        child->Release();
        child = next;
    }
}

void print (const Element& e)
{
    // The type is padded to 12 columns, for example Slider followed by "Frequency", Value="220.0
    // Hz" and Range=220 [1..5000], then the small change and the focus flag.
    std::printf ("%-12s \"%s\"", e.type.c_str(), e.name.c_str());
    if (! e.value.empty())
        std::printf (" Value=\"%s\"%s", e.value.c_str(), e.readOnly ? " (read-only)" : "");
    if (e.hasRange)
        std::printf (" Range=%g [%g..%g] small=%g", e.rangeValue, e.minimum, e.maximum, e.smallChange);
    if (e.hasToggle)
        std::printf (" Toggle=%s", e.toggle == ToggleState_On ? "On" : "Off");
    std::printf ("%s\n", e.focusable ? " focusable" : "");
}

// First element with that name, or null; the pointer points into the vector and stays valid only
// while the vector is not resized.
const Element* find (const std::vector<Element>& elements, const std::string& name)
{
    for (const auto& e : elements)
        if (e.name == name)
            return &e;
    return nullptr;
}

// The root itself is not in the list, since walk starts from its first child; no caught root, or
// one without the fragment interface, gives an empty list.
std::vector<Element> readTree()
{
    std::vector<Element> elements;
    Com<IRawElementProviderFragment> root;
    if (caughtRoot != nullptr
        && SUCCEEDED (caughtRoot->QueryInterface (__uuidof(IRawElementProviderFragment), (void**) root.out()))
        && root)
        walk (*root.p, elements);
    return elements;
}
} // namespace

// Order matters: COM and the host window first, then the module is loaded and its GetProcAddress
// redirected before any editor exists, so lookups made while the editor is created or serving
// requests pass through findProcedure.
int main (int argc, char* argv[])
{
    if (argc < 2)
        return fail ("usage: kelto_windows_accessibility <bundle>");

    OleInitialize (nullptr);
    auto* window = kelto::windows::test::makeHostWindow();
    if (window == nullptr)
        return fail ("no host window");

    auto context = owned (new kelto::vst3::HostContext());
    std::string error;
    auto effect = kelto::vst3::loadEffectModule (argv[1], context, error);
    if (effect.module == nullptr)
        return fail ("the module did not load: " + error);

    const std::string product = KELTO_PRODUCT_NAME;
    // The module is found by its file name, the product name plus .vst3; the name is widened one
    // char at a time, which suits only ASCII names.
    const auto binary = std::wstring (product.begin(), product.end()) + L".vst3";
    if (! redirectGetProcAddress (GetModuleHandleW (binary.c_str())))
        return fail ("the module imports no GetProcAddress to watch");

    const auto factory = effect.module->getFactory();
    const auto classID = effect.classID;

    int failures = 0;
    // Records a failure and goes on, so one run reports every mismatch.
    const auto check = [&failures] (bool ok, const std::string& what)
    {
        if (! ok)
        {
            std::printf ("FAILED: %s\n", what.c_str());
            ++failures;
        }
    };

    {
        // Scoped block: the instance, view and element references all go before the module is
        // released below.
        kelto::vst3::PluginInstance instance (factory, classID, context);
        if (! instance.getError().empty())
            return fail (instance.getError());

        auto& controller = instance.getController();
        kelto::vst3::EditLog edits;
        // EditLog receives the controller's edit calls, and the settings loop reads its gesture
        // begin and end counts per parameter ID.
        controller.setComponentHandler (&edits);

        IPtr<IPlugView> view = owned (controller.createView (Vst::ViewType::kEditor));
        if (view == nullptr || view->attached (window, kPlatformTypeHWND) != kResultOk)
            return fail ("the editor's view did not open in the host's window");
        // Lets the editor's window handle its setup messages before it is queried.
        pumpMessages (1500);

        // What a screen reader's UI Automation does first: ask the editor's window for its root.
        auto* editorWindow = GetWindow (window, GW_CHILD);
        // The editor's window is taken to be the first child of the host window.
        if (editorWindow == nullptr)
            return fail ("the editor made no window in the host's");
        // Sent on this thread, so the framework's handling, and with it catchProvider, runs before
        // SendMessageW returns.
        SendMessageW (editorWindow, WM_GETOBJECT, 0, (LPARAM) UiaRootObjectId);
        if (caughtRoot == nullptr)
            return fail ("the editor's window handed UI Automation no provider");

        // The root is the wrapper's window; the editor is the group in it.
        std::printf ("root: ");
        print (read (*caughtRoot));

        auto elements = readTree();
        for (const auto& e : elements)
            print (e);

        const struct
        {
            const char* name;
            const char* type;
            const char* value;
            bool focusable;
            bool readOnly;
        } expected[] = {
            { KELTO_PRODUCT_NAME, "Group", "", true, true },
            { "Preset", "ComboBox", "Slow Tremolo", true, true },
            { "Bypass", "Button", "Off", true, true },
            { "Frequency", "Slider", "220.0 Hz", true, false },
            { "Mix", "Slider", "100 %", true, false },
            { "Output", "Slider", "0.0 dB", true, false },
            { "Input level", "ProgressBar", "silent", true, true },
            { "Output level", "ProgressBar", "silent", true, true },
        };

        // Rows are matched by position in walk's pre-order; the loop below still compares the
        // common prefix when the counts differ.
        check (elements.size() == std::size (expected),
               std::to_string (elements.size()) + " elements, expected "
                   + std::to_string (std::size (expected)));
        for (size_t i = 0; i < std::min (elements.size(), std::size (expected)); ++i)
        {
            const auto& e = elements[i];
            const auto& x = expected[i];
            const auto said = e.type + " \"" + e.name + "\" \"" + e.value + "\"";
            check (e.name == x.name && e.type == x.type && e.value == x.value,
                   "element " + std::to_string (i) + " is " + said + ", expected " + x.type + " \"" + x.name
                       + "\" \"" + x.value + "\"");
            check (e.focusable == x.focusable,
                   e.name + ": keyboard focusable is " + std::to_string (e.focusable));
            check (e.readOnly == x.readOnly, e.name + ": read-only is " + std::to_string (e.readOnly));
        }

        if (const auto* bypass = find (elements, "Bypass"))
            check (bypass->hasToggle && bypass->toggle == ToggleState_Off, "Bypass is a toggle, off");
        // Exact double comparisons: the range and value must be reported as exactly 1, 5000 and
        // 220.
        if (const auto* freq = find (elements, "Frequency"))
            check (freq->hasRange && freq->minimum == 1.0 && freq->maximum == 5000.0
                       && freq->rangeValue == 220.0,
                   "Frequency's range is 1 to 5000, at 220");

        // A screen reader's setting: RangeValue on the frequency, Value on the mix, Toggle on
        // bypass. Each reaches the host as one gesture, as a mouse change does.
        struct Setting
        {
            const char* name;
            uint32_t id;
            const char* after;
            std::function<HRESULT (IRawElementProviderSimple&)> set;
        };

        // Frequency goes to 440 through RangeValue, Mix to "50" through Value, and Bypass flips
        // through Toggle; each row holds the text its element should read afterwards. They run in
        // this order and are not undone, so each starts from the state the one before left.
        const Setting settings[] = {
            { "Frequency",
              kelto::test::freqNumber,
              "440.0 Hz",
              [] (IRawElementProviderSimple& element)
              {
                  return withPattern<IRangeValueProvider> (element,
                                                           UIA_RangeValuePatternId,
                                                           [] (IRangeValueProvider& range)
                                                           { return range.SetValue (440.0); });
              } },
            { "Mix",
              kelto::test::mixNumber,
              "50 %",
              [] (IRawElementProviderSimple& element)
              {
                  return withPattern<IValueProvider> (element,
                                                      UIA_ValuePatternId,
                                                      [] (IValueProvider& value)
                                                      {
                                                          auto* text = SysAllocString (L"50");
                                                          const auto result = value.SetValue (text);
                                                          SysFreeString (text);
                                                          return result;
                                                      });
              } },
            { "Bypass",
              kelto::test::bypassNumber,
              "On",
              [] (IRawElementProviderSimple& element)
              {
                  return withPattern<IToggleProvider> (
                      element, UIA_TogglePatternId, [] (IToggleProvider& toggle) { return toggle.Toggle(); });
              } },
        };

        for (const auto& s : settings)
        {
            // A missing element is already reported by the table check, so it is skipped here.
            const auto* e = find (elements, s.name);
            if (e == nullptr)
                continue;

            // Cleared so the begin and end counts below belong to this setting only.
            edits.clear();
            const auto before = controller.getParamNormalized (s.id);
            const auto result = s.set (*e->provider);

            // Gives the editor time to pass the change on and update its text before it is read
            // again.
            pumpMessages (300);
            const auto now = read (*e->provider);
            std::printf ("after setting %s: ", s.name);
            print (now);
            check (SUCCEEDED (result), std::string ("setting ") + s.name + " failed");
            check (now.value == s.after,
                   std::string (s.name) + " reads \"" + now.value + "\", expected " + s.after);
            // The value read through the controller must differ from the one taken just before the
            // setting.
            check (controller.getParamNormalized (s.id) != before,
                   std::string (s.name) + ": the host's value did not move");
            check (edits.begins[s.id] == 1 && edits.ends[s.id] == 1,
                   std::string (s.name) + ": " + std::to_string (edits.begins[s.id]) + " gesture begins and "
                       + std::to_string (edits.ends[s.id]) + " ends, expected one each");
        }

        // Releases the references walk kept, then the caught root, before the view closes.
        for (auto& e : elements)
            e.provider->Release();
        caughtRoot->Release();
        caughtRoot = nullptr;

        view->removed();
        view = nullptr;
        pumpMessages (200);
        // Detached after the view is gone, because edits is destroyed at the end of this block and
        // the controller must not keep a pointer to it.
        controller.setComponentHandler (nullptr);
    }

    // Releasing the effect after the block lets the instance go first; the window and COM are torn
    // down last, in reverse of their setup.
    effect = {};
    DestroyWindow (window);
    OleUninitialize();

    if (failures > 0)
        return fail (std::to_string (failures) + " checks failed");

    std::printf ("every control named, typed and valued; settings reached the host\n");
    return 0;
}
