/*
 * Builds the main frame's View, Tools and Window menus, a toolbar, one drawing panel filling the
 * client area and a four-field status bar, then connects their events to the virtual handlers
 * declared in the header. Menu items and tools that share a command id reach the same handler, and
 * the update-UI handler for that id serves both. The constructor makes the connections last,
 * because the shared connection list uses m_panel and m_statusBar. The destructor removes the same
 * list while those children are still alive.
 */
#include "viewer/forms/_MainFrame.h"

#include <wx/bitmap.h>
#include <wx/intl.h>

using namespace vl;

_MainFrame::_MainFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                       const wxSize& size, long style, const wxString& name)
    : wxFrame(parent, id, title, pos, size, style, name) {
    // Default sizes on both sides leave the frame free of minimum and maximum size limits.
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    m_menubar = new wxMenuBar(0);
    m_viewMenu = new wxMenu();
    // Consecutive radio items form one group, so choosing Walk clears Fly; the separator after
    // them ends the group.
    m_viewMenu->Append(new wxMenuItem(m_viewMenu, kCmdFlyMode, _("Fly Mode"), wxEmptyString, wxITEM_RADIO));
    m_viewMenu->Append(new wxMenuItem(m_viewMenu, kCmdWalkMode, _("Walk Mode"), wxEmptyString, wxITEM_RADIO));
    m_viewMenu->AppendSeparator();
    m_viewMenu->Append(new wxMenuItem(m_viewMenu, kCmdResetCameraRoll, _("Reset Camera Roll"), wxEmptyString,
                                      wxITEM_NORMAL));
    m_menubar->Append(m_viewMenu, _("View"));

    m_toolsMenu = new wxMenu();
    m_toolsMenu->Append(new wxMenuItem(m_toolsMenu, kCmdPreferences, _("Preferences..."), wxEmptyString,
                                       wxITEM_NORMAL));
    m_toolsMenu->Append(new wxMenuItem(m_toolsMenu, kCmdExportEmbreeXml, _("Export Embree XML"), wxEmptyString,
                                       wxITEM_NORMAL));
    m_menubar->Append(m_toolsMenu, _("Tools"));

    m_windowMenu = new wxMenu();
    m_windowMenu->Append(new wxMenuItem(m_windowMenu, kCmdPresetsPanel, _("Presets"), wxEmptyString, wxITEM_CHECK));
    m_windowMenu->Append(new wxMenuItem(m_windowMenu, kCmdLightPanel, _("Light"), wxEmptyString, wxITEM_CHECK));
    // The ampersand makes W the keyboard access key of this menu; View and Tools have none.
    m_menubar->Append(m_windowMenu, _("&Window"));
    SetMenuBar(m_menubar);

    // CreateToolBar attaches the toolbar to the frame, so it sits above the client area that the
    // sizer below lays out.
    m_toolBar = CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL, wxID_ANY, wxT("toolbar"));
    // Paths are relative, so the image files are looked up from the process's current working
    // directory; wxBITMAP_TYPE_ANY lets the loader pick the format.
    auto picture = [](const char* file) { return wxBitmap(wxString(file), wxBITMAP_TYPE_ANY); };
    // Fly and Walk reuse the menu ids, so tool and menu item form one command; as adjacent radio
    // tools they are one group, which the check tool after them ends.
    m_toolBar->AddTool(kCmdFlyMode, _("Fly Mode"), picture("images/FlyMode.png"), wxNullBitmap, wxITEM_RADIO,
                       _("Fly Mode"), wxEmptyString, nullptr);
    m_toolBar->AddTool(kCmdWalkMode, _("Walk Mode"), picture("images/WalkMode.png"), wxNullBitmap, wxITEM_RADIO,
                       _("Walk Mode"), wxEmptyString, nullptr);
    // Every tool names itself when pointed at; the camera tools and Reload by their labels.
    m_toolBar->AddTool(kCmdCameraLink, _("Link camera to SketchUp"), picture("images/CameraLink.png"), wxNullBitmap,
                       wxITEM_CHECK, _("Link camera to SketchUp"), _("Always synchronize camera to SketchUp"),
                       nullptr);
    m_toolBar->AddTool(kCmdSyncCamera, _("Synchronize camera to SketchUp"), picture("images/syncCamera.png"),
                       wxNullBitmap, wxITEM_NORMAL, _("Synchronize camera to SketchUp"),
                       _("Synchronize camera to SketchUp"), nullptr);
    m_toolBar->AddSeparator();
    m_toolBar->AddTool(kCmdAmbientOcclusion, _("Ambient Occlusion ON/OFF"), picture("images/AO.png"), wxNullBitmap,
                       wxITEM_CHECK, _("Use Ambient Occlusion for shading"), wxEmptyString, nullptr);
    m_toolBar->AddTool(kCmdLem, _("LEM ON/OFF"), picture("images/LEM.png"), wxNullBitmap, wxITEM_CHECK,
                       _("Use LEM"), wxEmptyString, nullptr);
    m_toolBar->AddTool(kCmdLightMap, _("Lightmap"), picture("images/LightMap.png"), wxNullBitmap, wxITEM_CHECK,
                       _("Lightmap"), wxEmptyString, nullptr);
    m_toolBar->AddSeparator();
    // Same ids as the Window menu's check items, so the update-UI handlers for these ids set the
    // tick on both item and tool.
    m_toolBar->AddTool(kCmdPresetsPanel, _("Show Preset Panel"), picture("images/View.png"), wxNullBitmap,
                       wxITEM_CHECK, _("Presets Panel"), wxEmptyString, nullptr);
    m_toolBar->AddTool(kCmdLightPanel, _("Show Light Control Panel"), picture("images/PointLight.png"), wxNullBitmap,
                       wxITEM_CHECK, _("Lighting/Image Settings Panel"), wxEmptyString, nullptr);
    m_toolBar->AddTool(kCmdBackground, _("Change background settings."), picture("images/Background.png"),
                       wxNullBitmap, wxITEM_NORMAL, _("Background Settings Dialog"), wxEmptyString, nullptr);
    m_toolBar->AddTool(kCmdCapture, _("Capture an image."), picture("images/Capture.png"), wxNullBitmap,
                       wxITEM_NORMAL, _("Capture an image"), wxEmptyString, nullptr);
    m_toolBar->AddTool(kCmdCreateLightMap, _("Create/Update Lightmap"), picture("images/CreateLightMap.png"),
                       wxNullBitmap, wxITEM_NORMAL, _("Create/Update Lightmap"), wxEmptyString, nullptr);
    m_toolBar->AddSeparator();
    m_toolBar->AddTool(kCmdReload, _("Reload Data"), picture("images/Reload.png"), wxNullBitmap, wxITEM_NORMAL,
                       _("Reload Data"), wxEmptyString, nullptr);
    // Tools added after CreateToolBar do not appear until Realize lays them out.
    m_toolBar->Realize();

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, wxT("panel"));
    // Proportion 1 with wxEXPAND makes the panel take the whole client area on every resize.
    sizer->Add(m_panel, 1, wxEXPAND, 5);
    SetSizer(sizer);
    Layout();

    // Four status fields with a resize grip; the status bar also gets its own left-click binding
    // in ForEachConnection.
    m_statusBar = CreateStatusBar(4, wxSTB_SIZEGRIP, wxID_ANY, wxT("status_line"));

    // A generic lambda, so each call instantiates Bind for the event type and handler signature of
    // that entry; winid limits command and update-UI bindings to one id.
    ForEachConnection([this](wxEvtHandler* source, const auto& type, auto method, int winid) {
        source->Bind(type, method, this, winid);
    });
}

