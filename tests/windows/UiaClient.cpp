// The editor as a screen reader's UI Automation client sees it from another process: the host's
// top-level window found by its title, the editor's window in it, and every element below that
// one through IUIAutomation (FindAll over the descendants), each printed with its control type
// and name and checked against the editor's controls, in order. Names and roles only: Wine's
// client reads no patterns. Asks the host's window to close when done.
//   kelto_windows_uia_client [--wait <seconds>]     (how long to wait for the window; 30 unless told)
#include <windows.h>

#include <initguid.h>
#include <ole2.h>
#include <uiautomationclient.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#ifndef KELTO_PRODUCT_NAME
#error "KELTO_PRODUCT_NAME names the editor's group"
#endif

namespace
{
struct Element
{
    std::string type, name;
};

const struct
{
    CONTROLTYPEID id;
    const char* name;
} controlTypes[] = {
    { UIA_ButtonControlTypeId, "Button" },     { UIA_ComboBoxControlTypeId, "ComboBox" },
    { UIA_SliderControlTypeId, "Slider" },     { UIA_ProgressBarControlTypeId, "ProgressBar" },
    { UIA_TextControlTypeId, "Text" },         { UIA_GroupControlTypeId, "Group" },
    { UIA_CustomControlTypeId, "Custom" },     { UIA_PaneControlTypeId, "Pane" },
    { UIA_WindowControlTypeId, "Window" },     { UIA_EditControlTypeId, "Edit" },
    { UIA_ListControlTypeId, "List" },         { UIA_ListItemControlTypeId, "ListItem" },
    { UIA_CheckBoxControlTypeId, "CheckBox" }, { UIA_ImageControlTypeId, "Image" },
    { UIA_MenuItemControlTypeId, "MenuItem" }, { UIA_TitleBarControlTypeId, "TitleBar" },
};

std::string controlTypeName (const VARIANT& v)
{
    if (v.vt != VT_I4)
        return "(no control type)";

    for (const auto& t : controlTypes)
        if (t.id == v.lVal)
            return t.name;

    return "ControlType " + std::to_string (v.lVal);
}

std::string utf8 (const VARIANT& v)
{
    if (v.vt != VT_BSTR || v.bstrVal == nullptr)
        return {};

    const auto length = (int) SysStringLen (v.bstrVal);
    std::string text (
        (size_t) WideCharToMultiByte (CP_UTF8, 0, v.bstrVal, length, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte (CP_UTF8, 0, v.bstrVal, length, text.data(), (int) text.size(), nullptr, nullptr);
    return text;
}

/** The property as the client reads it, not the provider's default. */
std::string property (IUIAutomationElement& element, PROPERTYID id, std::string (*convert) (const VARIANT&))
{
    VARIANT v;
    VariantInit (&v);

    if (FAILED (element.GetCurrentPropertyValueEx (id, FALSE, &v)))
        return "(unreadable)";

    auto text = convert (v);
    VariantClear (&v);
    return text;
}

/** The host's window and the editor's window in it, waited for up to the given time. */
HWND findEditorWindow (DWORD milliseconds, HWND& host)
{
    const auto end = GetTickCount() + milliseconds;

    for (;;)
    {
        host = FindWindowW (nullptr, L"Test host");

        if (auto* child = host != nullptr ? GetWindow (host, GW_CHILD) : nullptr)
            return child;

        if (GetTickCount() >= end)
            return nullptr;

        Sleep (100);
    }
}

/** Every element below the window, in UI Automation's order; false when the client cannot list them. */
bool listElements (HWND window, std::vector<Element>& out, std::string& problem)
{
    IUIAutomation* automation = nullptr;
    IUIAutomationElement* root = nullptr;
    IUIAutomationCondition* everything = nullptr;
    IUIAutomationElementArray* found = nullptr;

    auto result = CoCreateInstance (
        CLSID_CUIAutomation, nullptr, CLSCTX_INPROC_SERVER, IID_IUIAutomation, (void**) &automation);

    if (FAILED (result))
        problem = "no UI Automation client (CoCreateInstance)";
    else if (FAILED (result = automation->ElementFromHandle (window, &root)) || root == nullptr)
        problem = "no element for the editor's window (ElementFromHandle)";
    else if (FAILED (result = automation->CreateTrueCondition (&everything)))
        problem = "no true condition";
    else if (FAILED (result = root->FindAll (TreeScope_Descendants, everything, &found)) || found == nullptr)
        problem = "the descendants could not be listed (FindAll)";

    if (! problem.empty())
    {
        char code[16];
        std::snprintf (code, sizeof (code), "0x%08lx", (unsigned long) result);
        problem += std::string (": ") + code;
    }

    int count = 0;

    if (found != nullptr)
        found->get_Length (&count);

    for (int i = 0; i < count; ++i)
    {
        IUIAutomationElement* element = nullptr;

        if (SUCCEEDED (found->GetElement (i, &element)) && element != nullptr)
        {
            out.push_back ({ property (*element, UIA_ControlTypePropertyId, controlTypeName),
                             property (*element, UIA_NamePropertyId, utf8) });
            element->Release();
        }
    }

    for (IUnknown* p : std::initializer_list<IUnknown*> { found, everything, root, automation })
        if (p != nullptr)
            p->Release();

    return problem.empty();
}
} // namespace

int main (int argc, char* argv[])
{
    const auto waitSeconds = argc == 3 && std::strcmp (argv[1], "--wait") == 0 ? std::atoi (argv[2]) : 30;
    const Element expected[] = {
        { "Group", KELTO_PRODUCT_NAME },
        { "ComboBox", "Preset" },
        { "Button", "Bypass" },
        { "Slider", "Frequency" },
        { "Slider", "Mix" },
        { "Slider", "Output" },
        { "ProgressBar", "Input level" },
        { "ProgressBar", "Output level" },
    };

    HWND host = nullptr;
    auto* editorWindow = findEditorWindow ((DWORD) waitSeconds * 1000, host);

    if (editorWindow == nullptr)
    {
        std::printf ("FAIL: no \"Test host\" window with the editor's window in it after %d s\n",
                     waitSeconds);
        return 1;
    }

    // A screen reader's client thread: UI Automation's clients live in the multithreaded apartment.
    CoInitializeEx (nullptr, COINIT_MULTITHREADED);
    std::vector<Element> elements;
    std::string problem;
    const auto listed = listElements (editorWindow, elements, problem);
    CoUninitialize();
    PostMessageW (host, WM_CLOSE, 0, 0);

    if (! listed)
    {
        std::printf ("FAIL: %s\n", problem.c_str());
        return 1;
    }

    std::printf ("%zu elements below the editor's window:\n", elements.size());

    for (const auto& e : elements)
        std::printf ("  %s \"%s\"\n", e.type.c_str(), e.name.c_str());

    int failures = 0;
    const auto check = [&failures] (bool ok, const std::string& what)
    {
        if (! ok)
        {
            std::printf ("FAIL: %s\n", what.c_str());
            ++failures;
        }
    };

    const auto said = [] (const Element& e) { return e.type + " \"" + e.name + "\""; };

    for (const auto& e : elements)
    {
        check (! e.name.empty(), "an element without a name: " + said (e));
        check (e.type != "Text", "a caption exposed as an element: " + said (e));
    }

    check (elements.size() == std::size (expected),
           std::to_string (elements.size()) + " elements, expected " + std::to_string (std::size (expected)));

    for (size_t i = 0; i < std::max (elements.size(), std::size (expected)); ++i)
    {
        const auto got = i < elements.size() ? said (elements[i]) : std::string ("nothing");
        const auto want = i < std::size (expected) ? said (expected[i]) : std::string ("nothing");
        check (got == want, "element " + std::to_string (i) + " is " + got + ", expected " + want);
    }

    if (failures > 0)
    {
        std::printf ("FAIL: %d checks failed\n", failures);
        return 1;
    }

    std::printf ("the editor and its seven controls, named and typed, through the UI Automation client\n");
    return 0;
}
