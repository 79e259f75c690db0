/*
 * Builds a floating tool frame whose client area is a panel holding one expanding report-style
 * list, with a flat toolbar of ten tools. Each tool comes from one table row of id, label, tooltip
 * and image file, and a failed image is replaced so the tool is still added. All list events, and
 * every tool's command and update-UI events over the contiguous id range, go to virtual handlers.
 * The destructor unbinds the same set with the same arguments.
 */
#include "viewer/forms/_PresetsPanel.h"

#include <wx/bitmap.h>
#include <wx/intl.h>
#include <wx/settings.h>

_PresetsPanel::_PresetsPanel(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                             const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style, "frame") {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_MENU));
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    m_listCtrl = new wxListCtrl(m_panel, kPresetList, wxDefaultPosition, wxDefaultSize,
                                wxLC_REPORT | wxLC_NO_HEADER | wxLC_EDIT_LABELS, wxDefaultValidator, "listCtrl");
    // The list scrolls: the panel's size is the user's and the toolbar's to set.
    m_listCtrl->SetMinSize(wxSize(1, 3 * m_listCtrl->GetCharHeight()));
    panelSizer->Add(m_listCtrl, 1, wxEXPAND, 0);
    m_panel->SetSizer(panelSizer);
    frameSizer->Add(m_panel, 1, wxEXPAND, 0);
    SetSizer(frameSizer);

    // The frame places its own toolbar outside the client area, so the sizer set above lays out
    // only the panel.
    m_toolBar = CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER, wxID_ANY, "toolbar");
    // The bitmap size must be set before any tool is added, and it matches the fallback bitmap
    // below.
    m_toolBar->SetToolBitmapSize(wxSize(22, 22));
    const struct {
        int id;
        const char* label;
        const char* tip;
        const char* bitmap;
    } tools[] = {
        // A tool's label names it wherever GTK shows it as text (its overflow menu,
        // accessibility); the tools without a label of their own take their tooltip.
        {kToolAddView, "Add View", "Add an new View", "images/View.png"},
        {kToolKeyAnimation, "Add a keyframe animation", "Add a keyframe animation",
         "images/KeyFrameAnimation_KeyFrames.png"},
        {kToolTourAnimation, "Add a tour animation", "Add a tour animation", "images/KeyFrameAnimation_Tour.png"},
        {kToolRecordPath, "Start Camera Path", "Start recording a camera movement", "images/RecordCamera.png"},
        {kToolGenerateMovie, "Generate a movie", "Generate a movie file", "images/Movie.png"},
        {kToolMoveUp, "Move up an item", "Move up an item", "images/Up.png"},
        {kToolMoveDown, "Move down an item", "Move down an item", "images/Down.png"},
        {kToolDelete, "Delete an item", "Delete an item", "images/Delete.png"},
        {kToolImportScenes, "Import SketchUp scenes", "Import SketchUp scenes", "images/ImportScenes.png"},
        {kToolImportPath, "Import Pathmire path", "Import Pathmire path", "images/ImportPMRPath.png"},
    };
    for (const auto& tool : tools) {
        wxBitmap bitmap(tool.bitmap, wxBITMAP_TYPE_ANY);
        // A file that fails to load gives a 22x22 bitmap of the tool size instead, so the tool is
        // still added.
        if (!bitmap.IsOk()) bitmap = wxBitmap(22, 22);
        m_toolBar->AddTool(tool.id, _(tool.label), bitmap, wxNullBitmap, wxITEM_NORMAL, _(tool.tip));
    }
    // Realize must come after every AddTool for the tools to appear.
    m_toolBar->Realize();
    Layout();

    Bind(wxEVT_CLOSE_WINDOW, &_PresetsPanel::OnClose, this);
    m_listCtrl->Bind(wxEVT_LIST_END_LABEL_EDIT, &_PresetsPanel::OnEndLabelEdit, this);
    m_listCtrl->Bind(wxEVT_LIST_ITEM_ACTIVATED, &_PresetsPanel::OnActivatePreset, this);
    m_listCtrl->Bind(wxEVT_LIST_KEY_DOWN, &_PresetsPanel::OnKeyDown, this);
    // One range binding covers ids 1001 through 1010, so OnTool must tell tools apart by the event
    // id. A tool whose id falls outside the range reaches no handler.
    Bind(wxEVT_TOOL, &_PresetsPanel::OnTool, this, kToolAddView, kToolImportPath);
    Bind(wxEVT_UPDATE_UI, &_PresetsPanel::OnUpdateTool, this, kToolAddView, kToolImportPath);
}

// The list is a child window that is destroyed only after this body runs, so its handlers can
// still be unbound here. Each Unbind repeats its Bind arguments, range included.
_PresetsPanel::~_PresetsPanel() {
    Unbind(wxEVT_CLOSE_WINDOW, &_PresetsPanel::OnClose, this);
    m_listCtrl->Unbind(wxEVT_LIST_END_LABEL_EDIT, &_PresetsPanel::OnEndLabelEdit, this);
    m_listCtrl->Unbind(wxEVT_LIST_ITEM_ACTIVATED, &_PresetsPanel::OnActivatePreset, this);
    m_listCtrl->Unbind(wxEVT_LIST_KEY_DOWN, &_PresetsPanel::OnKeyDown, this);
    Unbind(wxEVT_TOOL, &_PresetsPanel::OnTool, this, kToolAddView, kToolImportPath);
    Unbind(wxEVT_UPDATE_UI, &_PresetsPanel::OnUpdateTool, this, kToolAddView, kToolImportPath);
}
