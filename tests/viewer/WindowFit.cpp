/*
 * Walks every shown, non-top-level window below a top window and reports each one that the toolkit
 * did not lay out whole, as one line of text per fault. CheckTopLevel first checks the frame's own
 * toolbar and status bar, then passes each other child to Check. Check tests a window's place
 * inside its parent, then its size, then any toolbar or status bar it is, then recurses into its
 * children. All checks append to Walker::faults, which FitFaults returns. DescribeTree prints the
 * same tree, indented, with positions and best sizes.
 */
#include "WindowFit.h"

#include "viewer/forms/FieldWidth.h"

#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/scrolwin.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>

#include <sstream>

namespace vl::test {
namespace {

std::string Name(const wxWindow* window) {
    // The class name comes from wx's run-time type info, with any label appended in quotes, e.g.
    // wxButton "OK".
    std::string name = wxString(window->GetClassInfo()->GetClassName()).utf8_string();
    const wxString label = window->GetLabel();
    if (!label.empty()) name += " \"" + label.utf8_string() + "\"";
    return name;
}

std::string Text(const wxSize& size) {
    // For example, a 640 by 480 size gives "640x480".
    return std::to_string(size.x) + "x" + std::to_string(size.y);
}

// Windows that scroll what they hold may be smaller than all of it.
bool Scrolls(const wxWindow* window) {
    // List controls and scrolled windows always count; a text control counts only when it is
    // multi-line.
    if (dynamic_cast<const wxListCtrl*>(window) || dynamic_cast<const wxScrolledWindow*>(window)) return true;
    const auto* text = dynamic_cast<const wxTextCtrl*>(window);
    return text != nullptr && text->IsMultiLine();
}

// The current best size, not one the toolkit measured before a text or an entry changed.
wxSize FreshBestSize(wxWindow* window) {
    // Drops the cached best size so that GetBestSize measures it again.
    window->InvalidateBestSize();
    return window->GetBestSize();
}

class Walker {
public:
    // Holds one "path: what" entry per fault, in the order the walk finds them.
    std::vector<std::string> faults;

    void CheckTopLevel(wxWindow* top) {
        auto* frame = dynamic_cast<wxFrame*>(top);
        if (frame != nullptr) {
            // The frame's bars are checked under the frame's own name, before its other children.
            if (wxToolBar* bar = frame->GetToolBar()) CheckToolBar(bar, Name(top));
            if (wxStatusBar* bar = frame->GetStatusBar()) CheckStatusBar(bar, Name(top));
        }
        for (wxWindow* child : top->GetChildren()) {
            // The frame's bars were checked above; passing them to Check as well would check them
            // a second time.
            if (frame != nullptr && (child == frame->GetToolBar() || child == frame->GetStatusBar())) continue;
            Check(child, top, Name(top));
        }
    }

private:
    void Fault(const std::string& path, const std::string& what) { faults.push_back(path + ": " + what); }

