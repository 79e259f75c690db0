/*
 * Declares the command ids and the window base of the main frame: the constructor builds the
 * controls and binds their events, and the destructor unbinds the same set. Each handler is
 * protected and virtual, with a default that only calls Skip. Events therefore reach the default
 * processing until a derived class overrides a handler and stops them.
 */
#pragma once
// Window base of the main frame: menus, toolbar, drawing panel and status bar.
// Every event goes to a virtual handler whose default lets the event continue;
// the frame overrides the ones it needs.

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

namespace vl {

// Menu and tool ids of the main frame.
enum CommandId {
    // Ids run from 1000 to 1015 without gaps or repeats; a command shown as both menu item and
    // tool uses one id for both, which is how one handler and one update handler serve both.
    kCmdFlyMode = 1000,
    kCmdWalkMode = 1001,
    kCmdResetCameraRoll = 1002,
    kCmdPreferences = 1003,
    kCmdExportEmbreeXml = 1004,
    kCmdPresetsPanel = 1005,
    kCmdLightPanel = 1006,
    kCmdCameraLink = 1007,
    kCmdSyncCamera = 1008,
    kCmdAmbientOcclusion = 1009,
    kCmdLem = 1010,
    kCmdLightMap = 1011,
    kCmdBackground = 1012,
    kCmdCapture = 1013,
    kCmdCreateLightMap = 1014,
    kCmdReload = 1015,
};

}  // namespace vl

class _MainFrame : public wxFrame {
public:
    // Opens at 783 by 602 pixels unless the caller passes a size; the style adds tab traversal to
    // the standard frame decorations.
    _MainFrame(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(783, 602),
               long style = wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL, const wxString& name = wxT("frame"));
    // Unbinds every connection the constructor made, before the child windows are destroyed.
    ~_MainFrame() override;

protected:
    wxMenuBar* m_menubar = nullptr;
    wxMenu* m_viewMenu = nullptr;
    wxMenu* m_toolsMenu = nullptr;
    wxMenu* m_windowMenu = nullptr;
    wxToolBar* m_toolBar = nullptr;
    // Drawing surface filling the client area; the paint, erase, key and mouse handlers below
    // receive their events from it, not from the frame.
    wxPanel* m_panel = nullptr;
    // Four fields; left clicks on it go to OnStatusBarLeftDown.
    wxStatusBar* m_statusBar = nullptr;

    // Skipping hands the event to the default close processing, which destroys the frame; an
    // override takes that job over unless it calls Skip.
    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnSize(wxSizeEvent& event) { event.Skip(); }
    virtual void OnNavigationMode(wxCommandEvent& event) { event.Skip(); }
    // The framework sends update-UI events for the menu items and tools of the bound id; the
    // skipping default leaves their enabled and checked state as it is.
    virtual void OnUpdateNavigationMode(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnResetCameraRoll(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateResetCameraRoll(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnPreferences(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdatePreferences(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnExportEmbreeXml(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateExportEmbreeXml(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnTogglePresetsPanel(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateTogglePresetsPanel(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnToggleCameraLink(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateToggleCameraLink(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnSyncCamera(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateSyncCamera(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnToggleShading(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateToggleShading(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnToggleLightMap(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateToggleLightMap(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnToggleLightPanel(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateToggleLightPanel(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnBackgroundSettings(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateBackgroundSettings(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnCaptureImage(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateCaptureImage(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnCreateLightMap(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateCreateLightMap(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnReload(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateReload(wxUpdateUIEvent& event) { event.Skip(); }
    // An override that does not skip keeps the default background erase from running before
    // OnPaintView.
    virtual void OnEraseBackground(wxEraseEvent& event) { event.Skip(); }
    virtual void OnKeyDown(wxKeyEvent& event) { event.Skip(); }
    virtual void OnKeyUp(wxKeyEvent& event) { event.Skip(); }
    virtual void OnLeftDown(wxMouseEvent& event) { event.Skip(); }
    virtual void OnLeftUp(wxMouseEvent& event) { event.Skip(); }
    virtual void OnMiddleDown(wxMouseEvent& event) { event.Skip(); }
    virtual void OnMiddleUp(wxMouseEvent& event) { event.Skip(); }
    virtual void OnMotion(wxMouseEvent& event) { event.Skip(); }
    virtual void OnMouseWheel(wxMouseEvent& event) { event.Skip(); }
    virtual void OnPaintView(wxPaintEvent& event) { event.Skip(); }
    virtual void OnRightDown(wxMouseEvent& event) { event.Skip(); }
    virtual void OnRightUp(wxMouseEvent& event) { event.Skip(); }
    virtual void OnStatusBarLeftDown(wxMouseEvent& event) { event.Skip(); }

private:
    // Bind or unbind every connection with one list, so the two cannot drift apart.
    template <typename Op>
    void ForEachConnection(Op op);
};