_MainFrame::~_MainFrame() {
    // Unbind finds a connection only when type, method, handler object and id all match, which the
    // shared list keeps true; the panel and status bar are still valid here because child windows
    // are destroyed after this body runs.
    ForEachConnection([this](wxEvtHandler* source, const auto& type, auto method, int winid) {
        source->Unbind(type, method, this, winid);
    });
}

template <typename Op>
void _MainFrame::ForEachConnection(Op op) {
    // Command and update-UI events travel from menus, tools and child windows up to the frame, so
    // they are bound on the frame itself and filtered by id.
    wxEvtHandler* frame = this;
    op(frame, wxEVT_CLOSE_WINDOW, &_MainFrame::OnClose, wxID_ANY);
    op(frame, wxEVT_SIZE, &_MainFrame::OnSize, wxID_ANY);
    // Both navigation ids go to one handler, so an override must tell them apart by event.GetId().
    op(frame, wxEVT_MENU, &_MainFrame::OnNavigationMode, kCmdFlyMode);
    op(frame, wxEVT_MENU, &_MainFrame::OnNavigationMode, kCmdWalkMode);
    op(frame, wxEVT_UPDATE_UI, &_MainFrame::OnUpdateNavigationMode, kCmdFlyMode);
    op(frame, wxEVT_UPDATE_UI, &_MainFrame::OnUpdateNavigationMode, kCmdWalkMode);
    op(frame, wxEVT_MENU, &_MainFrame::OnResetCameraRoll, kCmdResetCameraRoll);
    op(frame, wxEVT_UPDATE_UI, &_MainFrame::OnUpdateResetCameraRoll, kCmdResetCameraRoll);
    op(frame, wxEVT_MENU, &_MainFrame::OnPreferences, kCmdPreferences);
    op(frame, wxEVT_UPDATE_UI, &_MainFrame::OnUpdatePreferences, kCmdPreferences);
    op(frame, wxEVT_MENU, &_MainFrame::OnExportEmbreeXml, kCmdExportEmbreeXml);
    op(frame, wxEVT_UPDATE_UI, &_MainFrame::OnUpdateExportEmbreeXml, kCmdExportEmbreeXml);
    // Only a menu binding, but since tool clicks use the same event type, the Presets tool with
    // this id reaches this handler as well.
    op(frame, wxEVT_MENU, &_MainFrame::OnTogglePresetsPanel, kCmdPresetsPanel);
    op(frame, wxEVT_UPDATE_UI, &_MainFrame::OnUpdateTogglePresetsPanel, kCmdPresetsPanel);
    op(frame, wxEVT_TOOL, &_MainFrame::OnToggleCameraLink, kCmdCameraLink);
    op(frame, wxEVT_UPDATE_UI, &_MainFrame::OnUpdateToggleCameraLink, kCmdCameraLink);
    op(frame, wxEVT_TOOL, &_MainFrame::OnSyncCamera, kCmdSyncCamera);
    op(frame, wxEVT_UPDATE_UI, &_MainFrame::OnUpdateSyncCamera, kCmdSyncCamera);
    // Ambient occlusion and LEM share OnToggleShading and OnUpdateToggleShading; an override
    // separates them by id.
    op(frame, wxEVT_TOOL, &_MainFrame::OnToggleShading, kCmdAmbientOcclusion);
    op(frame, wxEVT_TOOL, &_MainFrame::OnToggleShading, kCmdLem);
    op(frame, wxEVT_UPDATE_UI, &_MainFrame::OnUpdateToggleShading, kCmdAmbientOcclusion);
    op(frame, wxEVT_UPDATE_UI, &_MainFrame::OnUpdateToggleShading, kCmdLem);
    op(frame, wxEVT_TOOL, &_MainFrame::OnToggleLightMap, kCmdLightMap);
    op(frame, wxEVT_UPDATE_UI, &_MainFrame::OnUpdateToggleLightMap, kCmdLightMap);
    // Once for the menu item and once for the tool: menu and tool clicks are one
    // event type, so an override that lets the event continue runs twice.
    op(frame, wxEVT_MENU, &_MainFrame::OnToggleLightPanel, kCmdLightPanel);
    op(frame, wxEVT_TOOL, &_MainFrame::OnToggleLightPanel, kCmdLightPanel);
    op(frame, wxEVT_UPDATE_UI, &_MainFrame::OnUpdateToggleLightPanel, kCmdLightPanel);
    op(frame, wxEVT_TOOL, &_MainFrame::OnBackgroundSettings, kCmdBackground);
    op(frame, wxEVT_UPDATE_UI, &_MainFrame::OnUpdateBackgroundSettings, kCmdBackground);
    op(frame, wxEVT_TOOL, &_MainFrame::OnCaptureImage, kCmdCapture);
    op(frame, wxEVT_UPDATE_UI, &_MainFrame::OnUpdateCaptureImage, kCmdCapture);
    op(frame, wxEVT_TOOL, &_MainFrame::OnCreateLightMap, kCmdCreateLightMap);
    op(frame, wxEVT_UPDATE_UI, &_MainFrame::OnUpdateCreateLightMap, kCmdCreateLightMap);
    op(frame, wxEVT_TOOL, &_MainFrame::OnReload, kCmdReload);
    op(frame, wxEVT_UPDATE_UI, &_MainFrame::OnUpdateReload, kCmdReload);

    // Keyboard, mouse, paint and erase events do not travel up to parents, so they are bound
    // directly on the drawing panel.
    wxEvtHandler* panel = m_panel;
    op(panel, wxEVT_ERASE_BACKGROUND, &_MainFrame::OnEraseBackground, wxID_ANY);
    op(panel, wxEVT_KEY_DOWN, &_MainFrame::OnKeyDown, wxID_ANY);
    op(panel, wxEVT_KEY_UP, &_MainFrame::OnKeyUp, wxID_ANY);
    op(panel, wxEVT_LEFT_DOWN, &_MainFrame::OnLeftDown, wxID_ANY);
    op(panel, wxEVT_LEFT_UP, &_MainFrame::OnLeftUp, wxID_ANY);
    op(panel, wxEVT_MIDDLE_DOWN, &_MainFrame::OnMiddleDown, wxID_ANY);
    op(panel, wxEVT_MIDDLE_UP, &_MainFrame::OnMiddleUp, wxID_ANY);
    op(panel, wxEVT_MOTION, &_MainFrame::OnMotion, wxID_ANY);
    op(panel, wxEVT_MOUSEWHEEL, &_MainFrame::OnMouseWheel, wxID_ANY);
    op(panel, wxEVT_PAINT, &_MainFrame::OnPaintView, wxID_ANY);
    op(panel, wxEVT_RIGHT_DOWN, &_MainFrame::OnRightDown, wxID_ANY);
    op(panel, wxEVT_RIGHT_UP, &_MainFrame::OnRightUp, wxID_ANY);

    // A click on the status bar is a mouse event of the status bar window and does not reach the
    // frame, hence its own binding.
    op(static_cast<wxEvtHandler*>(m_statusBar), wxEVT_LEFT_DOWN, &_MainFrame::OnStatusBarLeftDown, wxID_ANY);
}