    void Check(wxWindow* window, wxWindow* parent, const std::string& parentPath) {
        // Top-level children such as dialogs and pop-ups get a check of their own; a hidden window
        // is skipped together with all its children.
        if (window->IsTopLevel() || !window->IsShown()) return;
        const std::string path = parentPath + " / " + Name(window);
        wxRect rect = window->GetRect();
        wxSize room = parent->GetClientSize();
        // What a scroll area holds is whole when it lies inside all that the area scrolls over.
        if (auto* area = dynamic_cast<wxScrolledWindow*>(parent)) {
            // Turns the child's position into coordinates over the whole scrolled area; IncTo only
            // grows the room to the virtual size and never shrinks it.
            rect.SetPosition(area->CalcUnscrolledPosition(rect.GetPosition()));
            room.IncTo(area->GetVirtualSize());
        }
        // GetRight is x + width - 1, so a child 100 wide at x 0 fits a room 100 wide, but the same
        // child at x 1 does not.
        if (rect.x < 0 || rect.y < 0 || rect.GetRight() >= room.x || rect.GetBottom() >= room.y)
            Fault(path, "at " + std::to_string(rect.x) + "," + std::to_string(rect.y) + " " + Text(rect.GetSize()) +
                            " outside its parent's " + Text(room));
        auto* text = dynamic_cast<wxTextCtrl*>(window);
        if (text != nullptr && !text->IsMultiLine()) {
            // A field scrolls its text: what counts is that the text it holds shows
            // whole. (GTK's natural size of an entry is taller than the line it shows.)
            const int needed = text->GetTextExtent(text->GetValue()).x + FieldTextMargins(text);
            if (rect.width < needed)
                Fault(path, "\"" + text->GetValue().utf8_string() + "\" needs " + std::to_string(needed) +
                                " pixels of width, has " + std::to_string(rect.width));
            // Allows 4 pixels over the character height; with a character height of 15, a field
            // lower than 19 is reported.
            if (rect.height < text->GetCharHeight() + 4)
                Fault(path, "is " + std::to_string(rect.height) + " high, its line of text " +
                                std::to_string(text->GetCharHeight()));
        } else if (const wxSize best = FreshBestSize(window);
                   !Scrolls(window) && (rect.width < best.x || rect.height < best.y)) {
            // A scrolling window skips this size check but is still checked for its place and its
            // children.
            Fault(path, Text(rect.GetSize()) + " below its best size " + Text(best));
        }
        if (auto* bar = dynamic_cast<wxToolBar*>(window)) CheckToolBar(bar, path);
        if (auto* bar = dynamic_cast<wxStatusBar*>(window)) CheckStatusBar(bar, path);
        // Each child is checked against this window's client area, with the path extended by this
        // window's name.
        for (wxWindow* child : window->GetChildren()) Check(child, window, path);
    }

    void CheckToolBar(wxToolBar* bar, const std::string& owner) {
        const std::string path = owner + " / toolbar";
        const wxSize best = FreshBestSize(bar);
        // A bar narrower than its freshly measured best size cannot show every tool.
        if (bar->GetSize().x < best.x)
            Fault(path, "is " + std::to_string(bar->GetSize().x) + " wide, its tools " + std::to_string(best.x) +
                            ": the last ones go to its overflow menu");
        for (size_t i = 0; i < bar->GetToolsCount(); ++i) {
            const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i));
            // Separators and positions that return no tool are skipped.
            if (tool == nullptr || tool->IsSeparator()) continue;
            const wxString label = tool->GetLabel();
            // A label of "tool" is treated the same as an empty one.
            if (label.empty() || label == "tool")
                Fault(path, "tool " + std::to_string(tool->GetId()) + " (\"" + tool->GetShortHelp().utf8_string() +
                                "\") has no name of its own");
        }
    }

    void CheckStatusBar(wxStatusBar* bar, const std::string& owner) {
        const std::string path = owner + " / status bar";
        for (int i = 0; i < bar->GetFieldsCount(); ++i) {
            const wxString text = bar->GetStatusText(i);
            wxRect field;
            // Empty fields are skipped, and so are fields whose rectangle the bar does not give.
            if (text.empty() || !bar->GetFieldRect(i, field)) continue;
            // The bar draws a field's text two pixels in from either side.
            const int needed = bar->GetTextExtent(text).x + 4;
            if (field.width < needed)
                Fault(path, "field " + std::to_string(i) + " is " + std::to_string(field.width) + " wide, \"" +
                                text.utf8_string() + "\" needs " + std::to_string(needed));
        }
    }
};

void Describe(std::ostringstream& out, wxWindow* window, int depth) {
    // Indents by two spaces per level of depth and marks hidden windows.
    out << std::string(static_cast<size_t>(depth) * 2, ' ') << Name(window) << " at " << window->GetPosition().x
        << "," << window->GetPosition().y << " " << Text(window->GetSize()) << " (best "
        << Text(window->GetBestSize()) << ")" << (window->IsShown() ? "" : " hidden") << "\n";
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel()) Describe(out, child, depth + 1);
}

}  // namespace

std::vector<std::string> FitFaults(wxWindow* top) {
    // A fresh Walker on each call keeps faults from one call out of the next.
    Walker walker;
    walker.CheckTopLevel(top);
    return walker.faults;
}

std::string DescribeTree(wxWindow* top) {
    std::ostringstream out;
    Describe(out, top, 0);
    return out.str();
}

}  // namespace vl::test
